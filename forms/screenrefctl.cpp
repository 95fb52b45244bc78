/*
 * Ties the form's life in a view to the screen opened inside it. Owner changes, hiding, value
 * changes, logins and emulation start or stop all end in OpenScreen, which decides by the
 * containing screen, the operator's rights and the selected screen whether anything opens.
 * m_currentIndex is the list entry wanted and m_shown the screen number actually open, so the two
 * can differ. The service behind Refs() does the window work and may be absent, in which case
 * nothing opens. Drawing, the record and the list edits work on the same list of screen numbers.
 */
#include "forms/screenrefctl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "items/itempainter.h"
#include "items/itemregistry.h"
#include "items/objectctl.h"
#include "items/xmlout.h"
#include "platform/core/saturate.h"
#include "platform/gdi/cdc.h"

namespace {

const QString kScreenNotFound = QStringLiteral("Screen Not Found!");

// The screen font of the frame's name: the stock system font.
LOGFONT SystemFont() {
    LOGFONT font;
    font.lfHeight = 16;
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    font.SetFaceName(QStringLiteral("System"));
    return font;
}

}  // namespace

void RegisterScreenRefForm() {
    ItemRegistry::Register(CScreenRefCtl::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CScreenRefCtl>(ctx); });
}

CScreenRefCtl::CScreenRefCtl(IItemContext* ctx) : CCtl(ctx) {}

CScreenRefCtl::~CScreenRefCtl() = default;

// ----- screens -----

std::optional<RefScreenInfo> CScreenRefCtl::ScreenAt(int index) const {
    // The range is tested here because SetCurrentIndex and SetScreens accept anything; the sign
    // goes first, as a negative index would turn into a huge size_t. A lost entry gives nullopt
    // without asking the service.
    IScreenReferences* refs = Refs();
    if (!refs || index < 0 || size_t(index) >= m_screens.size()) return std::nullopt;
    if (m_screens[size_t(index)] == kLostScreen) return std::nullopt;
    return refs->FindScreen(OwnerWnd(), m_screens[size_t(index)]);
}

std::optional<RefScreenInfo> CScreenRefCtl::Containing() const {
    IScreenReferences* refs = Refs();
    if (!refs || !OwnerWnd()) return std::nullopt;
    return refs->ScreenInWindow(OwnerWnd());
}

// Refs() is used without a test because ScreenAt returns a screen only when the service exists.
std::optional<RefScreenInfo> CScreenRefCtl::GetCurrentScreen() const {
    std::optional<RefScreenInfo> screen = ScreenAt(m_currentIndex);
    if (screen && !Refs()->HasScreenRight(screen->access)) return std::nullopt;
    return screen;
}

// Entry 0 whatever m_currentIndex says, and without a rights check. A lost or unknown screen and
// an absent service give the same fallback text.
QString CScreenRefCtl::FirstScreenName() const {
    const std::optional<RefScreenInfo> first = ScreenAt(0);
    return first ? first->name : kScreenNotFound;
}

// Integers are read as signed, so 0xFFFFFFFF gives -1, which SetValue rejects. Floats lose their
// fraction: 2.9 gives 2 and -0.5 gives 0. The limit is 2^31, which an f32 holds exactly.
std::optional<int64_t> CScreenRefCtl::ValueIndex() const {
    if (IsIntValue()) return int64_t(int32_t(ShownValue()));
    const float value = std::bit_cast<float>(ShownValue());
    if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return std::nullopt;
    return int64_t(std::trunc(value));
}

// ----- size -----

CRect CScreenRefCtl::AdjustedToWindowFrame(const CRect& client, bool caption) {
    // Summed in 64 bits, since the edges of a stored rectangle may lie so far apart that their
    // difference overflows an int. SatClamp then limits the far edges. The frame's two sides are
    // both added at the far edge because left and top stay.
    const int64_t width = int64_t(client.right) - client.left + 2 * kRefWindowEdge;
    const int64_t height = int64_t(client.bottom) - client.top + 2 * kRefWindowEdge +
                           (caption ? kRefWindowCaption : 0);
    return CRect(client.left, client.top, SatClamp(client.left + width),
                 SatClamp(client.top + height));
}

