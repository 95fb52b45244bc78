// The screen view's scrolling requests and the handling of messages before
// the view's own handlers: jumps by right click in emulation.

#include <QScrollBar>

#include "project/screen.h"
#include "shell/svview.h"

int ScrollToPercent(int percent, int screenSize, int clientSize) {
    int x = int(double(percent) * 0.01 * screenSize - clientSize / 2);
    if (screenSize < clientSize + x) x = screenSize - clientSize;
    return std::max(0, x);
}

void CSvView::RequestScroll(int percentX, int percentY) {
    m_pendingScroll = CPoint(percentX, percentY);
    ApplyPendingScroll();
}

void CSvView::ApplyPendingScroll() {
    const QSize client = viewport()->size();
    if (!m_pendingScroll || !m_screen || client.isEmpty()) return;
    const CSize size = ScreenSize();
    UpdateScrollBars();
    horizontalScrollBar()->setValue(ScrollToPercent(m_pendingScroll->x, size.cx, client.width()));
    verticalScrollBar()->setValue(ScrollToPercent(m_pendingScroll->y, size.cy, client.height()));
    m_pendingScroll.reset();
}

void CSvView::RightClickJump(QPoint client) {
    if (!m_screen || !m_edit.jumpToScreen) return;
    const int32_t target = m_screen->GetJumpTarget();
    if (target < 0) return;
    const CSize size = ScreenSize();
    if (size.cx <= 0 || size.cy <= 0) return;
    const ScreenMapping map = Mapping();
    // Percent of the screen, from the left and from the top, as 16 bits.
    const auto percent = [](int at, int scroll, int extent) {
        return int(int16_t(int((at + scroll) * 100.0 / extent)));
    };
    m_edit.jumpToScreen(uint32_t(target), CPoint(percent(client.x(), map.scrollX, size.cx),
                                                 percent(client.y(), map.scrollY, size.cy)));
}
