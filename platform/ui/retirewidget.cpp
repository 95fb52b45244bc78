#include "platform/ui/retirewidget.h"

#include <QWidget>

void RetireWidget(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->blockSignals(true);
    for (QObject* child : widget->findChildren<QObject*>()) child->blockSignals(true);
    widget->setParent(nullptr);
    widget->deleteLater();
}
