// Taxon selection editor: a check-box tree over the process's taxonomy
// (TaxonomyTreeModel) in a dialog, the read-only line with a "..." button
// that opens it, and the property delegate of a taxa attribute.
#pragma once
#include <QAbstractItemModel>
#include <QDialog>
#include <QMultiMap>
#include <QSet>

#include <zq/Designer.h>

#include "TaxonomyTree.h"
#include "WidgetDelegate.h"

// Lets the user pick taxa in a tree and carries the choice as one QString. The widget's dialog
// slot is the place where a TaxonSelectionDialog is opened; the dialog is built from the current
// string, holds the model and its view, and gives a string back through getValue(). The inherited
// WidgetDelegate code moves that string between widget and workflow model.
class QDialogButtonBox;
class QLineEdit;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace Zq {
namespace LocalWorkflow {

class TaxonomyTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TaxonomyTreeModel(const QString &data, QObject *parent = nullptr);
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString getSelected() const;

private:
    QList<TaxID> getChildrenSorted(TaxID id) const;
    // True when an ancestor (not the taxon itself) is selected; 1 counts only withRoot.
    bool ancestorSelected(TaxID id, bool withRoot) const;
    // TaxonomyTree::resetInstance() deletes the shared tree, so a pointer got from getInstance()
    // must not be used after a reset.
    TaxonomyTree *tree;
    QSet<TaxID> selected;
    // A multimap, so one key can hold several taxa at once.
    QMultiMap<TaxID, TaxID> partial;
};

// Without Q_OBJECT the class can declare no signals or slots of its own, and tr() in it uses the
// base class's context.
class TaxonSelectionDialog : public QDialog {
public:
    TaxonSelectionDialog(const QString &value, QWidget *parent);
    QString getValue() const;
    TaxonomyTreeModel *getModel() const { return model; }
    QTreeView *getTreeView() const { return treeView; }

private:
    QVBoxLayout *mainLayout;
    QDialogButtonBox *buttonBox;
    QTreeView *treeView;
    TaxonomyTreeModel *model;
};

class TaxonomyPropertyWidget : public ButtonLineWidget {
    Q_OBJECT
public:
    TaxonomyPropertyWidget(QWidget *parent = nullptr, DelegateTags *tags = nullptr);
    QVariant value() override;
public slots:
    void setValue(const QVariant &value) override;
    void sl_showDialog() override;

private:
    QString text;
};

class TaxonomyDelegate : public WidgetDelegate {
    Q_OBJECT
public:
    explicit TaxonomyDelegate(QObject *parent = nullptr);
    // The editor must be a PropertyWidget: the inherited setEditorData and setModelData cast to
    // that type and silently do nothing for another.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QVariant getDisplayValue(const QVariant &v) const override;
    PropertyDelegate *clone() override;
    PropertyWidget *createWizardWidget(ZqOpStatus &os, QWidget *parent) override;
};

}  // namespace LocalWorkflow
}  // namespace Zq
