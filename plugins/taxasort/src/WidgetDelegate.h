// WidgetDelegate: what the delegates whose editor is one property widget
// share: the value moves between the widget and the model's
// ConfigurationEditorValueRole, and a changed widget commits its data.
#pragma once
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

}  // namespace LocalWorkflow
}  // namespace Zq
