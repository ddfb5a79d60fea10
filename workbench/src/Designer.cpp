/*
 * Supplies the editors with which workflow parameters are shown and changed, and the helpers for
 * file filters and lists of input files. A delegate makes an editor widget, fills it from the
 * model and writes the result back, both under ConfigurationEditorValueRole. DelegateEditor owns a
 * set of delegates by parameter name and clones them along with itself. URLListController keeps a
 * Dataset and, once it has been asked for, a list widget in step.
 */
#include "zq/Designer.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "zq/Files.h"
#include "zq/Task.h"

namespace Zq {

// Keys shared by those who fill a DelegateTags and those who read it: URLDelegate stores FILTER
// and FORMAT, and URLLineEdit takes its hint from PLACEHOLDER_TEXT.
const QString DelegateTags::PLACEHOLDER_TEXT = "placeholder_text";
const QString DelegateTags::FILTER = "filter";
const QString DelegateTags::FORMAT = "format";
const QString DelegateTags::MINIMUM = "minimum";
const QString DelegateTags::MAXIMUM = "maximum";

// ---- property widgets ----

PropertyWidget::PropertyWidget(QWidget *parent, DelegateTags *tags) : QWidget(parent), delegateTags(tags) {
    hLayout = new QHBoxLayout(this);
    hLayout->setContentsMargins(0, 0, 0, 0);
    hLayout->setSpacing(0);
}

void PropertyWidget::addMainWidget(QWidget *w) {
    mainWidget = w;
    hLayout->addWidget(w);
    // Focus given to the wrapper goes on to the inner widget, so typing works as soon as a view
    // opens the editor.
    setFocusProxy(w);
}

DefaultPropertyWidget::DefaultPropertyWidget(QWidget *parent, DelegateTags *tags) : PropertyWidget(parent, tags) {
    lineEdit = new QLineEdit(this);
    addMainWidget(lineEdit);
    // textChanged also fires when setValue changes the text, so listeners hear of changes made by
    // code as well as by the user.
    connect(lineEdit, &QLineEdit::textChanged, this, [this](const QString &t) { emit si_valueChanged(t); });
}

QVariant DefaultPropertyWidget::value() { return lineEdit->text(); }

void DefaultPropertyWidget::setValue(const QVariant &value) { lineEdit->setText(value.toString()); }

// ---- delegates ----

PropertyDelegate::PropertyDelegate(QObject *parent) : QItemDelegate(parent), delegateTags(new DelegateTags()) {}

PropertyDelegate::~PropertyDelegate() { delete delegateTags; }

PropertyWidget *PropertyDelegate::createWizardWidget(ZqOpStatus &, QWidget *parent) {
    return new DefaultPropertyWidget(parent, delegateTags);
}

namespace {
// A line edit with a button to its right. The views know it as a PropertyWidget, which is what the
// casts in URLDelegate look for.
class URLLineEdit : public PropertyWidget {
public:
    URLLineEdit(QWidget *parent, DelegateTags *tags, bool saveFile) : PropertyWidget(parent, tags), saveFile(saveFile) {
        edit = new QLineEdit(this);
        edit->setPlaceholderText(DelegateTags::getString(tags, DelegateTags::PLACEHOLDER_TEXT));
        addMainWidget(edit);
        auto *b = new QToolButton(this);
        b->setText("...");
        layout()->addWidget(b);
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString &t) { emit si_valueChanged(t); });
    }
    QVariant value() override { return edit->text(); }
    void setValue(const QVariant &v) override { edit->setText(v.toString()); }

private:
    QLineEdit *edit;
    bool saveFile;
};
}  // namespace

URLDelegate::URLDelegate(const QString &filter, const QString &type, bool multi, bool isPath, bool saveFile, QObject *parent,
                         const QString &format, bool noFilesMode, bool doNotUseWorkflowOutputFolder)
    : PropertyDelegate(parent), lastDirType(type) {
    delegateTags->set(DelegateTags::FILTER, filter);
    delegateTags->set(DelegateTags::FORMAT, format);
    // Packs the flags into one set of bits, so that clone can hand them on as a single value:
    // multi with saveFile gives AllowSelectSeveralFiles | SelectFileToSave.
    options = (multi ? AllowSelectSeveralFiles : 0) | (isPath ? AllowSelectOnlyExistingDir : 0) | (saveFile ? SelectFileToSave : 0) |
              (noFilesMode ? SelectParentDirInsteadSelectedFile : 0) | (doNotUseWorkflowOutputFolder ? DoNotUseWorkflowOutputFolder : 0);
}