// Adds the frame again on each call, so the rectangle must hold the bare screen size beforehand,
// as FitToScreenSize and BeginCreate arrange.
void CScreenRefCtl::AdjustToWindowFrame() {
    SetItemRect(AdjustedToWindowFrame(ItemRect(), HasCaption()));
    RecalcRects();
}

// Starts from the first screen's own size, not the present rectangle, so repeated calls give the
// same result. Without a first screen the rectangle stays as it is.
void CScreenRefCtl::FitToScreenSize() {
    if (!IsKeepSize() || m_screens.empty()) return;
    const std::optional<RefScreenInfo> first = ScreenAt(0);
    if (!first) return;
    const CRect r = ItemRect();
    SetItemRect(
        CRect(r.left, r.top, SatAdd(r.left, first->size.cx), SatAdd(r.top, first->size.cy)));
    AdjustToWindowFrame();
}

// Returns 1 when the single click has placed the form, -1 when its first screen cannot be found,
// and otherwise what the base class returns for an ordinary drag.
int CScreenRefCtl::BeginCreate(int x, int y, WindowId view) {
    int result = 0;
    if (IsKeepSize() && !m_screens.empty()) {
        SetEditStateSilently(kEditIdle);
        SetItemRect(CRect(x, y, x, y));
        // The first screen is looked up in the node of the view placed in.
        const WindowId owner = OwnerWnd();
        // ScreenAt looks screens up through OwnerWnd(), hence the temporary owner.
        SetOwner(view);
        const std::optional<RefScreenInfo> first = ScreenAt(0);
        // Put back before the result is tested, so that the -1 path leaves the former owner too.
        SetOwner(owner);
        if (!first) return -1;
        SetItemRect(CRect(x, y, SatAdd(x, first->size.cx), SatAdd(y, first->size.cy)));
        AdjustToWindowFrame();
        result = 1;
    } else {
        result = CCtl::BeginCreate(x, y, view);
    }
    return result;
}

// ----- showing the screens -----

bool CScreenRefCtl::OpenScreen(bool open) {
    // Both directions need a list and a containing screen that is not embedded itself. This stops
    // nesting after one level: with A showing B, a reference inside B opens nothing.
    IScreenReferences* refs = Refs();
    if (!refs || m_screens.empty()) return false;
    const std::optional<RefScreenInfo> containing = Containing();
    // Screens shown inside a reference show no references of their own.
    if (!containing || containing->embedded) return false;
    // Closing succeeds even when nothing was open, so a repeated close does no harm.
    if (!open) {
        if (m_shown) {
            refs->CloseInside(*m_shown, OwnerWnd());
            m_shown.reset();
        }
        return true;
    }
    const std::optional<RefScreenInfo> screen = ScreenAt(m_currentIndex);
    if (!screen || !refs->HasScreenRight(screen->access)) return false;
    // Never the screen itself, nor the one the node tree has selected.
    if (screen->number == containing->number) return false;
    // Without a selected screen nothing opens either.
    const std::optional<int32_t> selected = refs->SelectedScreen();
    if (!selected || *selected == screen->number) return false;
    // An embedded screen is not opened a second time. The call counts as a success only if this
    // form already shows it in this view; embedded anywhere else, it is refused.
    if (screen->embedded) return screen->hostView == OwnerWnd() && m_shown == screen->number;
    // The previous screen is left and forgotten before the new one is requested. If OpenInside
    // then fails, m_shown is empty and does not name a screen that is gone from here.
    if (m_shown) refs->LeaveInside(*m_shown, OwnerWnd());
    m_shown.reset();
    ScreenOpenRequest request;
    request.screen = screen->number;
    request.host = OwnerWnd();
    request.itemRect = ItemRect();
    request.caption = HasCaption();
    request.shown = IsVisible();
    if (!refs->OpenInside(request)) return false;
    m_shown = screen->number;
    return true;
}

