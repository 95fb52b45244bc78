// The screen view while emulation runs: clicks go to the dynamic forms
// under the mouse, a form may hold the mouse while it is dragged, a right
// click jumps to the screen's jump target, and the name of the form under
// the cursor shows as a tooltip next to it.

#include <QCursor>
#include <QTimer>
#include <cmath>

#include "items/objectctl.h"
#include "project/screen.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

// The forms take the first that answers a click as the one it is for.
constexpr uint32_t kLeftButton = 0x0001;

Qt::CursorShape CursorShapeOf(int cursorId) {
    switch (cursorId) {
        case kIdcSizeWE:
            return Qt::SizeHorCursor;
        case kIdcSizeNS:
            return Qt::SizeVerCursor;
        default:
            return Qt::ArrowCursor;
    }
}

// The name of the form under a screen point: the root's dynamic forms are
// asked in list order, the first that answers gives the text.
bool FormToolTip(CObjectCtl& root, WindowId view, QString& text, int x, int y) {
    for (const auto& form : root.DynamicChildren())
        if (form->GetToolTip(view, text, x, y, root.Geometry())) return true;
    return root.GetToolTip(view, text, x, y, nullptr);
}

}  // namespace

void CSvView::InitEmulationMouse() {
    m_formTip.Init();
    CreateFormTooltip();
    m_hideTimer = new QTimer(this);
    m_hideTimer->setInterval(CFormTooltip::kHideTimerMs);
    connect(m_hideTimer, &QTimer::timeout, this, &CSvView::OnHideTimer);
    m_hideTimer->start();
    m_formTip.SetHideTimerId(CFormTooltip::kHideTimerId);
}

void CSvView::CreateFormTooltip() {
    m_formTip.Create(viewport());
}

void CSvView::SetFormTooltips(bool on) {
    m_formTip.Activate(viewport(), on);
}

bool CSvView::TooltipSetting() const {
    if (m_edit.tooltipsOn) return m_edit.tooltipsOn();
    const auto* frame = qobject_cast<const CSvFrame*>(window());
    return frame && frame->TooltipsOn();
}

void CSvView::SetViewCursor(int cursorId) {
    viewport()->setCursor(CursorShapeOf(cursorId));
}

void CSvView::EmulLButtonDown(CPoint p) {
    CObjectCtl* root = Root();
    if (!root) return;
    // A press ends any drag still held (its release was lost).
    m_hover.Release();
    IItemContext& ctx = root->Context();
    CHoverForm* previous = ctx.HoverRecord();
    ctx.SetHoverRecord(&m_hover);
    root->OnLButtonDown(m_id, p.x, p.y, nullptr, kLeftButton);
    ctx.SetHoverRecord(previous);
    if (!m_hover.Form()) m_hover.ClearCursor();
}

void CSvView::EmulMouseMove(QPoint client) {
    if (CSkvItem* held = m_hover.Form()) {
        const CPoint p = SnappedScreenPoint(client);
        if (held->OnMouseDrag(p.x, p.y))
            SetViewCursor(m_hover.Cursor());
        else
            m_hover.Release();
        return;  // no tooltip while a form holds the mouse
    }
    OnTooltipMove(client);
}

void CSvView::EmulLButtonUp(QPoint client) {
    if (m_hover.Form()) {
        m_hover.Release();
        SetViewCursor(kIdcArrow);
    }
    CObjectCtl* root = Root();
    if (!root) return;
    // The release point is not snapped.
    const CPoint p = Mapping().ClientToScreen(client.x(), client.y());
    root->OnLButtonUp(m_id, p.x, p.y, nullptr, kLeftButton);
}

void CSvView::OnTooltipMove(QPoint client) {
    if (!TooltipSetting()) return;
    if (client == m_formTip.LastPoint()) return;
    CObjectCtl* root = Root();
    if (!root) return;
    const CPoint p = SnappedScreenPoint(client);
    QString text;
    if (FormToolTip(*root, m_id, text, p.x, p.y) && !text.isEmpty())
        m_formTip.ShowAt(viewport(), text, client.x(), client.y());
    else
        m_formTip.Hide(viewport());
    m_formTip.SetLastPoint(client);
}

void CSvView::OnHideTimer() {
    if (!Emulating() || !m_formTip.IsShown()) return;
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    const QSize client = viewport()->size();
    // The right and bottom edges themselves count as inside.
    if (at.x() < 0 || at.x() > client.width() || at.y() < 0 || at.y() > client.height())
        m_formTip.Hide(viewport());
}

QPoint CSvView::JumpPercent(int x, int y, int scrollX, int scrollY, CSize screen) {
    const auto percent = [](int at, int size) -> int16_t {
        if (size <= 0) return 0;
        return int16_t(std::trunc(double(at) * 100.0 / size));
    };
    return QPoint(percent(x + scrollX, screen.cx), percent(y + scrollY, screen.cy));
}

QWidget* CycleWindowFormFocus(QWidget* view, QWidget* child, bool shift) {
    if (!child || !child->parentWidget()) return nullptr;
    QList<QWidget*> siblings;
    for (QObject* o : child->parentWidget()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) siblings.push_back(w);
    const qsizetype at = siblings.indexOf(child);
    const auto pick = [&](qsizetype i) -> QWidget* {
        if (i < 0 || i >= siblings.size() || siblings[i] == view) return nullptr;
        return siblings[i];
    };
    QWidget* next = pick(at + 1);
    QWidget* previous = pick(at - 1);
    QWidget* target = shift ? (previous ? previous : next) : (next ? next : previous);
    if (target) target->setFocus(Qt::TabFocusReason);
    return target;
}
