/*
 * Moves property values between an editor widget and the workflow model, and builds the line with
 * its button. An edit travels from the widget's change signal through sl_commit to commitData,
 * upon which the view calls setModelData.
 */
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
    // sender() is set while a signal is being delivered; called directly, the slot finds no widget
    // and does nothing.
    auto *w = qobject_cast<PropertyWidget *>(sender());
    if (w != nullptr) {
        emit commitData(w);
    }
}

ButtonLineWidget::ButtonLineWidget(QWidget *parent, DelegateTags *tags, const QString &placeholder) : PropertyWidget(parent, tags) {
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName("lineEdit");
    lineEdit->setPlaceholderText(placeholder);
    lineEdit->setReadOnly(true);
    lineEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    addMainWidget(lineEdit);
    toolButton = new QToolButton(this);
    toolButton->setObjectName("toolButton");
    toolButton->setText("...");
    toolButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // sl_showDialog is virtual, so a click runs the subclass's version.
    connect(toolButton, &QToolButton::clicked, this, &ButtonLineWidget::sl_showDialog);
    layout()->addWidget(toolButton);
}

}  // namespace LocalWorkflow
}  // namespace Zq
