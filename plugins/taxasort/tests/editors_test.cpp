/*
 * Exercises the parameter editors for taxon IDs, genome sets and database folders with no view
 * present, so the tests themselves make the calls a view would make. A value goes from the item
 * model into an editor widget, through its dialog, and back into the model once the delegate
 * signals a commit. The fixture builds a new workbench and plug-in for each test, while one
 * application object serves the whole process. The taxon tests rely on IDs and parent links in the
 * fixture taxonomy; the database test swaps in a temporary data folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include "DatabaseDelegate.h"
#include "GenomicLibraryDelegate.h"
#include "TaxasortPlugin.h"
#include "TaxonomyDelegate.h"
#include "TestSupport.h"

using namespace Zq;
using namespace Zq::LocalWorkflow;

namespace {
// Made on the first call and deliberately kept until the process ends. argc and argv are static
// because QApplication keeps references to them for its whole lifetime.
QApplication *app() {
    static int argc = 1;
    static char name[] = "taxasort_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *a = new QApplication(argc, argv);
    return a;
}

// Depth-first search that returns the first match in column 0, or an invalid index when the ID is
// nowhere below parent. It relies on the model storing the taxon ID as the internal ID of its
// indexes.
QModelIndex findTaxon(TaxonomyTreeModel &m, TaxID id, const QModelIndex &parent = QModelIndex()) {
    for (int r = 0; r < m.rowCount(parent); ++r) {
        QModelIndex i = m.index(r, 0, parent);
        if (TaxID(i.internalId()) == id) return i;
        QModelIndex below = findTaxon(m, id, i);
        if (below.isValid()) return below;
    }
    return QModelIndex();
}
}  // namespace

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // The workbench comes first, so that one exists while the plug-in is constructed.
        wb.reset(new Workbench(fixtureOptions()));
        plugin.reset(new TaxasortPlugin());
    }
    void TearDown() override {
        plugin.reset();
        wb.reset();
    }
    QScopedPointer<Workbench> wb;
    QScopedPointer<TaxasortPlugin> plugin;
};

TEST_F(EditorTest, TaxonModelReadsAndWritesTheValue) {
    // The empty part between the two semicolons must not become an ID. The IDs are sorted below so
    // that the check does not depend on the order in which the model returns them.
    TaxonomyTreeModel m("562;;561");
    QStringList ids = m.getSelected().split(';');
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QStringList({"561", "562"}));
    QStringList top;
    for (int r = 0; r < m.rowCount(); ++r) {
        top << m.data(m.index(r, 0), Qt::DisplayRole).toString();
    }
    // The order is case-sensitive: ignoring case, "unclassified sequences" would come before
    // "Viruses".
    EXPECT_EQ(top, QStringList({"Archaea", "Bacteria", "Eukaryota", "Viruses", "unclassified sequences"}));
    EXPECT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Taxon ID");
    QModelIndex coli = findTaxon(m, 562);
    ASSERT_TRUE(coli.isValid());
    EXPECT_EQ(m.data(coli, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(m.flags(coli) & Qt::ItemIsEnabled);  // selected itself
    // 83333 is not in the value; it shows as checked because its ancestor 562 is, and it is
    // disabled because it cannot be changed on its own.
    QModelIndex k12 = findTaxon(m, 83333);
    EXPECT_EQ(m.data(k12, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_FALSE(m.flags(k12) & Qt::ItemIsEnabled);
    QModelIndex family = findTaxon(m, 543);
    EXPECT_EQ(m.data(family, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    EXPECT_EQ(m.parent(coli).internalId(), quintptr(561));
    EXPECT_EQ(m.data(coli.sibling(coli.row(), 2), Qt::DisplayRole).toUInt(), 562u);
}

TEST_F(EditorTest, CheckingAndUncheckingUpdateSelectionAndPartialMarks) {
    TaxonomyTreeModel m("623");
    QModelIndex coli = findTaxon(m, 562);
    QModelIndex family = findTaxon(m, 543);
    EXPECT_TRUE(m.setData(coli, Qt::Checked, Qt::CheckStateRole));
    // Checking a taxon that is already checked changes nothing, so setData returns false.
    EXPECT_FALSE(m.setData(coli, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(m.data(family, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    EXPECT_TRUE(m.setData(coli, Qt::Unchecked, Qt::CheckStateRole));
    // 562 was the only selection below 561, so the partial mark goes away here, but not at 543.
    EXPECT_EQ(m.data(findTaxon(m, 561), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(m.data(family, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));  // still 623 below
    EXPECT_EQ(m.getSelected(), "623");
    // Only column 0 takes a check state.
    EXPECT_FALSE(m.setData(coli.sibling(coli.row(), 1), Qt::Checked, Qt::CheckStateRole));
}

// An ID that the taxonomy lacks has no row to show it, yet it must survive a round trip through
// the editor.
TEST_F(EditorTest, UnknownIdsStaySelected) {
    TaxonomyTreeModel m("99999999");
    EXPECT_EQ(m.getSelected(), "99999999");
}

TEST_F(EditorTest, TaxonomyDelegateShowsPlaceholderAndCommits) {
    TaxonomyDelegate d;
    EXPECT_EQ(d.getDisplayValue(QString()).toString(), "Select IDs...");
    EXPECT_EQ(d.getDisplayValue(QString("561")).toString(), "561");
    QWidget parent;
    QStyleOptionViewItem opt;
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QString("562"), ConfigurationEditorValueRole);
    QWidget *editor = d.createEditor(&parent, opt, model.index(0, 0));
    auto *w = qobject_cast<TaxonomyPropertyWidget *>(editor);
    ASSERT_NE(w, nullptr);
    d.setEditorData(editor, model.index(0, 0));
    EXPECT_EQ(w->value().toString(), "562");
    EXPECT_EQ(w->findChild<QLineEdit *>("lineEdit")->placeholderText(), "Select IDs...");
    // Accept the dialog as soon as it shows.
    QTimer::singleShot(0, [w]() {
        // The test holds no pointer to the dialog, so it looks for it by object name among the
        // top-level windows.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dlg = qobject_cast<QDialog *>(top)) {
                if (dlg->objectName() == "TaxonSelectionDialog" && dlg->isVisible()) dlg->accept();
            }
        }
        Q_UNUSED(w);
    });
    bool committed = false;
    QObject::connect(&d, &QAbstractItemDelegate::commitData, [&](QWidget *) { committed = true; });
    // The zero timer fires only when an event loop runs, so it has to be queued before this call.
    w->sl_showDialog();
    EXPECT_TRUE(committed);
    // A view would do this in answer to commitData.
    d.setModelData(editor, &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0), ConfigurationEditorValueRole).toString(), "562");
}

TEST_F(EditorTest, GenomicLibraryDisplayAndValue) {
    GenomicLibraryDelegate d;
    Dataset empty;
    Dataset filled;
    filled.addUrl("/g/a.fa");
    EXPECT_EQ(d.getDisplayValue(QVariant()).toString(), "Select genomes...");
    // A list holding only empty datasets counts as no selection; one dataset with a URL is enough
    // for the other text.
    EXPECT_EQ(d.getDisplayValue(QVariant::fromValue(QList<Dataset>{empty})).toString(), "Select genomes...");
    EXPECT_EQ(d.getDisplayValue(QVariant::fromValue(QList<Dataset>{filled, empty})).toString(), "Custom genomes");
    GenomicLibraryPropertyWidget w;
    w.setValue(QVariant::fromValue(QList<Dataset>{filled, empty}));
    EXPECT_EQ(w.lineText(), "Custom genomes");
    QList<Dataset> back = w.value().value<QList<Dataset>>();
    // The empty dataset is dropped, so two go in and one comes back.
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().getUrls(), QStringList({"/g/a.fa"}));
    w.setValue(QVariant());
    EXPECT_EQ(w.lineText(), "");
    GenomicLibraryDialog dlg(filled, nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Select Genomes for Kraken Database");
    dlg.getController()->getUrlListController()->addUrl("/g/b.fa");
    EXPECT_EQ(dlg.getDataset().getUrls(), QStringList({"/g/a.fa", "/g/b.fa"}));
}

TEST_F(EditorTest, DatabaseDelegateFillsFirstInstalledDatabase) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("ngs_classification/clark/viral_database");
    // Both are emptied first because reset(new ...) constructs the new object before it deletes
    // the old one, which would leave two workbenches alive at once.
    wb.reset();
    plugin.reset();
    Workbench::Options o;
    o.dataDir = dir.path();
    wb.reset(new Workbench(o));
    plugin.reset(new TaxasortPlugin());
    auto *attr = new Attribute(Descriptor("database"), BaseTypes::STRING_TYPE(), true);
    auto *proto = new Workflow::IntegralBusActorPrototype(Descriptor("clark-classify"), {}, {attr});
    // The order of this list is the order of preference.
    QList<QPair<QString, QString>> items{{"clark_bacterial_viral_database", "bacterial_viral_database"},
                                         {"clark_viral_database", "viral_database"}};
    auto *delegate = new DatabaseDelegate("clark-classify", "database", items, "clark/database", true);
    EXPECT_EQ(delegate->tags()->get(DelegateTags::PLACEHOLDER_TEXT).toString(), "Required");
    proto->setEditor(new DelegateEditor({{"database", delegate}}));
    Workflow::WorkflowEnv::getProtoRegistry()->registerProto(Descriptor("g"), proto);
    delegate->update();
    // Only the folder of the second entry exists so far, so that one is filled in.
    EXPECT_EQ(attr->getAttributePureValue().toString(), dir.filePath("ngs_classification/clark/viral_database"));
    attr->setAttributeValue(QString("/mine"));
    QDir(dir.path()).mkpath("ngs_classification/clark/bacterial_viral_database");
    delegate->update();
    // A value already set is kept, even though the folder of the preferred entry now exists.
    EXPECT_EQ(attr->getAttributePureValue().toString(), "/mine");
    attr->setAttributeValue(QString());
    delegate->update();
    // With the value cleared and both folders present, the first entry wins.
    EXPECT_EQ(attr->getAttributePureValue().toString(), dir.filePath("ngs_classification/clark/bacterial_viral_database"));
}
