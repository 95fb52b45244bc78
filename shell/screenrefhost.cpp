#include "shell/screenrefhost.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "items/objectctl.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/appstate.h"
#include "shell/svframe.h"
#include "shell/svview.h"

QRect ReferenceWindowRect(const CSvView& host, const CRect& itemRect) {
    const ScreenMapping map = host.Mapping();
    const int64_t left = std::min(itemRect.left, itemRect.right) - int64_t(map.scrollX);
    const int64_t top =
        int64_t(map.screenHeight) - std::max(itemRect.top, itemRect.bottom) - map.scrollY;
    const int64_t width = std::llabs(int64_t(itemRect.right) - itemRect.left);
    const int64_t height = std::llabs(int64_t(itemRect.bottom) - itemRect.top);
    const auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, -(1 << 24), 1 << 24)); };
    return QRect(clamp(left), clamp(top), clamp(width), clamp(height));
}

// ----- CRefScreenWindow -----

CRefScreenWindow::CRefScreenWindow(QWidget* host, bool caption, const QString& title)
    : QFrame(host) {
    setObjectName(QStringLiteral("ReferencedScreen"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kRefWindowEdge);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (caption) {
        m_caption = new QLabel(title, this);
        m_caption->setFixedHeight(kRefWindowCaption);
        m_caption->setAutoFillBackground(true);
        QPalette colours = m_caption->palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
        colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
        m_caption->setPalette(colours);
        m_caption->setContentsMargins(3, 0, 3, 0);
        layout->addWidget(m_caption);
    }
}

void CRefScreenWindow::Place(const QRect& rect) {
    if (rect == m_placedOver) return;
    m_placedOver = rect;
    setGeometry(rect);
}

void CRefScreenWindow::SetView(CSvView* view) {
    m_view = view;
    view->setParent(this);
    view->setFrameShape(QFrame::NoFrame);
    layout()->addWidget(view);
}

// ----- CScreenRefHost -----

CScreen* CScreenRefHost::ScreenOfNode(const CNode* node, int32_t number) {
    if (!node || node->IsLibrary()) return nullptr;
    for (const CScreenGroup& group : node->Groups())
        for (const auto& screen : group.screens)
            if (int64_t(screen->Number()) == int64_t(number) &&
                screen->Kind() == CScreen::kKindScreen)
                return screen.get();
    return nullptr;
}

CNode* CScreenRefHost::NodeOfWindow(WindowId window) const {
    if (CSvView* view = window ? m_frame.FindView(window) : nullptr)
        if (view->Node()) return view->Node();
    return m_frame.GetSelectedNode(CPrjView::kNodeTree);
}

RefScreenInfo CScreenRefHost::Describe(CScreen& screen) const {
    RefScreenInfo info;
    info.number = int32_t(screen.Number());
    info.name = screen.Name();
    if (const CNode* node = screen.Node())
        for (const CScreenGroup& group : node->Groups())
            for (const auto& s : group.screens)
                if (s.get() == &screen) info.group = group.name;
    info.size = screen.GetScreenSize();
    info.access = screen.Access();
    info.embedded = screen.NoWalk();
    info.hostView = screen.NoWalk() ? screen.HostView() : 0;
    info.view = m_frame.FindView(screen.ViewId()) ? screen.ViewId() : 0;
    info.root = &screen.Root();
    return info;
}

std::optional<RefScreenInfo> CScreenRefHost::FindScreen(WindowId window, int32_t number) const {
    CScreen* screen = ScreenOfNode(NodeOfWindow(window), number);
    if (!screen) return std::nullopt;
    return Describe(*screen);
}

std::optional<RefScreenInfo> CScreenRefHost::ScreenInWindow(WindowId window) const {
    CSvView* view = window ? m_frame.FindView(window) : nullptr;
    if (!view || !view->Screen() || view->Screen()->Kind() != CScreen::kKindScreen)
        return std::nullopt;
    return Describe(*view->Screen());
}

std::optional<int32_t> CScreenRefHost::SelectedScreen() const {
    const CScreen* screen = m_frame.GetSelectedScreen(CPrjView::kNodeTree);
    if (!screen) return std::nullopt;
    return int32_t(screen->Number());
}

bool CScreenRefHost::HasScreenRight(uint8_t access) const {
    const CSvAppState& state = m_frame.AppState();
    return !state.emulation || (access & state.screenRights) != 0;
}

CScreen* CScreenRefHost::HostedScreen(int32_t number, WindowId host) const {
    if (!host) return nullptr;
    for (const CProjectTree::Entry& e : m_frame.Document()->NodeTree().Entries())
        if (CScreen* screen = ScreenOfNode(e.node.get(), number))
            if (screen->NoWalk() && screen->HostView() == host) return screen;
    return nullptr;
}

bool CScreenRefHost::OpenInside(const ScreenOpenRequest& request) {
    if (m_frame.IsClosing()) return false;
    CSvView* host = m_frame.FindView(request.host);
    CScreen* hostScreen = host ? host->Screen() : nullptr;
    if (!hostScreen || hostScreen->NoWalk()) return false;
    CScreen* screen = ScreenOfNode(host->Node(), request.screen);
    if (!screen || screen == hostScreen || screen->NoWalk()) return false;
    if (Unpark(*screen, *hostScreen, request)) return true;
    // One view per screen: a view the user opened stays as it is, and the
    // form shows nothing inside meanwhile (bringing it forward here would
    // take the host's place whenever the host became active again).
    if (m_frame.FindView(screen->ViewId())) return false;
    screen->SetNoWalk(true);
    screen->SetHostView(request.host);
    screen->SetShownInHost(request.shown);
    hostScreen->AddLinkedScreen(screen);
    CSvFrame::ScreenRequest queued;
    queued.screen = request.screen;
    queued.host = request.host;
    queued.itemRect = request.itemRect;
    queued.extraStyle = request.caption ? CSvFrame::kCaptionStyle : 0;
    QPointer<CSvFrame> frame(&m_frame);
    QMetaObject::invokeMethod(
        &m_frame,
        [frame, queued] {
            if (frame) frame->OnOpenReferencedScreen(queued);
        },
        Qt::QueuedConnection);
    return true;
}

void CScreenRefHost::Release(CScreen& screen) {
    if (m_frame.AppState().emulation) m_frame.Document()->SetScreenEmulation(screen, false, true);
    for (const CProjectTree::Entry& e : m_frame.Document()->NodeTree().Entries())
        for (CScreen* s : e.node->AllScreens()) s->RemoveLinkedScreen(&screen);
    screen.SetNoWalk(false);
    screen.SetHostView(0);
    screen.SetShownInHost(true);
}

void CScreenRefHost::CloseInside(int32_t number, WindowId host) {
    // The host stops showing its screens: what it kept for a switch back
    // goes too.
    DropKeptViews(host);
    CScreen* screen = HostedScreen(number, host);
    if (!screen) return;
    Release(*screen);
    if (CSvView* view = m_frame.FindView(screen->ViewId())) m_frame.CloseScreenView(view);
}

void CScreenRefHost::LeaveInside(int32_t number, WindowId host) {
    CScreen* screen = HostedScreen(number, host);
    CSvView* view = screen ? m_frame.FindView(screen->ViewId()) : nullptr;
    auto* window = view ? qobject_cast<CRefScreenWindow*>(view->parentWidget()) : nullptr;
    // Only a window inside the host is kept; one in the pane closes.
    if (!window || !m_frame.AppState().emulation) {
        CloseInside(number, host);
        return;
    }
    DropParked(*screen);
    screen->SetNoWalk(false);
    screen->SetHostView(0);
    screen->SetShownInHost(true);
    m_frame.ParkScreenView(view);
    m_kept.push_back(KeptView{host, number, window});
}

bool CScreenRefHost::Unpark(CScreen& screen, CScreen& hostScreen,
                            const ScreenOpenRequest& request) {
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](const KeptView& k) {
        return k.window && k.window->View() && k.window->View()->Screen() == &screen;
    });
    if (kept == m_kept.end()) return false;
    CRefScreenWindow* window = kept->window;
    CSvView* view = window->View();
    if (kept->host != request.host || window->HasCaption() != request.caption ||
        screen.ViewId() != view->Id() || screen.HasScreensReference()) {
        DropParked(screen);
        return false;
    }
    m_kept.erase(kept);
    screen.SetNoWalk(true);
    screen.SetHostView(request.host);
    screen.SetShownInHost(request.shown);
    hostScreen.AddLinkedScreen(&screen);
    m_frame.UnparkScreenView(view);
    // Shown once the values being handed out have all arrived, with the
    // forms that changed while it was hidden drawn anew.
    QPointer<CRefScreenWindow> shown(window);
    QPointer<CSvFrame> frame(&m_frame);
    const WindowId host = request.host;
    const CRect itemRect = request.itemRect;
    QMetaObject::invokeMethod(
        &m_frame,
        [frame, shown, host, itemRect] {
            if (!frame || !shown || !shown->View()) return;
            CSvView* view = shown->View();
            CScreen* s = view->Screen();
            CSvView* hostView = frame->FindView(host);
            if (!s || !hostView || frame->FindView(s->ViewId()) != view || !s->NoWalk() ||
                s->HostView() != host)
                return;
            view->DrawChangedForms();
            s->Root().RepaintAll();
            shown->Place(ReferenceWindowRect(*hostView, itemRect));
            shown->setVisible(s->IsShownInHost());
            shown->raise();
        },
        Qt::QueuedConnection);
    return true;
}

