#pragma once
// The mouse wheel over a value field (a spin box, a combo box, a slider)
// that does not have the keyboard focus scrolls the panel the field is in
// and changes nothing: scrolling through a grid, a block or a dialog full
// of fields must not change a value on its way. Such fields take the focus
// from a click or a key, no longer from the wheel; once they have it, the
// wheel steps their value as usual.

#include <QObject>

class QWidget;

class CWheelGuard : public QObject {
public:
    // Watches every widget of the application; lives as long as parent.
    explicit CWheelGuard(QObject* parent);

    // A field whose value the wheel steps (scroll bars are not fields).
    static bool IsValueField(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
