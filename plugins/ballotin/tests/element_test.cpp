// The element "quorix-classify": prototype, attributes and editors,
// validator and description.
#include <gtest/gtest.h>

#include <QThread>
#include <climits>

#include <zq/Designer.h>
#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "BallotinPlugin.h"
#include "TestSupport.h"

using namespace Zq;
using namespace Zq::Workflow;
using namespace ballotin_test;

namespace {

// Gives each test a fresh workbench with the plug-in loaded and one actor, "q1", of the quorix
// prototype.
class QuorixElement : public ::testing::Test {
protected:
    // The order matters: the plug-in registers its element with the workbench that the bench sets
    // up, and the prototype can be looked up only after that. The fatal assertion stops before
    // createInstance() would be called on a null prototype.
    void SetUp() override {
        bench.reset(new Bench());
        plugin.reset(new BallotinPlugin());
        proto = WorkflowEnv::getProtoRegistry()->getProto("quorix-classify");
        ASSERT_NE(proto, nullptr);
        actor.reset(proto->createInstance("q1"));
    }
    // Undoes SetUp backwards, so that the actor goes before the plug-in that brought its
    // prototype, and the plug-in before the workbench.
    void TearDown() override {
        actor.reset();
        plugin.reset();
        bench.reset();
    }
    // Runs the element's validator on the actor and returns the note texts in order. On the way it
    // expects every note to be an error that names "q1".
    QStringList validate() {
        NotificationsList notes;
        const bool ok = proto->getValidator()->validate(actor.get(), notes, {});
        QStringList texts;
        for (const WorkflowNotification &n : notes) {
            EXPECT_EQ(n.type, WorkflowNotification::Zq_ERROR);
            EXPECT_EQ(n.actorId, "q1");
            texts << n.message;
        }
        // Catches a check that fails without saying why, and one that reports an error yet passes.
        EXPECT_EQ(ok, texts.isEmpty());
        return texts;
    }

    std::unique_ptr<Bench> bench;
    std::unique_ptr<BallotinPlugin> plugin;
    // Not owned: it comes from the registry and must not be used once TearDown has begun.
    ActorPrototype *proto = nullptr;
    std::unique_ptr<Actor> actor;
};

}  // namespace

TEST_F(QuorixElement, PortsAndDescription) {
    EXPECT_EQ(proto->getDisplayName(), "Improve Classification with QUORIX");
    EXPECT_TRUE(proto->getDocumentation().contains("Kraken and CLARK"));
    EXPECT_TRUE(WorkflowEnv::getProtoRegistry()->getProtos().value(Descriptor("NGS: Metagenomics Classification")).contains(proto));
    EXPECT_EQ(proto->getExternalTools(), (QMap<QString, QString>{{"TLKIT_QUORIX", QString()}}));

    const QList<PortDescriptor *> &ports = proto->getPortDesciptors();
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0]->getId(), "in");
    EXPECT_EQ(ports[0]->getDisplayName(), "Input classification CSV file");
    EXPECT_EQ(ports[0]->getDocumentation(),
              "Input a CSV file in the following format:\n1) a sequence name\n2) taxID from the first tool\n"
              "3) taxID from the second tool\n4) etc.");
    EXPECT_TRUE(ports[0]->isInput());
    EXPECT_FALSE(ports[0]->isMulti());
    EXPECT_EQ(ports[0]->getType()->getId(), "quorix-classify-in");
    // Comparing the whole key list makes an extra slot fail the test as well as a missing one.
    EXPECT_EQ(ports[0]->getType()->getDatatypesMap().keys(), QList<Descriptor>{BaseSlots::URL_SLOT()});
    EXPECT_EQ(ports[1]->getId(), "out");
    EXPECT_EQ(ports[1]->getDisplayName(), "QUORIX Classification");
    EXPECT_TRUE(ports[1]->isOutput());
    EXPECT_TRUE(ports[1]->isMulti());
    EXPECT_EQ(ports[1]->getType()->getId(), "quorix-classify-out");
    EXPECT_EQ(ports[1]->getType()->getDatatypesMap().keys(), QList<Descriptor>{Descriptor("tax-data")});

    EXPECT_EQ(zq_test::descriptionOf(actor.get()), "Ensemble classification data, produced by other tools.");
}

