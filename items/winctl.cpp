/*
 * Keeps a form and the child window that shows it in step: opening, moving, hiding, printing and
 * destroying the window, and storing its text and font. The window service may be absent and the
 * window may already be gone, so apart from creation and the destructor, calls on the window are
 * made only once HasLiveWindow has answered true. Placement runs from the item rectangle through
 * WindowRectOf, which needs an owner window, so the owner has to be set before a rectangle is
 * asked for. Subclasses build on OpenChildWindow, which decides between moving the present window,
 * waiting and making a new one.
 */
#include "items/winctl.h"

#include "items/itempainter.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

CWinCtl::CWinCtl(IItemContext* ctx) : CCtl(ctx) {
    SetColorIndex(true, 15, false);
    if (const std::optional<LOGFONT> font = Context().CurrentWindowFont()) m_windowFont = *font;
}

CWinCtl::~CWinCtl() {
    if (m_childWindow)
        if (IChildWindows* windows = Windows()) windows->DestroyChildWindow(m_childWindow);
}

// The copy starts without a child window: CopyFrom takes the text and font but not m_childWindow,
// so two forms never hold, and later destroy, the same window.
std::unique_ptr<CSkvItem> CWinCtl::Clone() const {
    auto copy = std::make_unique<CWinCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// A non-zero handle alone proves nothing, as the window may have been destroyed elsewhere. True
// also means that Windows() is not null, which is why callers use it without a test of their own.
bool CWinCtl::HasLiveWindow() const {
    if (!m_childWindow) return false;
    const IChildWindows* windows = Windows();
    return windows && windows->ChildWindowExists(m_childWindow);
}

std::optional<CRect> CWinCtl::WindowRectOf(const CRect& itemRect) const {
    const IChildWindows* windows = Windows();
    if (!windows || !OwnerWnd()) return std::nullopt;
    return windows->OwnerClientRect(OwnerWnd(), itemRect);
}

std::optional<CRect> CWinCtl::WindowRect() const {
    return WindowRectOf(ItemRect());
}

// ----- the window -----

bool CWinCtl::MoveWindowIn(WindowId view) {
    // The answer tells whether the window is in this view, not whether it moved: without a
    // rectangle it stays put and the result is still true. Only the corner is passed on; FitToRect
    // is the place that also sizes the window.
    if (!HasLiveWindow() || view != OwnerWnd()) return false;
    if (const std::optional<CRect> r = WindowRect())
        Windows()->MoveChildWindow(m_childWindow, r->TopLeft());
    return true;
}

int CWinCtl::SetOwnerWnd(WindowId window) {
    CCtl::SetOwnerWnd(window);
    return 0;
}

int CWinCtl::OpenChildWindow(WindowId view, const ChildWindowStyle& style, bool& made) {
    made = false;
    if (!view) return 0;
    IChildWindows* windows = Windows();
    // Has to come before the owner changes, because MoveWindowIn compares view with the old owner.
    // Afterwards a window left in another view would pass for one in this view.
    if (MoveWindowIn(view)) return 2;
    // A window left in another view goes; the form is shown in one at a time.
    if (HasLiveWindow()) CWinCtl::DetachWnd();
    // The class name keeps the call from being virtual: a subclass's SetOwnerWnd calls this
    // function and would be entered again. The owner must be in place before WindowRect below,
    // which gives nothing without one.
    CWinCtl::SetOwnerWnd(view);
    // The window is made once the form has been drawn out.
    if (EditState() == kEditCreating) return 1;
    if (!windows) return 0;
    const std::optional<CRect> rect = WindowRect();
    if (!rect) return 0;
    m_childWindow = windows->CreateChildWindow(view, *this, style, *rect);
    made = m_childWindow != 0;
    return made ? 1 : 0;
}

void CWinCtl::DetachWnd() {
    if (HasLiveWindow()) {
        IChildWindows* windows = Windows();
        windows->SetChildWindowFont(m_childWindow, nullptr);
        windows->DestroyChildWindow(m_childWindow);
    }
    // Cleared even when the window had already gone, so that no stale handle stays behind.
    m_childWindow = 0;
    CCtl::DetachWnd();
}

// A form without window text leaves the window's text as it is; an empty text is still sent and
// blanks it.
void CWinCtl::ApplyWindowText() {
    if (m_windowText && HasLiveWindow())
        Windows()->SetChildWindowText(m_childWindow, *m_windowText);
}

void CWinCtl::ApplyWindowFont() {
    if (HasLiveWindow()) Windows()->SetChildWindowFont(m_childWindow, &m_windowFont);
}

void CWinCtl::CopyCaption(const CWinCtl* other) {
    m_windowText.reset();
    if (other && other->m_windowText) m_windowText = other->m_windowText;
}

void CWinCtl::SetHidden(WindowId, bool hide) {
    // Forms without a window class ignore the call altogether. For the others the state bit
    // changes even while no window exists.
    if (!m_hasWindowObject) return;
    SetState(hide ? State() | kStateHidden : State() & ~kStateHidden);
    if (HasLiveWindow()) Windows()->ShowChildWindow(m_childWindow, !hide);
}

CSkvItem* CWinCtl::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    if (Context().IsEmulating()) return nullptr;
    if (CSkvItem* hit = CSkvItem::HitTest(x, y, precise, transform)) return hit;
    // The window covers the whole form, and the clicks on it that the view
    // is handed select the form: inside counts as well as the outline.
    return HitTestPoint(x, y, transform) ? this : nullptr;
}

bool CWinCtl::GetToolTip(WindowId, QString&, int, int, const CCtlGeometry*) {
    return false;
}

bool CWinCtl::ChildWindowToolTip(QString& text) const {
    if (!(Style() & kStyleHasName) || !HasName() || !IsVisible() || !HasLiveWindow()) return false;
    text = Name();
    return true;
}

void CWinCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CCtl::SetEmulation(on, view, recalculate);
    if (!HasLiveWindow()) return;
    // Emulation stopped without a view leaves no form hidden: nor its window.
    if (!on && !(State() & kStateHidden)) Windows()->ShowChildWindow(m_childWindow, true);
    // Moved before it is shown, so that the window does not turn up at its former place first.
    if (!view || !IsVisible()) return;
    IChildWindows* windows = Windows();
    if (const std::optional<CRect> r = WindowRect()) {
        windows->MoveChildWindow(m_childWindow, r->TopLeft());
        windows->ShowChildWindow(m_childWindow, true);
        windows->InvalidateChildWindow(m_childWindow);
    }
}

void CWinCtl::FitToRect(const CRect& parent) {
    // The base takes the new rectangle first, since WindowRect reads it back through ItemRect.
    CCtl::FitToRect(parent);
    if (HasLiveWindow())
        if (const std::optional<CRect> r = WindowRect())
            Windows()->PlaceChildWindow(m_childWindow, *r);
    SetEditState(kEditSelected);
}

// Turns the answer of the virtual SetOwnerWnd into the view's terms: 0, no window, becomes -1,
// while 1 (made) and 2 (moved) both become 1. The view is read before the base call, so the window
// is asked for in the view the drawing began in.
int CWinCtl::SetEndPoint(int x, int y) {
    const WindowId view = OwnerWnd();
    CCtl::SetEndPoint(x, y);
    // The view draws the inverted outline of a form being drawn out itself.
    return SetOwnerWnd(view) == 0 ? -1 : 1;
}

// ----- drawing -----

void CWinCtl::PrintChildWindow(CDC* dc) {
    if (!dc || !HasLiveWindow()) return;
    const QImage image = Windows()->GrabChildWindow(m_childWindow);
    if (image.isNull()) return;
    // The form's rectangle in screen coordinates, which dc maps; the image
    // stays upright whichever way dc's y axis points.
    const CRect r = ItemRect().Normalized();
    // The larger y goes in as the top edge: a form from y 10 to 50 is passed with top 50 and
    // bottom 10.
    dc->DrawImage(CRect(r.left, r.bottom, r.right, r.top), image);
}

void CWinCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    CItemPainter* painter = Context().Painter();
    if (!dc && painter) dc = painter->DC();
    if (!dc) return;
    // A form without a live window has no image to print and goes on through the ordinary path.
    if (dc->IsPrinting() && HasLiveWindow()) {
        PrintChildWindow(dc);
        return;
    }
    // A full repaint of the view only shows what is there; the window
    // follows the form on the next partial pass.
    const bool fullRepaint = painter && painter->DrawingMode() == kDrawingModeFullRepaint;
    // Worked out here because the repaint bit is cleared further down, after the window has been
    // moved.
    const bool reposition = !fullRepaint && (State() & kStateRepaint);
    CRect shown = ItemRect();
    // The form's own geometry applies first, then the caller's; either may be null. The item
    // rectangle itself stays unchanged: the result goes only into the display and drawn rectangles
    // and into shown, which places the window.
    if (Geometry() || transform) {
        CPoint corners[2] = {{shown.left, shown.top}, {shown.right, shown.bottom}};
        const CCtlGeometry* chain[2] = {Geometry(), transform};
        RECT bounds = DisplayRect();
        TransformPoints(corners, corners, 2, chain, 2, &bounds);
        SetDisplayRect(bounds);
        SetDrawnRect(bounds);
        shown = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    if (reposition && OwnerWnd() && HasLiveWindow()) {
        IChildWindows* windows = Windows();
        if (windows->IsChildWindowVisible(m_childWindow))
            if (const std::optional<CRect> r = WindowRectOf(shown))
                windows->MoveChildWindow(m_childWindow, r->TopLeft());
    }
    SetState(State() & ~kStateRepaint);
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

// ----- copying -----

void CWinCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CWinCtl*>(&source);
    if (!other) return;
    m_windowFont = other->m_windowFont;
    // A source without window text leaves the present text alone, whereas CopyCaption clears it.
    if (other->m_windowText) m_windowText = other->m_windowText;
}

// ----- binary record -----

void CWinCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CCtl::Save(w, kind);
    // The count includes the NUL, so an empty text is stored with length 1 and stays distinct from
    // no text, length 0; "ABC" is stored with length 4.
    if (m_windowText)
        WriteCountedString(w, *m_windowText, true, false);
    else
        w.U32(0);
    WriteLogFont(w, m_windowFont);
}

void CWinCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    // Remembered so that a failure is reported at the length field and not behind it. The length
    // is checked before it is narrowed to int and used for reading.
    const qint64 at = r.Pos();
    const uint32_t length = r.U32();
    // Every stored character takes a byte at least.
    if (length > uint64_t(r.Remaining()))
        r.FailAt(at, QStringLiteral("window text of %1 characters runs past the end of the "
                                    "record (%2 bytes left)")
                         .arg(length)
                         .arg(r.Remaining()));
    if (length > 0)
        m_windowText = ReadFixedString(r, int(length));
    else
        m_windowText.reset();
    m_windowFont = ReadLogFont(r);
}

// ----- XML -----

void CWinCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    // The caller's flag is ignored and true passed instead, so the rectangle is written normalised
    // in every case.
    CCtl::WriteXml(out, pageHeight, true);
    // An empty text still gives an empty NAME attribute; only a form without text leaves it out.
    if (m_windowText) out.Printf("%s=\"%s\" ", "NAME", XmlEscape(*m_windowText).constData());
    WriteXmlFont(out, m_windowFont);
}
