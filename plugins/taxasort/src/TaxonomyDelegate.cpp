/*
 * Lets the user tick taxa in a tree and keeps the choice as taxon ids joined by semicolons. The
 * model presents the shared TaxonomyTree and stores the taxon id in each index, with taxon 1 as
 * the hidden root. Explicit picks live in selected, while partial pairs each ancestor with the
 * picks below it, and both must change together. The text goes from the property widget into the
 * dialog's model, and on acceptance getSelected() returns it for the widget to keep and signal.
 */
#include "TaxonomyDelegate.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include <zq/Log.h>

#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

static bool taxIdLessThan(const TaxonomyTree *tree, TaxID a, TaxID b) { return tree->getName(a) < tree->getName(b); }

TaxonomyTreeModel::TaxonomyTreeModel(const QString &data, QObject *parent) : QAbstractItemModel(parent), tree(TaxonomyTree::getInstance()) {
    // Empty parts are skipped, so "562;;10239" selects 562 and 10239.
    for (const QString &part : data.split(';', Qt::SkipEmptyParts)) {
        selected.insert(TaxID(part.toUInt()));
    }
    for (TaxID s : selected) {
        TaxID a = tree->getParent(s);
        // Starts at the parent and stops before the hidden root. If 562 lies under 561 and that
        // under 543, the pairs (561, 562) and (543, 562) are added. The step limit ends the walk
        // even if parent links form a loop.
        for (int steps = 0; a > 1 && a != TaxonomyTree::UNDEFINED_ID && steps < tree->maxDepth(); ++steps) {
            partial.insert(a, s);
            a = tree->getParent(a);
        }
    }
}

// index() and parent() must both take rows from this order, or an index and its parent would
// disagree.
QList<TaxID> TaxonomyTreeModel::getChildrenSorted(TaxID id) const {
    QList<TaxID> children = tree->getChildren(id);
    const TaxonomyTree *t = tree;
    std::sort(children.begin(), children.end(), [t](TaxID a, TaxID b) { return taxIdLessThan(t, a, b); });
    return children;
}

// Tells whether a taxon is covered by a pick above it; the taxon itself is not tested. withRoot
// decides if a selected taxon 1 counts: with only 1 selected, the result is true for taxa below it
// when withRoot is set and false otherwise.
bool TaxonomyTreeModel::ancestorSelected(TaxID id, bool withRoot) const {
    TaxID a = tree->getParent(id);
    for (int steps = 0; a >= 1 && a != TaxonomyTree::UNDEFINED_ID && steps < tree->maxDepth(); ++steps) {
        if ((a > 1 || withRoot) && selected.contains(a)) {
            return true;
        }
        if (a == 1) {
            break;
        }
        a = tree->getParent(a);
    }
    return false;
}

QModelIndex TaxonomyTreeModel::index(int row, int column, const QModelIndex &parent) const {
    // Checks row and column against rowCount() and columnCount(), which keeps children.at(row) in
    // range.
    if (!hasIndex(row, column, parent)) {
        return QModelIndex();
    }
    TaxID pid = parent.isValid() ? TaxID(parent.internalId()) : 1;
    QList<TaxID> children = getChildrenSorted(pid);
    return createIndex(row, column, quintptr(children.at(row)));
}

QModelIndex TaxonomyTreeModel::parent(const QModelIndex &index) const {
    if (!index.isValid()) {
        return QModelIndex();
    }
    TaxID p = tree->getParent(TaxID(index.internalId()));
    // A taxon directly under taxon 1 is a top-level row, whose parent is the invalid index.
    if (p <= 1 || p == TaxonomyTree::UNDEFINED_ID) {
        return QModelIndex();
    }
    // The row wanted is the parent's place among its own siblings, hence the step up to the
    // grandparent.
    QList<TaxID> siblings = getChildrenSorted(tree->getParent(p));
    int row = siblings.indexOf(p);
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(p));
}

int TaxonomyTreeModel::rowCount(const QModelIndex &parent) const {
    // Only column 0 has children, as parent() also returns column 0 indexes.
    if (parent.column() > 0) {
        return 0;
    }
    TaxID id = parent.isValid() ? TaxID(parent.internalId()) : 1;
    // Sorting does not change the count, so the unsorted list will do.
    return tree->getChildren(id).size();
}

int TaxonomyTreeModel::columnCount(const QModelIndex &) const { return 3; }

QVariant TaxonomyTreeModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    TaxID id = TaxID(index.internalId());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0:
                return tree->getName(id);
            case 1:
                return tree->getRank(id);
            case 2:
                return id;
        }
    }
    if (role == Qt::CheckStateRole && index.column() == 0) {
        // Tested before partial, so a taxon that is picked and also has picks below it shows as
        // checked.
        if (selected.contains(id) || ancestorSelected(id, false)) {
            return Qt::Checked;
        }
        return partial.contains(id) ? Qt::PartiallyChecked : Qt::Unchecked;
    }
    return QVariant();
}

