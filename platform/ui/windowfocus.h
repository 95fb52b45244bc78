#pragma once
// The keyboard after a dialog: when a dialog or message box that had the
// keys closes, the window it was opened over takes them back, with the
// widget that had the focus there, as a window manager does for a
// transient window (some platforms and window managers do not). A window
// that another program or window took the keys from is left alone.

#include <QObject>

class QWidget;

class CWindowFocusKeeper : public QObject {
public:
    // Watches every window of the application; lives as long as parent.
    explicit CWindowFocusKeeper(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool Watched(const QWidget* window);
    void GiveBack(QWidget* closed);
};