// Returns 1 when a screen is shown in the view afterwards, otherwise 0. The old screen is closed
// before the base call because closing passes OwnerWnd(), which must still be the old view.
int CScreenRefCtl::SetOwnerWnd(WindowId view) {
    if (m_shown && view != OwnerWnd()) OpenScreen(false);
    CCtl::SetOwnerWnd(view);
    if (!view || !Context().IsEmulating()) return 0;
    const std::optional<RefScreenInfo> containing = Containing();
    if (!containing || containing->embedded) return 0;
    if (m_shown) return 1;
    // A hidden form opens its screen as well and then hides it, so that showing the form later
    // needs only ShowInside.
    const bool hidden = !IsVisible();
    if (!OpenScreen(true)) return 0;
    if (hidden) SetHidden(view, true);
    return 1;
}

// Closed before the base class detaches, as OpenScreen needs the owner window to find the
// containing screen.
void CScreenRefCtl::DetachWnd() {
    if (m_shown) OpenScreen(false);
    m_windowShown = false;
    CCtl::DetachWnd();
}

void CScreenRefCtl::SetHidden(WindowId view, bool hide) {
    CCtl::SetHidden(view, hide);
    IScreenReferences* refs = Refs();
    if (!refs || !Context().IsEmulating()) return;
    // An open screen is only shown or hidden and stays open. With none open, unhiding tries the
    // current entry, provided the operator may see it.
    if (m_shown) {
        refs->ShowInside(*m_shown, OwnerWnd(), !hide);
    } else if (!hide && GetCurrentScreen()) {
        m_windowShown = OpenScreen(true);
    }
}

// With the list {12, 15, -1} and entry 0 shown, the value 1.7 gives index 1 and switches to screen
// 15. The values 2 (lost) and 5 (past the end) leave screen 12 open.
void CScreenRefCtl::SetValue(uint32_t raw, uint16_t flags) {
    CCtl::SetValue(raw, flags);
    if (!IsUseChannelValue() || !Context().IsEmulating() || !IsVisible()) return;
    if (!(State() & kStateChanged)) return;
    const std::optional<int64_t> index = ValueIndex();
    // Another entry of the list, and one whose screen has not gone.
    if (!index || *index < 0 || *index >= int64_t(m_screens.size()) || *index == m_currentIndex)
        return;
    // Tested before the open screen is left, so a lost entry does not empty the form.
    if (m_screens[size_t(*index)] == kLostScreen) return;
    if (m_shown) {
        // Switched from, not closed: the host may show it again quickly.
        if (IScreenReferences* refs = Refs()) refs->LeaveInside(*m_shown, OwnerWnd());
        m_shown.reset();
    }
    // Set before opening, because OpenScreen takes its screen from this index. If opening is
    // refused, the index stays and a later unhide tries the same entry.
    m_currentIndex = int(*index);
    m_windowShown = OpenScreen(true);
}

// Looks the screen up by m_shown, not by the current index, which SetCurrentIndex may have moved
// since. A screen that no longer exists is closed as well.
void CScreenRefCtl::CloseIfNotAllowed() {
    IScreenReferences* refs = Refs();
    if (!refs || !m_shown) return;
    const std::optional<RefScreenInfo> shown = refs->FindScreen(OwnerWnd(), *m_shown);
    if (!shown || !refs->HasScreenRight(shown->access)) {
        OpenScreen(false);
        m_windowShown = false;
    }
}

// With recalculate the call is a start or a stop; without it, emulation is being applied again.
// SetOwnerWnd opens something only if the context already reports emulation, so that must be set
// before the start call.
void CScreenRefCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    if (recalculate && on) {
        m_windowShown = SetOwnerWnd(view) != 0;
        InvalidateRect(nullptr);
    } else if (recalculate) {
        if (m_shown) OpenScreen(false);
        m_windowShown = false;
        InvalidateRect(nullptr);
    } else if (on) {
        // Emulation applied again, for a new operator: what they may not
        // see goes; a screen they may see is shown when none is.
        CloseIfNotAllowed();
        if (!m_shown && view) m_windowShown = SetOwnerWnd(view) != 0;
    }
    CCtl::SetEmulation(on, view, recalculate);
}

// Only closes. Opening a screen that the new operator may see is left to SetEmulation without
// recalculate.
void CScreenRefCtl::OnLogin(uint32_t rights, const QString& operatorName) {
    CCtl::OnLogin(rights, operatorName);
    if (Context().IsEmulating()) CloseIfNotAllowed();
}

