#include "WidgetDelegate.h"

namespace Zq {
namespace LocalWorkflow {

void WidgetDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *w = qobject_cast<PropertyWidget *>(editor);
    if (w != nullptr) {
        w->setValue(index.model()->data(index, ConfigurationEditorValueRole));
    }
}

void WidgetDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    auto *w = qobject_cast<PropertyWidget *>(editor);
    if (w != nullptr) {
        model->setData(index, w->value(), ConfigurationEditorValueRole);
    }
}

void WidgetDelegate::sl_commit() {
    auto *w = qobject_cast<PropertyWidget *>(sender());
    if (w != nullptr) {
        emit commitData(w);
    }
}

}  // namespace LocalWorkflow
}  // namespace Zq