URLDelegate::URLDelegate(const DelegateTags &tags, const QString &type, const Options &options, QObject *parent)
    : PropertyDelegate(parent), lastDirType(type), options(options) {
    *delegateTags = tags;
}

QWidget *URLDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const {
    return new URLLineEdit(parent, delegateTags, options & SelectFileToSave);
}

PropertyWidget *URLDelegate::createWizardWidget(ZqOpStatus &, QWidget *parent) {
    return new URLLineEdit(parent, delegateTags, options & SelectFileToSave);
}

void URLDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    // An editor of another type, or a null one, gives null here and is left alone. The other
    // delegates guard themselves in the same way.
    if (auto *w = qobject_cast<PropertyWidget *>(editor)) {
        w->setValue(index.model()->data(index, ConfigurationEditorValueRole));
    }
}

void URLDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    if (auto *w = qobject_cast<PropertyWidget *>(editor)) {
        model->setData(index, w->value(), ConfigurationEditorValueRole);
    }
}

PropertyDelegate *URLDelegate::clone() {
    // The clone gets the same QObject parent but shares no data with the original: later changes
    // to the tags of one do not reach the other.
    auto *d = new URLDelegate(*delegateTags, lastDirType, options, parent());
    return d;
}

ComboBoxDelegate::ComboBoxDelegate(const QVariantMap &items, QObject *parent) : PropertyDelegate(parent), items(items) {}

// Looks up the label for a stored value. The comparison is made on text, so the number 1 and the
// string "1" both match. If two labels have the same value the first in key order wins, and a
// value not in the list is shown as it is.
QVariant ComboBoxDelegate::getDisplayValue(const QVariant &v) const {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it.value().toString() == v.toString()) {
            return it.key();
        }
    }
    return v;
}

QWidget *ComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const {
    auto *box = new QComboBox(parent);
    for (auto it = items.begin(); it != items.end(); ++it) {
        // The key is what the user sees, the value is what gets stored. A QVariantMap is sorted by
        // key, so the entries appear in the order of their labels and not in that of insertion.
        box->addItem(it.key(), it.value());
    }
    return box;
}

void ComboBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *box = qobject_cast<QComboBox *>(editor);
    if (box != nullptr) {
        // findData gives -1 for a value that is not in the list, and the box then shows no
        // selection.
        box->setCurrentIndex(box->findData(index.model()->data(index, ConfigurationEditorValueRole)));
    }
}

void ComboBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    auto *box = qobject_cast<QComboBox *>(editor);
    if (box != nullptr) {
        model->setData(index, box->currentData(), ConfigurationEditorValueRole);
    }
}

ComboBoxWithBoolsDelegate::ComboBoxWithBoolsDelegate(QObject *parent)
    : ComboBoxDelegate(QVariantMap{{"False", false}, {"True", true}}, parent) {}

SpinBoxDelegate::SpinBoxDelegate(const QVariantMap &props, QObject *parent) : PropertyDelegate(parent), spinProperties(props) {}

QWidget *SpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const {
    auto *box = new QSpinBox(parent);
    for (auto it = spinProperties.begin(); it != spinProperties.end(); ++it) {
        // Each key has to be the name of a QSpinBox property. The map's order sets maximum before
        // minimum, and both before value: 500 and 10 give the range 0 to 500 and then 10 to 500,
        // so a value of 150 fits when its turn comes. With no range given, the box stops at its
        // default of 99.
        box->setProperty(it.key().toLatin1().constData(), it.value());
    }
    return box;
}

void SpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    if (auto *box = qobject_cast<QSpinBox *>(editor)) {
        // Text that is not a number becomes 0, and the box then moves the value into its range.
        box->setValue(index.model()->data(index, ConfigurationEditorValueRole).toInt());
    }
}

void SpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    if (auto *box = qobject_cast<QSpinBox *>(editor)) {
        model->setData(index, box->value(), ConfigurationEditorValueRole);
    }
}

// Takes over the delegates in the map; they are deleted with the editor, so they must not be
// shared with another one.
DelegateEditor::DelegateEditor(const QMap<QString, PropertyDelegate *> &map) : delegates(map) {}

DelegateEditor::~DelegateEditor() { qDeleteAll(delegates); }

void DelegateEditor::addDelegate(PropertyDelegate *d, const QString &name) {
    // A delegate already under this name is deleted first, so d must be a different object. For a
    // new name value gives null, and nothing is deleted.
    delete delegates.value(name);
    delegates[name] = d;
}

void DelegateEditor::removeDelegate(const QString &name) { delete delegates.take(name); }

// Clones each delegate instead of copying the pointers: both editors delete their delegates, and
// shared ones would be deleted twice. The caller owns the result.
Workflow::ConfigurationEditor *DelegateEditor::clone() {
    QMap<QString, PropertyDelegate *> copy;
    for (auto it = delegates.begin(); it != delegates.end(); ++it) {
        copy[it.key()] = it.value()->clone();
    }
    return new DelegateEditor(copy);
}

void DelegateEditor::updateDelegates() {
    for (PropertyDelegate *d : delegates) {
        d->update();
    }
}

HelpButton::HelpButton(QObject *parent, QDialogButtonBox *b, const QString &pageId) : QObject(parent), pageId(pageId) {
    // Without a button box there is nothing to add; otherwise the box owns the new button and
    // places it as the platform does.
    if (b != nullptr) {
        QPushButton *help = b->addButton(QDialogButtonBox::Help);
        help->setObjectName("helpButton");
    }
}

// Builds the filter text for a Qt file dialog. FASTA with the extension fa, the extra .gz and any
// set gives "FASTA (*.fa *.fa.gz);;All files (*)". The extras bring their own dot, the extensions
// do not.
QString DialogUtils::prepareFileFilter(const QString &name, const QStringList &exts, bool any, const QStringList &extra) {
    QStringList patterns;
    for (const QString &e : exts) {
        patterns << "*." + e;
        for (const QString &x : extra) {
            patterns << "*." + e + x;
        }
    }
    QString f = name + " (" + patterns.join(' ') + ")";
    if (any) {
        // Two semicolons separate the filters a dialog offers.
        f += ";;All files (*)";
    }
    return f;
}

QString DialogUtils::prepareDocumentsFileFilter(const QString &formatId, bool any, const QStringList &extra) {
    DocumentFormat *df = BaseDocumentFormats::get(formatId);
    // An unknown format has no extensions to offer, so only the general filter is left, or none if
    // any is false.
    if (df == nullptr) {
        return any ? QString("All files (*)") : QString();
    }
    return prepareFileFilter(df->getFormatName(), df->getSupportedDocumentFileExtensions(), any, extra);
}

URLListController::URLListController(DatasetsController *parent, Dataset *set) : QObject(parent), controller(parent), set(set) {}

// The widget may not have been made, or may be gone already; the pointer is null then and the
// delete does nothing.
URLListController::~URLListController() { delete widget.data(); }

// Made on the first call from the URLs the set holds at that moment; afterwards addUrl and
// removeUrl keep it up to date.
QWidget *URLListController::getWidget() {
    if (widget.isNull()) {
        widget = new QListWidget();
        widget->setObjectName("urlListWidget");
        widget->addItems(set->getUrls());
    }
    return widget.data();
}

void URLListController::addUrl(const QString &url) {
    set->addUrl(url);
    // Without a widget there is nothing to update: getWidget will read the URL from the set. The
    // controller is told last, when the set and the list already agree.
    if (widget) {
        widget->addItem(url);
    }
    controller->onUrlAdded(this, url);
}

void URLListController::removeUrl(const QString &url) {
    set->removeUrl(url);
    if (widget) {
        // Deleting an item also takes it out of the list. Exact matching leaves a.fa.gz in place
        // when a.fa is removed.
        qDeleteAll(widget->findItems(url, Qt::MatchExactly));
    }
}

}  // namespace Zq
