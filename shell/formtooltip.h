#pragma once
// The tooltip of a screen view or an Object's local window in emulation: a
// small tip window that the owner places next to the cursor with the name
// of the form under it, and takes down when the cursor moves off named
// forms, on a click, when the cursor has left the window (the owner's 500 ms
// check) or when tooltips are switched off.

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

#include "items/itemcontext.h"

class CFormTooltip {
public:
    static constexpr int kHideTimerId = 999;
    static constexpr int kHideTimerMs = 500;
    // The tip pops down by itself this long after it was shown.
    static constexpr int kAutoPopMs = 1000;
    // Placed this far right of and below the cursor.
    static constexpr int kOffset = 16;
    // What a child window's tooltip carries at most (the button windows
    // show their form's name, CPushButtonWnd).
    static constexpr int kNeedTextLength = 79;

    CFormTooltip() { Init(); }
    ~CFormTooltip();
    CFormTooltip(const CFormTooltip&) = delete;
    CFormTooltip& operator=(const CFormTooltip&) = delete;

    // No tip window, owner word 0, not shown.
    void Init();
    // Makes the tip window for owner; without an owner only the last point
    // is reset. When the tip window cannot be made the other operations do
    // nothing.
    void Create(QWidget* owner);
    // Shows the whole text next to the owner's client point (x, y).
    void ShowAt(QWidget* owner, const QString& text, int x, int y);
    void Hide(QWidget* owner);
    // Switches the tip on or off; off also takes it down.
    void Activate(QWidget* owner, bool on);
    // The owner is going: the tip window goes with it.
    void Destroy();

    bool IsShown() const { return m_shown; }
    bool IsActive() const { return m_active; }
    QLabel* TipWindow() const { return m_tip.data(); }
    // The text of the tip window and where its top-left corner is (global).
    QString Text() const;
    QPoint TipPosition() const;
    int HideTimerId() const { return m_hideTimer; }
    void SetHideTimerId(int id) { m_hideTimer = id; }
    uint32_t OwnerWord() const { return m_ownerWord; }
    void SetOwnerWord(uint32_t word) { m_ownerWord = word; }

    // The client point of the last tooltip query of a mouse move.
    QPoint LastPoint() const { return m_last; }
    void SetLastPoint(QPoint p) { m_last = p; }

private:
    QPointer<QLabel> m_tip;
    QPointer<QTimer> m_autoPop;
    int m_hideTimer = 0;
    uint32_t m_ownerWord = 0;
    bool m_shown = false;
    bool m_active = true;
    QPoint m_last{-1, -1};
};
