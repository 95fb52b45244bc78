#include "platform/ui/retirewidget.h"

#include <QWidget>

void RetireWidget(QWidget* widget) {
    if (!widget) return;
    // The controls go quiet before they hide: the focus leaving one of them
    // would report an edit (a line edit's editingFinished) to a panel being
    // taken down. The models and other helpers inside them keep talking to
    // their views, which must stay consistent until they go.
    widget->blockSignals(true);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->blockSignals(true);
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}
