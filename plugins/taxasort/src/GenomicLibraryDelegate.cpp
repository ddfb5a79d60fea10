/*
 * Edits a genome choice that travels as a QVariant holding a list of datasets. The property widget
 * keeps the first dataset of that list, and its dialog works on a separate copy held by a
 * controller, so a cancelled dialog leaves the widget as it was. On acceptance the copy is taken
 * back, si_valueChanged fires, and in a table cell this reaches the delegate's sl_commit. The
 * display text says whether genomes are chosen, not which ones.
 */
#include "GenomicLibraryDelegate.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <zq/AppContext.h>
#include <zq/Log.h>

namespace Zq {
namespace LocalWorkflow {

// Both texts are translated once, during static initialization, so a translator installed later
// does not change them.
const QString GenomicLibraryPropertyWidget::PLACEHOLDER = QCoreApplication::translate("QObject", "Select genomes...");
const QString GenomicLibraryPropertyWidget::FILLED_VALUE = QCoreApplication::translate("QObject", "Custom genomes");

// The static local registers the type on the first call; later calls just return the same id. The
// name is spelled with its namespace, although code in here can write plain Dataset.
static int registerDatasetListType() {
    static const int id = qRegisterMetaType<QList<Dataset>>("QList<Zq::Dataset>");
    return id;
}

// A variant that cannot be converted to the list gives an empty list, so callers need only test
// isEmpty().
static QList<Dataset> datasetsOf(const QVariant &v) {
    registerDatasetListType();
    return v.canConvert<QList<Dataset>>() ? v.value<QList<Dataset>>() : QList<Dataset>();
}

GenomicLibraryDelegate::GenomicLibraryDelegate(QObject *parent) : WidgetDelegate(parent) { registerDatasetListType(); }

GenomicLibraryDelegate::~GenomicLibraryDelegate() = default;

QVariant GenomicLibraryDelegate::getDisplayValue(const QVariant &value) const {
    QList<Dataset> sets = datasetsOf(value);
    // A list whose first dataset has no URLs counts as unset too, since value() returns a list of
    // one dataset even when nothing was chosen.
    if (sets.isEmpty() || sets.first().getUrls().isEmpty()) {
        return GenomicLibraryPropertyWidget::PLACEHOLDER;
    }
    return GenomicLibraryPropertyWidget::FILLED_VALUE;
}

QWidget *GenomicLibraryDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const {
    auto *editor = new GenomicLibraryPropertyWidget(parent);
    connect(editor, &GenomicLibraryPropertyWidget::si_valueChanged, this, &GenomicLibraryDelegate::sl_commit);
    return editor;
}

// Unlike createEditor, this leaves si_valueChanged unconnected; the caller works with the widget
// directly.
PropertyWidget *GenomicLibraryDelegate::createWizardWidget(ZqOpStatus &, QWidget *parent) {
    return new GenomicLibraryPropertyWidget(parent);
}

void GenomicLibraryDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *w = qobject_cast<GenomicLibraryPropertyWidget *>(editor);
    if (w == nullptr) {
        coreLog.error(recoverMessage(L10N::nullPointerError("GenomicLibraryPropertyWidget"), "src/GenomicLibraryDelegate", __LINE__));
        return;
    }
    // Reads the raw value by its own role, since the display value is just one of the two fixed
    // texts.
    w->setValue(index.model()->data(index, ConfigurationEditorValueRole));
}

PropertyDelegate *GenomicLibraryDelegate::clone() { return new GenomicLibraryDelegate(parent()); }

GenomicLibraryPropertyWidget::GenomicLibraryPropertyWidget(QWidget *parent, DelegateTags *tags) : ButtonLineWidget(parent, tags, PLACEHOLDER) {
    setObjectName("GenomicLibraryPropertyWidget");
}

GenomicLibraryPropertyWidget::~GenomicLibraryPropertyWidget() = default;

QVariant GenomicLibraryPropertyWidget::value() {
    registerDatasetListType();
    return QVariant::fromValue(QList<Dataset>{dataset});
}

QString GenomicLibraryPropertyWidget::lineText() const { return lineEdit->text(); }

void GenomicLibraryPropertyWidget::setValue(const QVariant &value) {
    // Clearing first covers the empty-list return below, which leaves a blank line and a default
    // dataset. No signal is emitted here, so loading a value does not commit it back.
    lineEdit->clear();
    QList<Dataset> sets = datasetsOf(value);
    if (sets.isEmpty()) {
        dataset = Dataset();
        return;
    }
    dataset = sets.first();
    lineEdit->setText(FILLED_VALUE);
}

void GenomicLibraryPropertyWidget::sl_showDialog() {
    // exec() runs a nested event loop in which the dialog can be destroyed. The QPointer then
    // turns null, which the check after exec() catches, and the final delete does nothing.
    QPointer<GenomicLibraryDialog> dialog(new GenomicLibraryDialog(dataset, this));
    if (dialog->exec() == QDialog::Accepted && !dialog.isNull()) {
        lineEdit->setText(FILLED_VALUE);
        // Must precede the signal, because value() packs this member.
        dataset = dialog->getDataset();
        emit si_valueChanged(value());
    }
    delete dialog.data();
}

SingleDatasetController::SingleDatasetController(const Dataset &set, QObject *parent)
    : DatasetsController(QStringList(), parent), dataset(set) {
    // Hands over the address of the member copy, so getDataset() returns what the list controller
    // edited.
    urlListController = new URLListController(this, &dataset);
}

SingleDatasetController::~SingleDatasetController() {
    // Destroyed in the destructor body, while dataset still exists. Left to QObject's child
    // cleanup, it would outlive the member it points to.
    urlListController->setParent(nullptr);
    delete urlListController;
}

QWidget *SingleDatasetController::getWigdet() { return urlListController->getWidget(); }

void Ui_GenomicLibraryDialog::setupUi(QDialog *dialog) {
    if (dialog->objectName().isEmpty()) {
        dialog->setObjectName("GenomicLibraryDialog");
    }
    dialog->resize(400, 300);
    mainLayout = new QVBoxLayout(dialog);
    mainLayout->setObjectName("mainLayout");
    cantainer = new QWidget(dialog);
    cantainer->setObjectName("cantainer");
    containerLayout = new QVBoxLayout(cantainer);
    containerLayout->setObjectName("containerLayout");
    containerLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(cantainer);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    mainLayout->addWidget(buttonBox);
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Matches children by object name, so it comes after the names are set.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_GenomicLibraryDialog::retranslateUi(QDialog *dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("GenomicLibraryDialog", "Select Genomes for Kraken Database"));
}

GenomicLibraryDialog::GenomicLibraryDialog(const Dataset &dataset, QWidget *parent)
    : QDialog(parent), ui(new Ui_GenomicLibraryDialog) {
    setModal(true);
    singleDatasetController = new SingleDatasetController(dataset, this);
    ui->setupUi(this);
    // Needs setupUi() to have run: it creates the container's layout and the buttons that are
    // renamed below.
    ui->cantainer->layout()->addWidget(singleDatasetController->getWigdet());
    new HelpButton(this, ui->buttonBox, "42");
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("QDialog", "Select"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("QDialog", "Cancel"));
}

// Frees just the struct of pointers; the widgets are children of the dialog and go with it.
GenomicLibraryDialog::~GenomicLibraryDialog() { delete ui; }

Dataset GenomicLibraryDialog::getDataset() const { return singleDatasetController->getDataset(); }

}  // namespace LocalWorkflow
}  // namespace Zq