bool TaxonomyTreeModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0) {
        return false;
    }
    int state = value.toInt();
    // A tristate box steps from unchecked (0) to partial (1) on a click, so partial is taken as a
    // pick; otherwise the first click would select nothing.
    if (state == Qt::PartiallyChecked) {
        state = Qt::Checked;
    }
    TaxID id = TaxID(index.internalId());
    algoLog.info(QString("check %1 for %2 ").arg(state).arg(id));
    // A request that changes nothing returns false, such as unchecking a taxon that is checked
    // only through an ancestor. This also keeps a pick from adding its partial pairs twice.
    if (state == Qt::Unchecked && selected.contains(id)) {
        selected.remove(id);
    } else if (state == Qt::Checked && !selected.contains(id)) {
        selected.insert(id);
    } else {
        return false;
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    int rows = rowCount(index);
    // Children take their check state and enabled flag from this pick, so their rows are announced
    // over all three columns.
    if (rows > 0) {
        emit dataChanged(this->index(0, 0, index), this->index(rows - 1, 2, index));
    }
    TaxID a = tree->getParent(id);
    QModelIndex ai = parent(index);
    // Same walk as in the constructor. With 562 and 564 both picked under 561, unchecking 562
    // removes only its own pair, and 561 stays partially checked through 564.
    for (int steps = 0; a > 1 && a != TaxonomyTree::UNDEFINED_ID && steps < tree->maxDepth(); ++steps) {
        if (state == Qt::Checked) {
            partial.insert(a, id);
        } else {
            partial.remove(a, id);
        }
        // ai climbs in step with a, so the view repaints the row of the ancestor just updated.
        if (ai.isValid()) {
            emit dataChanged(ai, ai.sibling(ai.row(), 2));
            ai = parent(ai);
        }
        a = tree->getParent(a);
    }
    return true;
}

QVariant TaxonomyTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    // Kept untranslated here and looked up on each call, so the titles follow the current
    // translator.
    static const char *titles[] = {"Taxon name", "Rank", "Taxon ID"};
    if (section < 0 || section > 2) {
        return QVariant();
    }
    return QCoreApplication::translate("Zq::LocalWorkflow::TaxonomySupport", titles[section]);
}

Qt::ItemFlags TaxonomyTreeModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    TaxID id = TaxID(index.internalId());
    // A taxon below a pick is not enabled, so it cannot be toggled on its own; one picked itself
    // stays enabled so that it can be unchecked.
    if (!selected.contains(id) && ancestorSelected(id, true)) {
        return index.column() == 0 ? Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate
                                   : Qt::ItemFlags(Qt::ItemIsSelectable);
    }
    return index.column() == 0 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate
                               : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Inverse of the constructor's parsing. Lists explicit picks without the descendants they cover;
// no picks give an empty string, which the delegate displays as the placeholder.
QString TaxonomyTreeModel::getSelected() const {
    QStringList parts;
    for (TaxID id : selected) {
        parts << QString::number(id);
    }
    return parts.join(';');
}

// ---- dialog ----

TaxonSelectionDialog::TaxonSelectionDialog(const QString &value, QWidget *parent) : QDialog(parent) {
    if (objectName().isEmpty()) {
        setObjectName("TaxonSelectionDialog");
    }
    mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName("mainLayout");
    mainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    treeView = new QTreeView(this);
    model = new TaxonomyTreeModel(value, this);
    treeView->setModel(model);
    for (int i = 0; i < 3; ++i) {
        treeView->resizeColumnToContents(i);
    }
    // Overrides the fitted widths of the first two columns; only the id column keeps its own.
    treeView->setColumnWidth(0, 370);
    treeView->setColumnWidth(1, 120);
    mainLayout->addWidget(treeView);
    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    mainLayout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(QCoreApplication::translate("TaxonSelectionDialog", "Select Taxa"));
    new HelpButton(this, buttonBox, "43");
    buttonBox->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("QDialog", "Select"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("QDialog", "Cancel"));
    resize(580, 440);
}

QString TaxonSelectionDialog::getValue() const { return model->getSelected(); }

// ---- property widget ----

TaxonomyPropertyWidget::TaxonomyPropertyWidget(QWidget *parent, DelegateTags *tags) : ButtonLineWidget(parent, tags, PLACEHOLDER) {
    setObjectName("TaxonomyPropertyWidget");
}

QVariant TaxonomyPropertyWidget::value() { return text; }

// Emits nothing, so filling the editor does not count as a user change.
void TaxonomyPropertyWidget::setValue(const QVariant &value) {
    text = value.toString();
    lineEdit->setText(text);
}

void TaxonomyPropertyWidget::sl_showDialog() {
    // The guarded pointer covers the dialog being destroyed while exec() runs its event loop.
    QPointer<TaxonSelectionDialog> dialog(new TaxonSelectionDialog(text, this));
    if (dialog->exec() == QDialog::Accepted && !dialog.isNull()) {
        // Stored before the signal, since value() returns this member.
        text = dialog->getValue();
        lineEdit->setText(text);
        emit si_valueChanged(value());
    }
    delete dialog.data();
}

// ---- delegate ----

TaxonomyDelegate::TaxonomyDelegate(QObject *parent) : WidgetDelegate(parent) {}

QVariant TaxonomyDelegate::getDisplayValue(const QVariant &v) const {
    QString s = v.toString();
    return s.isEmpty() ? PLACEHOLDER : s;
}

QWidget *TaxonomyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const {
    auto *editor = new TaxonomyPropertyWidget(parent);
    // An accepted dialog commits the cell at once; the wizard's widget below gets no such
    // connection.
    connect(editor, &TaxonomyPropertyWidget::si_valueChanged, this, &TaxonomyDelegate::sl_commit);
    return editor;
}

PropertyWidget *TaxonomyDelegate::createWizardWidget(ZqOpStatus &, QWidget *parent) { return new TaxonomyPropertyWidget(parent); }

PropertyDelegate *TaxonomyDelegate::clone() { return new TaxonomyDelegate(parent()); }

}  // namespace LocalWorkflow
}  // namespace Zq
