#pragma once
// The editor's side of Screens Reference forms: the node's screens by
// number, and a screen shown inside the view of the screen that holds the
// form. A screen shown inside is marked (no-walk flag, host view, shown
// flag) and linked to the host's screen, so that emulation and redraws
// reach it; its window, a view inside a framed window over the form, is
// made by the frame once the current event is done.

#include <QFrame>
#include <QPointer>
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

private:
    QLabel* m_caption = nullptr;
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
    // The window of the screen switched from stays, hidden and unbound, so
    // that a switch back shows it again instead of making a new one.
    void LeaveInside(int32_t screen, WindowId host) override;
    void ShowInside(int32_t screen, WindowId host, bool show) override;
    void PlaceInside(int32_t screen, WindowId host, const CRect& itemRect) override;

    // The screen of a node with the number (node screens only).
    static CScreen* ScreenOfNode(const CNode* node, int32_t number);
    // The screen with the number shown inside host; null when none is.
    CScreen* HostedScreen(int32_t number, WindowId host) const;
    // Every screen shown inside the host view stops being shown there.
    void CloseAllInside(WindowId host);

    // The kept view of the screen for the host, taken out of the keeping
    // to be shown again; null when there is none of that caption.
    CSvView* TakeKeptView(int32_t number, WindowId host, bool caption);
    // The kept windows of the host (0: of every host) go.
    void DropKeptViews(WindowId host);
    // The kept windows of the host (0: of every host), hidden.
    std::vector<CRefScreenWindow*> KeptWindows(WindowId host) const;

private:
    RefScreenInfo Describe(CScreen& screen) const;
    CNode* NodeOfWindow(WindowId window) const;
    // The screen is no longer shown inside its host: out of emulation, no
    // longer linked, and free to be opened in a view of its own.
    void Release(CScreen& screen);

    struct KeptView {
        WindowId host = 0;
        int32_t screen = 0;
        QPointer<CRefScreenWindow> window;
    };

    CSvFrame& m_frame;
    // At most one per screen and host; each window is hidden and its view
    // shows no screen while kept.
    std::vector<KeptView> m_kept;
};