void CScreenRefCtl::CountBindings(int& count, int& apartCount) {
    CCtl::CountBindings(count, apartCount);
    IScreenReferences* refs = Refs();
    if (!refs) return;
    // Removes repeats within this list only: {5, 5, 7} counts screen 5 once. The guard test
    // further down ends cycles, where A shows B and B shows A, which would otherwise recurse
    // without end.
    std::set<int32_t> counted;
    for (int32_t number : m_screens) {
        if (number == kLostScreen || !counted.insert(number).second) continue;
        const std::optional<RefScreenInfo> screen = refs->FindScreen(OwnerWnd(), number);
        if (screen && screen->root && !ScreenCountGuard::IsCounting(screen->root))
            screen->root->CountBindings(count, apartCount);
    }
}

// ----- drawing -----

void CScreenRefCtl::Draw(CDC* dc, const CCtlGeometry*) {
    // A device context passed in wins; the painter's is the fallback, and without either nothing
    // is drawn.
    CItemPainter* painter = Context().Painter();
    if (!dc && painter) dc = painter->DC();
    if (!dc) return;
    if (Context().IsEmulating()) {
        // The screen shown inside follows the form when the view scrolls.
        if (m_shown && Refs()) {
            Refs()->PlaceInside(*m_shown, OwnerWnd(), ItemRect());
            return;
        }
        // A screen the user keeps open in its own view is not shown here:
        // the form says where it is instead of leaving an empty area.
        const std::optional<RefScreenInfo> screen = GetCurrentScreen();
        // A view without embedding means a window of its own. An embedded screen is already
        // visible in some reference and gets no notice.
        if (!screen || !screen->view || screen->embedded) return;
        QString text = Context().LoadString(kIdsShownInOwnWindow);
        if (text.isEmpty()) text = QStringLiteral("The screen is shown in its own window.");
        DrawFrame(*dc, text, true);
        return;
    }
    DrawFrame(*dc, m_screens.empty() ? QString() : FirstScreenName(), false);
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

void CScreenRefCtl::DrawFrame(CDC& dc, const QString& text, bool wrap) const {
    const CRect r = ItemRect();
    const CPen oldPen = dc.SelectPen(CPen{PS_SOLID, 2, kFrameColour});
    const CBrush oldBrush = dc.SelectBrush(CBrush::Null());
    dc.Rectangle(r.left, r.bottom, r.right, r.top);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    if (text.isEmpty()) return;
    // One saved state covers the font, colour, background mode and clipping set below; the
    // clipping would otherwise cut off whatever is drawn next.
    const int saved = dc.SaveDC();
    dc.SelectFont(SystemFont());
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    CRect box = r.Normalized();
    dc.IntersectClipRect(box);
    // Wrapped at spaces to the frame's width, line under line.
    QStringList lines{text};
    if (wrap) {
        lines.clear();
        // Words are joined while the line fits. A word wider than the room still gets a line of
        // its own, unbroken, and the clip rectangle cuts it.
        const int room = std::max(1, box.Width() - 8);
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = lines.isEmpty() ? word : lines.back() + u' ' + word;
            if (!lines.isEmpty() && dc.GetTextExtent(longer) <= room)
                lines.back() = longer;
            else
                lines.push_back(word);
        }
    }
    const int step = std::max(1, int(dc.GetTextMetrics().tmHeight));
    for (const QString& line : lines) {
        dc.DrawText(line, box, DT_CENTER | DT_NOCLIP);
        // Larger y lies higher, so bottom is the upper edge and lowering it moves the next line
        // down. Lines that no longer fit are dropped.
        box.bottom -= step;
        if (box.bottom <= box.top) break;
    }
    dc.RestoreDC(saved);
}

// ----- record -----

void CScreenRefCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    CRect rect = ItemRect();
    // Later code takes bottom as the upper edge, so a record with the two swapped is put right
    // here. Left and right stay as read.
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
    SetItemRect(rect);
    m_options = r.U32();
    if (!r.Format().AtLeast(kVersionCaptionStored)) m_options |= kCaption;
    const uint32_t count = r.CheckCount(r.U32(), 4, "screen");
    m_screens.resize(count);
    for (int32_t& number : m_screens) number = r.I32();
    // The index is not in the record, so a loaded form starts at its first entry.
    m_currentIndex = 0;
    RecalcRects();
}

