#pragma once
// The editor's side of Screens Reference forms: the node's screens by
// number, and a screen shown inside the view of the screen that holds the
// form. A screen shown inside is marked (no-walk flag, host view, shown
// flag) and linked to the host's screen, so that emulation and redraws
// reach it; its window, a view inside a framed window over the form, is
// made by the frame once the current event is done.

#include <QFrame>
#include <QPointer>
#include <functional>
#include <vector>

#include "items/screenrefs.h"

class CNode;
class CScreen;
class CSvFrame;
class CSvView;
class QLabel;

// Where the window of a screen shown inside a form lies in the host view's
// client area: over the form's rectangle (screen coordinates, y up).
QRect ReferenceWindowRect(const CSvView& host, const CRect& itemRect);

// The window of a screen shown inside a Screens Reference: a sunken edge,
// a caption bar when asked for, and the screen's view.
class CRefScreenWindow : public QFrame {
    Q_OBJECT
public:
    CRefScreenWindow(QWidget* host, bool caption, const QString& title);
    // The view goes into the window, which owns it from then on.
    void SetView(CSvView* view);
    CSvView* View() const { return m_view; }
    bool HasCaption() const { return m_caption != nullptr; }
    // Placed over the rectangle when it differs from the one it was last
    // placed over: the view keeps the window's corner inside the host, so
    // its geometry may differ from the rectangle asked for.
    void Place(const QRect& rect);

private:
    QLabel* m_caption = nullptr;
    QRect m_placedOver;
    QPointer<CSvView> m_view;
};

class CScreenRefHost final : public IScreenReferences {
public:
    explicit CScreenRefHost(CSvFrame& frame) : m_frame(frame) {}

    std::optional<RefScreenInfo> FindScreen(WindowId window, int32_t number) const override;
    std::optional<RefScreenInfo> ScreenInWindow(WindowId window) const override;
    std::optional<int32_t> SelectedScreen() const override;
    bool HasScreenRight(uint8_t access) const override;
    bool OpenInside(const ScreenOpenRequest& request) override;
    void CloseInside(int32_t screen, WindowId host) override;
    // The window of the screen switched from stays hidden, its view bound
    // to the screen and the screen's forms in emulation and linked to the
    // host, so that they go on taking values. The screen is free meanwhile
    // (not marked as shown inside, no view of the frame's): a switch back
    // shows the window again with the forms that changed drawn anew.
    void LeaveInside(int32_t screen, WindowId host) override;
    void ShowInside(int32_t screen, WindowId host, bool show) override;
    void PlaceInside(int32_t screen, WindowId host, const CRect& itemRect) override;

    // The screen of a node with the number (node screens only).
    static CScreen* ScreenOfNode(const CNode* node, int32_t number);
    // The screen with the number shown inside host; null when none is.
    CScreen* HostedScreen(int32_t number, WindowId host) const;
    // Every screen shown inside the host view stops being shown there.
    void CloseAllInside(WindowId host);

    // The kept windows of the host (0: of every host) go; their screens
    // leave emulation and are no longer linked.
    void DropKeptViews(WindowId host);
    // The window kept for the screen, by whichever host, goes: the screen is
    // about to get another view.
    void DropParked(const CScreen& screen);
    // The kept windows of the host (0: of every host), hidden.
    std::vector<CRefScreenWindow*> KeptWindows(WindowId host) const;

private:
    RefScreenInfo Describe(CScreen& screen) const;
    CNode* NodeOfWindow(WindowId window) const;
    // The screen is no longer shown inside its host: out of emulation, no
    // longer linked, and free to be opened in a view of its own.
    void Release(CScreen& screen);
    struct KeptView;
    // The kept window's view lets go of its screen; the window goes.
    void Drop(KeptView& kept);
    void DropIf(const std::function<bool(const KeptView&)>& which);
    // The kept window of the screen for the request is shown again; false
    // when there is none (one of another host or caption goes).
    bool Unpark(CScreen& screen, CScreen& hostScreen, const ScreenOpenRequest& request);

    struct KeptView {
        WindowId host = 0;
        int32_t screen = 0;
        QPointer<CRefScreenWindow> window;
    };

    CSvFrame& m_frame;
    // At most one per screen; each window is hidden while kept.
    std::vector<KeptView> m_kept;
};
