#include "platform/ui/retirewidget.h"

#include <QWidget>

void RetireWidget(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    // The controls go quiet; the models and other helpers inside them keep
    // talking to their views, which must stay consistent until they go.
    widget->blockSignals(true);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->blockSignals(true);
    widget->setParent(nullptr);
    widget->deleteLater();
}
