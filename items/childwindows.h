#pragma once
// The child windows of window forms (buttons and the like) as the forms see
// them: widgets of the editor's windows side placed over a form in the
// window that shows it (a screen view, or an Object's local window), named
// by WindowId. Items never hold the widget itself; a window that has gone
// answers as none, and every operation on it does nothing.

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "items/itemcontext.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"

class CWinCtl;
struct CPalette;

// What a child window is and how it behaves.
enum class ChildWindowClass {
    PushButton,  // a push button showing an image face
    TrendFrame,  // the frame of a trend: its plot, cursor texts and values
    Animation,   // plays an AVI clip, showing its first frame while stopped
};

struct ChildWindowStyle {
    ChildWindowClass windowClass = ChildWindowClass::PushButton;
    // A button that stays down while checked (auto check box, push-like).
    bool latching = false;
    // A sunken edge round the window (kChildWindowBorder on every side).
    bool border = false;
};

// The width of a child window's sunken edge.
constexpr int kChildWindowBorder = 2;

class IChildWindows {
public:
    virtual ~IChildWindows() = default;

    // A child window of owner (a view or a local window) at rect, in the
    // owner's client coordinates (y down), hidden; it reports its events to
    // form, which must outlive it (the form destroys its window first).
    // 0 when the owner is gone or no window can be made.
    virtual WindowId CreateChildWindow(WindowId owner, CWinCtl& form, const ChildWindowStyle& style,
                                       const CRect& rect) = 0;
    virtual void DestroyChildWindow(WindowId window) = 0;
    virtual bool ChildWindowExists(WindowId window) const = 0;
    // Where a form rectangle (screen coordinates, y up) lies in the client
    // coordinates of an owner window, normalised; nullopt when the owner is gone.
    virtual std::optional<CRect> OwnerClientRect(WindowId owner, const CRect& itemRect) const = 0;
    // The top-left corner moves, the size stays.
    virtual void MoveChildWindow(WindowId window, CPoint topLeft) = 0;
    // Moved and sized.
    virtual void PlaceChildWindow(WindowId window, const CRect& rect) = 0;
    virtual void ShowChildWindow(WindowId window, bool show) = 0;
    virtual bool IsChildWindowVisible(WindowId window) const = 0;
    virtual void InvalidateChildWindow(WindowId window) = 0;
    virtual void SetChildWindowText(WindowId window, const QString& text) = 0;
    // The window's own font; null: the system font.
    virtual void SetChildWindowFont(WindowId window, const LOGFONT* font) = 0;
    // The picture the window shows on its face; a null image removes it.
    virtual void SetChildWindowImage(WindowId window, const QImage& image) = 0;
    virtual QImage ChildWindowImage(WindowId window) const = 0;
    // The check state of a latching button.
    virtual void SetChildWindowChecked(WindowId window, bool checked) = 0;
    virtual bool IsChildWindowChecked(WindowId window) const = 0;
    virtual void FocusChildWindow(WindowId window) = 0;
    // The window painted whole (frame and face) into an image of its size,
    // top row first; a null image when there is no window.
    virtual QImage GrabChildWindow(WindowId window) = 0;
    // The palette of the node whose screen the owner shows; null when none.
    virtual std::shared_ptr<const CPalette> OwnerPalette(WindowId owner) const = 0;

    // ----- animation windows -----
    // Opens the clip file in the window, which shows its first frame; an
    // empty path closes the clip. False (with the reason) when the file is
    // not a clip that can be shown; the window then shows nothing.
    virtual bool OpenChildClip(WindowId window, const QString& path, QString* error) {
        (void)window;
        (void)path;
        (void)error;
        return false;
    }
    // Plays the clip from its first frame at its frame rate, repeat times
    // (-1: until stopped). The window reports ClipStarted at once and
    // ClipStopped when the clip ends or is stopped.
    virtual void PlayChildClip(WindowId window, int repeat) {
        (void)window;
        (void)repeat;
    }
    // Stops the clip once the current event is done; the window keeps the
    // frame it shows, or shows the first one again with rewind.
    virtual void StopChildClip(WindowId window, bool rewind) {
        (void)window;
        (void)rewind;
    }
};
