// Designer parts: property delegates and widgets for element attributes,
// the delegate editor, help buttons, file filters and the dataset editors.
// All of them work under Qt's offscreen platform.
#pragma once
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QItemDelegate>
#include <QListWidget>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "zq/Workflow.h"

namespace Zq {

class ZqOpStatus;

// A set of named hints that a delegate hands to its widgets. It is a QObject that can still be
// copied, since the copy operations below move only the map.
class DelegateTags : public QObject {
    Q_OBJECT
public:
    static const QString PLACEHOLDER_TEXT;
    static const QString FILTER;
    static const QString FORMAT;
    static const QString MINIMUM;
    static const QString MAXIMUM;
    explicit DelegateTags(QObject *parent = nullptr) : QObject(parent) {}
    // QObject itself cannot be copied, so the copy starts without a parent or connections. Whoever
    // makes it on the heap must delete it or give it a parent.
    DelegateTags(const DelegateTags &o) : QObject(nullptr), tags(o.tags) {}
    // Replaces the whole map: a tag set here but absent from o is gone afterwards. The parent and
    // the connections of this object stay.
    DelegateTags &operator=(const DelegateTags &o) {
        tags = o.tags;
        return *this;
    }
    // An unknown name gives an invalid QVariant, and nothing is added to the map.
    QVariant get(const QString &name) const { return tags.value(name); }
    void set(const QString &name, const QVariant &v) { tags[name] = v; }
    QStringList names() const { return tags.keys(); }
    // Accepts null, so a widget made without tags can ask without a check. An empty result may
    // mean no tags, no such tag or an empty value.
    static QString getString(const DelegateTags *t, const QString &name) { return t ? t->get(name).toString() : QString(); }

private:
    QVariantMap tags;
};

// Role in which the designer's property model keeps attribute values.
enum { ConfigurationEditorValueRole = Qt::UserRole + 2 };

// Base of the editing widgets: a subclass supplies value() and setValue(), while the hooks with
// empty bodies may be left alone.
class PropertyWidget : public QWidget {
    Q_OBJECT
public:
    explicit PropertyWidget(QWidget *parent = nullptr, DelegateTags *tags = nullptr);
    virtual QVariant value() = 0;
    virtual void setRequired() {}
    virtual void activate() {}
    // Null as long as no main widget has been set, so check the result before using it.
    virtual QWidget *getField() { return mainWidget; }
    virtual void processDelegateTags() {}
public slots:
    virtual void setValue(const QVariant &value) = 0;
signals:
    void si_valueChanged(const QVariant &value);

protected:
    void addMainWidget(QWidget *w);
    const DelegateTags *tags() const { return delegateTags; }
    // Hides QWidget::layout(), which is not virtual: a call through a QWidget pointer still
    // reaches Qt's own method.
    QHBoxLayout *layout() const { return hLayout; }

private:
    QWidget *mainWidget = nullptr;
    QHBoxLayout *hLayout;
    // Null when the constructor got no tags; DelegateTags::getString copes with that, a direct
    // get() does not.
    const DelegateTags *delegateTags;
};

class DefaultPropertyWidget : public PropertyWidget {
    Q_OBJECT
public:
    explicit DefaultPropertyWidget(QWidget *parent = nullptr, DelegateTags *tags = nullptr);
    QVariant value() override;
public slots:
    void setValue(const QVariant &value) override;

private:
    class QLineEdit *lineEdit;
};

// Base of the attribute delegates. Its defaults show a value unchanged, offer no items and report
// NO_TYPE, so a subclass overrides just what differs.
class PropertyDelegate : public QItemDelegate {
    Q_OBJECT
public:
    enum Type { NO_TYPE, URL, SHARED_DB_URL };
    explicit PropertyDelegate(QObject *parent = nullptr);
    ~PropertyDelegate() override;
    virtual QVariant getDisplayValue(const QVariant &v) const { return v; }
    // Every subclass needs its own override, or its clone would be a plain PropertyDelegate. The
    // copy gets the same parent, which deletes it unless it is deleted earlier.
    virtual PropertyDelegate *clone() { return new PropertyDelegate(parent()); }
    virtual PropertyWidget *createWizardWidget(ZqOpStatus &os, QWidget *parent);
    // The default leaves the caller's map as it was, so pass an empty one to tell that there are
    // no items.
    virtual void getItems(QVariantMap &) const {}
    virtual Type type() const { return NO_TYPE; }
    virtual void update() {}
    DelegateTags *tags() const { return delegateTags; }
    void setSchemaConfig(void *) {}

protected:
    DelegateTags *delegateTags;
};

class URLDelegate : public PropertyDelegate {
    Q_OBJECT
public:
    // Each value is a bit of its own, so options combine with |: AllowSelectSeveralFiles |
    // SelectFileToSave is 1 + 4 = 5. Test them with &, not ==.
    enum Option {
        NoOptions = 0,
        AllowSelectSeveralFiles = 1,
        AllowSelectOnlyExistingDir = 2,
        SelectFileToSave = 4,
        SelectParentDirInsteadSelectedFile = 8,
        DoNotUseWorkflowOutputFolder = 16
    };
    using Options = int;
    // saveFile is true unless given, whereas the constructor taking tags starts from NoOptions;
    // check the options when changing a call from one to the other.
    URLDelegate(const QString &filter, const QString &type, bool multi = false, bool isPath = false, bool saveFile = true,
                QObject *parent = nullptr, const QString &format = QString(), bool noFilesMode = false,
                bool doNotUseWorkflowOutputFolder = false);
    URLDelegate(const DelegateTags &tags, const QString &type, const Options &options = NoOptions, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    PropertyWidget *createWizardWidget(ZqOpStatus &os, QWidget *parent) override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    PropertyDelegate *clone() override;
    Type type() const override { return URL; }
    const QString &getLastDirKey() const { return lastDirType; }
    Options getOptions() const { return options; }

protected:
    QString lastDirType;
    Options options = NoOptions;
};

class ComboBoxDelegate : public PropertyDelegate {
    Q_OBJECT
public:
    ComboBoxDelegate(const QVariantMap &items, QObject *parent = nullptr);
    QVariant getDisplayValue(const QVariant &v) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    PropertyDelegate *clone() override { return new ComboBoxDelegate(items, parent()); }
    // Replaces what m held rather than adding to it.
    void getItems(QVariantMap &m) const override { m = items; }

protected:
    // The map is sorted by its keys, so iterating it gives the texts in alphabetical order, not in
    // the order of insertion. Two entries cannot share a text, though they can share a value.
    QVariantMap items;  // display text -> value
};

class ComboBoxWithBoolsDelegate : public ComboBoxDelegate {
    Q_OBJECT
public:
    explicit ComboBoxWithBoolsDelegate(QObject *parent = nullptr);
    // Without this override the inherited clone would return a plain ComboBoxDelegate holding the
    // same items.
    PropertyDelegate *clone() override { return new ComboBoxWithBoolsDelegate(parent()); }
};

class SpinBoxDelegate : public PropertyDelegate {
    Q_OBJECT
public:
    SpinBoxDelegate(const QVariantMap &props = QVariantMap(), QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // Passes on the current map, so properties changed through setEditorProperty reach the copy
    // too.
    PropertyDelegate *clone() override { return new SpinBoxDelegate(spinProperties, parent()); }
    const QVariantMap &getProperties() const { return spinProperties; }
    void setEditorProperty(const char *name, const QVariant &v) { spinProperties[name] = v; }

private:
    QVariantMap spinProperties;
};

// Holds one delegate per attribute id; owns them.
class DelegateEditor : public Workflow::ConfigurationEditor {
    Q_OBJECT
public:
    DelegateEditor() = default;
    // The editor takes over the delegates in the map. Never give one delegate to two editors, as
    // both would own it; use its clone() for the second.
    explicit DelegateEditor(const QMap<QString, PropertyDelegate *> &map);
    ~DelegateEditor() override;
    // Null when no delegate is registered under the name.
    PropertyDelegate *getDelegate(const QString &name) const { return delegates.value(name); }
    void addDelegate(PropertyDelegate *d, const QString &name);
    void removeDelegate(const QString &name);
    Workflow::ConfigurationEditor *clone() override;
    void updateDelegates() override;
    QStringList names() const { return delegates.keys(); }

private:
    QMap<QString, PropertyDelegate *> delegates;
};

class HelpButton : public QObject {
    Q_OBJECT
public:
    HelpButton(QObject *parent, QDialogButtonBox *b, const QString &pageId);
    const QString &getPageId() const { return pageId; }

private:
    QString pageId;
};

class DialogUtils {
public:
    static QString prepareFileFilter(const QString &name, const QStringList &exts, bool any = true,
                                     const QStringList &extra = QStringList());
    static QString prepareDocumentsFileFilter(const QString &formatId, bool any, const QStringList &extra = QStringList());
};

class URLListController;

// Interface through which dataset editors change the list of datasets. Renaming and adding can
// report an error through the status object; deleting has no such way.
class DatasetsController : public QObject {
    Q_OBJECT
public:
    DatasetsController(const QStringList &formats, QObject *parent = nullptr) : QObject(parent), formats(formats) {}
    ~DatasetsController() override = default;
    virtual void renameDataset(int, const QString &, ZqOpStatus &) = 0;
    virtual void deleteDataset(int) = 0;
    virtual void addDataset(const QString &, ZqOpStatus &) = 0;
    virtual void onUrlAdded(URLListController *, const QString &) = 0;
    virtual QStringList names() const = 0;
    // An override must repeat this spelling; URLListController's similar method is spelled
    // getWidget.
    virtual QWidget *getWigdet() = 0;

protected:
    QStringList formats;
};

// Edits the URL list of one dataset: a list with add and remove operations.
class URLListController : public QObject {
    Q_OBJECT
public:
    URLListController(DatasetsController *parent, Dataset *set);
    ~URLListController() override;
    QWidget *getWidget();
    void addUrl(const QString &url);
    void removeUrl(const QString &url);
    Dataset *dataset() const { return set; }

private:
    DatasetsController *controller;
    // A plain pointer: unlike widget, it does not turn null when its object is destroyed.
    Dataset *set;
    // Qt may delete the widget along with its parent widget; QPointer then becomes null, so test
    // it before each use.
    QPointer<QListWidget> widget;
};

}  // namespace Zq
