#pragma once
// The local windows of windowed Objects as the Object sees them: framed
// child windows of a screen view, named by WindowId, which the editor's
// windows side makes, places and removes. Items never hold the window
// itself; a window that has gone answers as none.

#include <cstdint>
#include <optional>

#include "items/itemcontext.h"
#include "platform/core/rect.h"

class CObjectCtl;

enum class LocalWindowShow {
    Hide,
    Normal,               // shown as it is, or restored from its caption bar
    Minimized,            // its caption bar only
    MinimizedNoActivate,  // the same, without taking the focus
};

class ILocalWindows {
public:
    virtual ~ILocalWindows() = default;

    // A framed child window of the view that shows object's children, not
    // yet placed or shown; 0 when the view is gone or no window can be made.
    virtual WindowId CreateLocalWindow(WindowId view, CObjectCtl& object) = 0;
    // Removes the window; the view it was in becomes the active view again.
    virtual void DestroyLocalWindow(WindowId window) = 0;
    // The initial update: the Object's style (without scroll bars) and
    // caption, the window placed and sized over the Object's item rectangle
    // as its view shows it, the client area drawn.
    virtual void UpdateLocalWindow(WindowId window) = 0;
    // Moves the window's top-left corner to that of a rectangle in the
    // screen coordinates of its view; the size stays.
    virtual void MoveLocalWindow(WindowId window, const CRect& itemRect) = 0;
    virtual void ShowLocalWindow(WindowId window, LocalWindowShow how) = 0;
    virtual void RaiseLocalWindow(WindowId window) = 0;
    // A disabled window lets the mouse through to its view.
    virtual void EnableLocalWindow(WindowId window, bool on) = 0;
    virtual bool IsLocalWindowVisible(WindowId window) const = 0;
    // The size of the window's client area; nullopt when there is no window.
    virtual std::optional<CSize> LocalWindowClientSize(WindowId window) const = 0;
    // The view the window is a child of; 0 when none.
    virtual WindowId LocalWindowParent(WindowId window) const = 0;
};