// Compares the attributes with a table row by row, so their order counts along with their names,
// defaults, flags and number ranges.
TEST_F(QuorixElement, AttributesAndEditors) {
    struct Expected {
        QString id, name;
        QVariant value;
        int flags;
        int minimum, maximum;  // number boxes
    };
    // Read at run time because the default thread count depends on the machine and its settings.
    const int ideal = AppContext::getAppSettings()->getAppResourcePool()->getIdealThreadCount();
    // A maximum of 0 marks a row without a number box. The output file and the hidden tool name
    // are such rows, and their editors are looked at after the loop.
    const QList<Expected> expected = {
        {"penalty", "Penalty", 2, 0, 1, INT_MAX},
        {"number-of-agreed-tools", "Number of agreed tools", 0, 0, 0, INT_MAX},
        {"score-threshold", "Score threshold", 0, 0, 0, INT_MAX},
        {"threads", "Number of threads", ideal, 0, 1, QThread::idealThreadCount()},
        {"output-url", "Output file", QVariant(), 7, 0, 0},
        {"ClassifyToolName", "QUORIX", "QUORIX", 8, 0, 0},
    };
    const QList<Attribute *> &attrs = proto->getAttributes();
    // Fatal, since the loop indexes the table by the attribute's position and a longer list would
    // run past its end.
    ASSERT_EQ(attrs.size(), expected.size());
    auto *editor = dynamic_cast<DelegateEditor *>(proto->getEditor());
    ASSERT_NE(editor, nullptr);
    for (int i = 0; i < attrs.size(); ++i) {
        const Expected &e = expected[i];
        EXPECT_EQ(attrs[i]->getId(), e.id);
        EXPECT_EQ(attrs[i]->getDisplayName(), e.name);
        EXPECT_EQ(attrs[i]->getDefaultPureValue(), e.value) << e.id.toStdString();
        EXPECT_EQ(attrs[i]->getFlags(), e.flags) << e.id.toStdString();
        // For "penalty" this looks for a box from 1 to INT_MAX; for "output-url" the maximum is 0
        // and the box is skipped.
        if (e.maximum > 0) {
            auto *box = dynamic_cast<SpinBoxDelegate *>(editor->getDelegate(e.id));
            ASSERT_NE(box, nullptr) << e.id.toStdString();
            EXPECT_EQ(box->getProperties().value("minimum").toInt(), e.minimum) << e.id.toStdString();
            EXPECT_EQ(box->getProperties().value("maximum").toInt(), e.maximum) << e.id.toStdString();
        }
    }
    EXPECT_EQ(proto->getAttribute("ClassifyToolName")->getDocumentation(), "Classify tool. Hidden attribute");
    auto *output = dynamic_cast<URLDelegate *>(editor->getDelegate("output-url"));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->tags()->get(DelegateTags::PLACEHOLDER_TEXT).toString(), "Auto");
    EXPECT_TRUE(output->tags()->get(DelegateTags::FILTER).toString().contains(".gz"));
    EXPECT_EQ(output->getLastDirKey(), "quorix/output_file");
    // The hidden attribute gets no editor.
    EXPECT_EQ(editor->getDelegate("ClassifyToolName"), nullptr);
}

// Points the taxonomy entry at folders with both files, one, none, or no folder at all, and
// compares the complete list of notes. The actor keeps its default attributes, so the "complete"
// row also shows that default numbers and an unset output file raise no error.
TEST_F(QuorixElement, ValidatorNeedsTheNcbiTaxonomy) {
    QTemporaryDir folders;
    const QString both = dataPath("prepare/ngs_classification/taxonomy");
    // Holds a copy of nodes.dmp alone, so names.dmp is the one file reported.
    const QString onlyNodes = folders.path() + "/only-nodes";
    const QString none = folders.path() + "/none";
    ASSERT_TRUE(QDir().mkpath(onlyNodes) && QDir().mkpath(none));
    ASSERT_TRUE(QFile::copy(both + "/nodes.dmp", onlyNodes + "/nodes.dmp"));
    const QString notFull = "Taxonomy classification data from NCBI are not full: file '%1' is missing.";
    struct Case {
        const char *what;
        QString folder;  // empty: not registered
        QStringList notes;
    };
    // "not available" says where the files were looked for, which they are,
    // and that quorix's own files are made from them.
    const QString unavailable = "Taxonomy classification data from NCBI are not available. %1 QUORIX reads nodes_quorix.dmp and "
                                "names_quorix.dmp, which the element prepares from nodes.dmp and names.dmp.";
    // "/gone" is never created, which sets a registered but absent folder apart from no
    // registration. With both files missing, the notes are expected in the order nodes.dmp,
    // names.dmp.
    const QList<Case> cases = {
        {"complete", both, {}},
        {"not registered", QString(), {unavailable.arg("The workbench has no folder of NCBI taxonomy data.")}},
        {"folder missing",
         folders.path() + "/gone",
         {unavailable.arg("Looked for NCBI's taxonomy files nodes.dmp and names.dmp in " + folders.path() +
                          "/gone, which does not exist.")}},
        {"names.dmp missing", onlyNodes, {notFull.arg("names.dmp")}},
        {"both missing", none, {notFull.arg("nodes.dmp"), notFull.arg("names.dmp")}},
    };
    for (const Case &c : cases) {
        // Clears the entry left by the previous row or by the bench; otherwise "not registered"
        // would still find the complete folder of the row before it.
        AppContext::getDataPathRegistry()->unregisterEntry("taxonomy_data");
        if (!c.folder.isEmpty()) {
            bench->registerTaxonomy(c.folder);
        }
        EXPECT_EQ(validate(), c.notes) << c.what;
    }
}

// Stands outside the fixture because it needs a bench built with other arguments, under which the
// validator finds no data path registry. The locals are destroyed in reverse order, actor first
// and bench last, as in the fixture's TearDown.
TEST(QuorixElementNoRegistry, ValidatorReportsTheMissingRegistry) {
    Bench bench(QString(), false);
    BallotinPlugin plugin;
    ActorPrototype *proto = WorkflowEnv::getProtoRegistry()->getProto("quorix-classify");
    ASSERT_NE(proto, nullptr);
    std::unique_ptr<Actor> actor(proto->createInstance("q1"));
    NotificationsList notes;
    EXPECT_FALSE(proto->getValidator()->validate(actor.get(), notes, {}));
    // Fatal because the next line reads the first note. Exactly one also shows that the taxonomy
    // check returned before it went looking for files.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].message, "ZqDataPathRegistry is NULL");
}
