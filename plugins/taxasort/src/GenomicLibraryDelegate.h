// Genome library editor: the attribute holds a list of datasets of which the
// editor uses the first; a read-only line with a "..." button opens a dialog
// where the genome files of that one dataset are chosen.
#pragma once
#include <QDialog>

#include <zq/Designer.h>

#include "WidgetDelegate.h"

class QDialogButtonBox;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace Zq {
namespace LocalWorkflow {

// Supplies the same property widget to table cells and to wizards.
class GenomicLibraryDelegate : public WidgetDelegate {
    Q_OBJECT
public:
    explicit GenomicLibraryDelegate(QObject *parent = nullptr);
    ~GenomicLibraryDelegate() override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    QVariant getDisplayValue(const QVariant &value) const override;
    PropertyDelegate *clone() override;
    PropertyWidget *createWizardWidget(ZqOpStatus &os, QWidget *parent) override;
};

// Holds one dataset behind a line of fixed text, so lineText() cannot tell which genomes are
// chosen; use value() for that. The dataset changes through setValue() or an accepted dialog.
class GenomicLibraryPropertyWidget : public ButtonLineWidget {
    Q_OBJECT
public:
    static const QString PLACEHOLDER;
    static const QString FILLED_VALUE;
    GenomicLibraryPropertyWidget(QWidget *parent = nullptr, DelegateTags *tags = nullptr);
    ~GenomicLibraryPropertyWidget() override;
    QVariant value() override;
    QString lineText() const;
public slots:
    void setValue(const QVariant &value) override;
    void sl_showDialog() override;

private:
    Dataset dataset;
};

// Narrows the general datasets controller to a single set: adding, renaming and deleting do
// nothing, so names() keeps exactly one entry.
class SingleDatasetController : public DatasetsController {
    Q_OBJECT
public:
    SingleDatasetController(const Dataset &dataset, QObject *parent = nullptr);
    ~SingleDatasetController() override;
    // The status argument is left untouched, so a caller sees no error from these ignored
    // requests.
    void renameDataset(int, const QString &, ZqOpStatus &) override {}
    void deleteDataset(int) override {}
    void addDataset(const QString &, ZqOpStatus &) override {}
    void onUrlAdded(URLListController *, const QString &) override {}
    QStringList names() const override { return {dataset.getName()}; }
    QWidget *getWigdet() override;
    // Refers to the member, so it is valid only while the controller lives; the dialog's
    // getDataset() returns a copy instead.
    const Dataset &getDataset() const { return dataset; }
    URLListController *getUrlListController() const { return urlListController; }

private:
    Dataset dataset;
    // Works on dataset by pointer and is deleted explicitly before it.
    URLListController *urlListController;
};

// Plain holder of pointers that are unset until setupUi() runs; it does not own the widgets.
class Ui_GenomicLibraryDialog {
public:
    QVBoxLayout *mainLayout;
    QWidget *cantainer;
    QVBoxLayout *containerLayout;
    QDialogButtonBox *buttonBox;
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class GenomicLibraryDialog : public QDialog {
public:
    GenomicLibraryDialog(const Dataset &dataset, QWidget *parent);
    ~GenomicLibraryDialog() override;
    Dataset getDataset() const;
    SingleDatasetController *getController() const { return singleDatasetController; }

private:
    Ui_GenomicLibraryDialog *ui;
    // Child of the dialog, hence not deleted in its destructor.
    SingleDatasetController *singleDatasetController;
};

}  // namespace LocalWorkflow
}  // namespace Zq
