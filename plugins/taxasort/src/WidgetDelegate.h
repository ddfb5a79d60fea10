// WidgetDelegate: what the delegates whose editor is one property widget
// share: the value moves between the widget and the model's
// ConfigurationEditorValueRole, and a changed widget commits its data.
// ButtonLineWidget: a read-only line with a "..." button that opens a dialog.
#pragma once
#include <QLineEdit>
#include <QToolButton>

#include <zq/Designer.h>

namespace Zq {
namespace LocalWorkflow {

class WidgetDelegate : public PropertyDelegate {
    Q_OBJECT
public:
    using PropertyDelegate::PropertyDelegate;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected slots:
    // Connected to the editor's si_valueChanged.
    void sl_commit();
};

// The line shows placeholder while empty; the button calls sl_showDialog.
class ButtonLineWidget : public PropertyWidget {
    Q_OBJECT
public:
    ButtonLineWidget(QWidget *parent, DelegateTags *tags, const QString &placeholder);

public slots:
    virtual void sl_showDialog() = 0;

protected:
    QLineEdit *lineEdit;
    QToolButton *toolButton;
};

}  // namespace LocalWorkflow
}  // namespace Zq
