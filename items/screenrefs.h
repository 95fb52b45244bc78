#pragma once
// What a Screens Reference form asks of the editor: the screens of the node
// by number, the screen a window shows, the operator's screen rights, and
// showing a screen inside the view of the screen that holds the form (its
// host). The form holds the rules (which entry, when to switch); the editor
// holds the screens, their views and their flags. Tests hand a fake.

#include <QString>
#include <cstdint>
#include <optional>

#include "items/itemcontext.h"
#include "platform/core/rect.h"

class CObjectCtl;

// The frame around a screen shown inside a Screens Reference: a sunken edge
// on every side and, with "Caption", a caption bar above the screen.
constexpr int kRefWindowEdge = 2;
constexpr int kRefWindowCaption = 18;

// A screen of the node as a Screens Reference sees it.
struct RefScreenInfo {
    int32_t number = -1;
    QString name;
    QString group;
    CSize size;
    uint8_t access = 0xFF;
    // Shown inside a Screens Reference now, in the view hostView.
    bool embedded = false;
    WindowId hostView = 0;
    // Its view, 0 when it is not open.
    WindowId view = 0;
    // Its forms; null for a screen the editor cannot hand out.
    CObjectCtl* root = nullptr;
};

// What a form hands the editor to show a screen inside its host view.
struct ScreenOpenRequest {
    int32_t screen = -1;
    WindowId host = 0;
    // The form's rectangle in screen coordinates (y up); the window covers it.
    CRect itemRect;
    bool caption = false;
    // Shown at once (the form is visible), or hidden until it is shown.
    bool shown = true;
};

class IScreenReferences {
public:
    virtual ~IScreenReferences() = default;

    // The screen with the number in the node of the screen that window
    // shows (the node selected in the project tree when it shows none).
    virtual std::optional<RefScreenInfo> FindScreen(WindowId window, int32_t number) const = 0;
    // The screen a view (or a local window in it) shows.
    virtual std::optional<RefScreenInfo> ScreenInWindow(WindowId window) const = 0;
    // The number of the screen selected in the node tree.
    virtual std::optional<int32_t> SelectedScreen() const = 0;
    // Outside emulation every screen right is granted.
    virtual bool HasScreenRight(uint8_t access) const = 0;

    // The screen becomes one shown inside the host (it is linked to the
    // host's screen, so that emulation reaches it, and shows no further
    // references); a view of its own is closed first. Its window is made
    // once the current event is done, from a copy of the request. False
    // when the screen cannot be shown there (missing, or already shown
    // inside a reference).
    virtual bool OpenInside(const ScreenOpenRequest& request) = 0;
    // The screen shown inside host stops being shown there; its window goes.
    virtual void CloseInside(int32_t screen, WindowId host) = 0;
    // The same when the form goes on to show another of its screens: the
    // host may keep the window hidden for a switch back.
    virtual void LeaveInside(int32_t screen, WindowId host) { CloseInside(screen, host); }
    virtual void ShowInside(int32_t screen, WindowId host, bool show) = 0;
    // The window follows the form's rectangle (the host scrolled).
    virtual void PlaceInside(int32_t screen, WindowId host, const CRect& itemRect) = 0;
};

// The screen roots whose bindings are being counted, the outermost first.
// A Screens Reference counts the bindings of a screen it shows unless that
// screen is among them: the screen being counted is not counted again, and
// screens that show each other end there.
class ScreenCountGuard {
public:
    explicit ScreenCountGuard(const CObjectCtl* root);
    ~ScreenCountGuard();
    ScreenCountGuard(const ScreenCountGuard&) = delete;
    ScreenCountGuard& operator=(const ScreenCountGuard&) = delete;
    // False when the root was being counted already (nothing is counted).
    bool Entered() const { return m_entered; }
    static bool IsCounting(const CObjectCtl* root);

private:
    bool m_entered;
};