void CScreenRefCtl::Save(BinaryWriter& w, ItemKind) const {
    // Writes the class's own kind whatever the caller passes. The fields after it must keep the
    // order in which Load reads them.
    CCtl::Save(w, kKind);
    w.U32(m_options);
    w.U32(uint32_t(m_screens.size()));
    for (int32_t number : m_screens) w.I32(number);
}

// Without the self test, copying a form to itself would reset its current entry. m_shown is not
// copied: the open screen belongs to the source, and the copy has opened nothing.
void CScreenRefCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CScreenRefCtl*>(&source)) {
        m_screens = other->m_screens;
        m_options = other->m_options;
    }
    m_currentIndex = 0;
}

std::unique_ptr<CSkvItem> CScreenRefCtl::Clone() const {
    auto copy = std::make_unique<CScreenRefCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CScreenRefCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    // 64-bit: the edges of a hostile record may lie anywhere.
    const CRect& r = ItemRect();
    // The output counts y downward from the page top. With pageHeight 800 and edges at 100 and
    // 300, Y is 500 and CY is 200.
    const int64_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int64_t low = std::min(r.top, r.bottom), high = std::max(r.top, r.bottom);
    out.Printf("<%s ", "ANCH");
    out.Printf("%s=\"%d\" ", "ID2", Id());
    if (!(State() & kStateShow)) out.Printf("%s=\"%d\" ", "SV", 0);
    out.Printf("%s=\"%lld\" %s=\"%lld\" ", "X", (long long)left, "Y",
               (long long)(pageHeight - high));
    out.Printf("%s=\"%lld\" %s=\"%lld\" ", "CX", (long long)(right - left), "CY",
               (long long)(high - low));
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" ", "CH", int(Channel()), "ATTR", int(Attribute()),
               "ID", ItemId());
    if (Mask() != kNoMask) out.Printf("%s=\"%x\" ", "MASK", unsigned(Mask()));
    // Printed as signed, so an option word with the top bit set comes out negative: 0x80000000 is
    // written as -2147483648.
    out.Printf("%s=\"%d\" ", "TYPE", int32_t(m_options));
    // Lost entries are written as -1 too, so the numbers in the attribute names keep matching the
    // list positions.
    for (size_t i = 0; i < m_screens.size(); ++i)
        out.Printf("%s%d=\"%d\" ", "IDSL", int(i + 1), m_screens[i]);
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "ANCH");
    else
        out.Raw("/>");
}

// ----- editing -----

void CScreenRefCtl::AssignNewId(IItemScreen& screen) {
    CCtl::AssignNewId(screen);
    IScreenReferences* refs = Refs();
    if (!refs) return;
    // The receiving screen is taken to be the selected one, and every occurrence of it goes. Later
    // entries move up: {3, 8, 3, 9} without 8 is {3, 3, 9}, so a channel value of 2 now picks
    // screen 9.
    if (const std::optional<int32_t> selected = refs->SelectedScreen())
        std::erase(m_screens, *selected);
}

void CScreenRefCtl::RemapScreens(std::span<const ScreenRenumber> table) {
    CCtl::RemapScreens(table);
    IScreenReferences* refs = Refs();
    // Each entry is matched against the old numbers once, so a table that swaps 1 and 2 works.
    // Lost entries keep their place, because channel values select by position. Without the
    // service an unmatched number is kept, as nothing can tell whether its screen still exists.
    for (int32_t& number : m_screens) {
        if (number == kLostScreen) continue;
        const auto pair = std::find_if(table.begin(), table.end(), [&](const ScreenRenumber& p) {
            return int64_t(p.oldNumber) == int64_t(number);
        });
        if (pair != table.end()) {
            number = int32_t(pair->newNumber);
            continue;
        }
        if (refs && !refs->FindScreen(OwnerWnd(), number)) number = kLostScreen;
    }
}