void CScreenRefHost::Drop(KeptView& kept) {
    if (!kept.window) return;
    if (CSvView* view = kept.window->View()) {
        if (CScreen* screen = view->Screen(); screen && screen->ViewId() == view->Id()) {
            // Its forms leave emulation as the screen goes from the host.
            if (m_frame.AppState().emulation)
                m_frame.Document()->SetScreenEmulation(*screen, false, true);
            for (const CProjectTree::Entry& e : m_frame.Document()->NodeTree().Entries())
                for (CScreen* s : e.node->AllScreens()) s->RemoveLinkedScreen(screen);
            screen->SetView(0);
            view->SetScreen(nullptr, nullptr);
        } else {
            view->LetGoOfScreen();
        }
    }
    kept.window->hide();
    kept.window->deleteLater();
    kept.window = nullptr;
}

void CScreenRefHost::DropIf(const std::function<bool(const KeptView&)>& which) {
    // Taken out first: a screen leaving emulation may drop others meanwhile.
    std::vector<KeptView> going;
    std::erase_if(m_kept, [&](const KeptView& k) {
        if (k.window && !which(k)) return false;
        if (k.window) going.push_back(k);
        return true;
    });
    for (KeptView& k : going) Drop(k);
}

void CScreenRefHost::DropParked(const CScreen& screen) {
    DropIf([&](const KeptView& k) {
        return k.window->View() && k.window->View()->Screen() == &screen;
    });
}

void CScreenRefHost::DropKeptViews(WindowId host) {
    DropIf([&](const KeptView& k) { return !host || k.host == host; });
}

std::vector<CRefScreenWindow*> CScreenRefHost::KeptWindows(WindowId host) const {
    std::vector<CRefScreenWindow*> out;
    for (const KeptView& k : m_kept)
        if (k.window && (!host || k.host == host)) out.push_back(k.window);
    return out;
}

void CScreenRefHost::CloseAllInside(WindowId host) {
    DropKeptViews(host);
    for (const CProjectTree::Entry& e : m_frame.Document()->NodeTree().Entries())
        for (CScreen* s : e.node->AllScreens())
            if (s->NoWalk() && s->HostView() == host) CloseInside(int32_t(s->Number()), host);
}

void CScreenRefHost::ShowInside(int32_t number, WindowId host, bool show) {
    CScreen* screen = HostedScreen(number, host);
    if (!screen) return;
    screen->SetShownInHost(show);
    if (CSvView* view = m_frame.FindView(screen->ViewId()))
        if (QWidget* window = view->parentWidget()) window->setVisible(show);
}

void CScreenRefHost::PlaceInside(int32_t number, WindowId host, const CRect& itemRect) {
    CScreen* screen = HostedScreen(number, host);
    CSvView* hostView = m_frame.FindView(host);
    CSvView* view = screen ? m_frame.FindView(screen->ViewId()) : nullptr;
    auto* window = view ? qobject_cast<CRefScreenWindow*>(view->parentWidget()) : nullptr;
    if (!window || !hostView) return;
    window->Place(ReferenceWindowRect(*hostView, itemRect));
}
