/*
 * Gives forms and dynamics their common behaviour: identifiers, rectangles, name and colours,
 * repainting, emulation, hit tests, copying, the binary record and the XML attributes. Name,
 * dynamics, geometry and relative position sit in an Extras block that is allocated at the first
 * write. The drawn and display rectangles are held as offsets from the item rectangle, so a change
 * of the item rectangle goes through SetItemRect, which keeps both in place. State changes set
 * flags that RepaintChanged turns into invalidated areas. Save and Load must keep the same order
 * of fields; dynamics are nested records.
 */
#include "items/skvitem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "items/formpool.h"
#include "items/isolatedread.h"
#include "items/itemregistry.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

namespace {
std::atomic<uint32_t> g_nextItemId{1};

// Identifiers are taken in blocks, so that a load of many forms does not
// pay a locked instruction for each; a thread alone numbers 1, 2, 3, ...
// One thread-local block with the record open on the thread, so that a
// form made or deleted looks up one thread-local variable.
struct IdBlock {
    // The numbers still free are next up to, but not including, end. Both start at 0, so the first
    // form made on a thread finds them equal and refills.
    uint32_t next = 0;
    uint32_t end = 0;
    // Not owned. While a Scope is open it points to that scope's record, and new forms get their
    // index in it instead of a number from the block.
    CSkvItem::IdRecord* record = nullptr;
    void Refill() {
        constexpr uint32_t kBlock = 1024;
        // Relaxed order is enough, as only the numbers must differ and no other data is handed
        // over with them. The first block is 1 to 1024, the next starts at 1025.
        next = g_nextItemId.fetch_add(kBlock, std::memory_order_relaxed);
        end = next + kBlock;
    }
};
thread_local IdBlock t_ids;

// The smallest record a dynamic can have: kind code and the common part
// without name or dynamics.
constexpr qint64 kMinDynamicRecordSize = 2 + 2 + 2 + 24;

// Dynamics do not carry dynamics of their own; a record that nests them
// deeper than this is refused before the stack suffers.
constexpr int kMaxDynamicsDepth = 8;
thread_local int t_dynamicsDepth = 0;

// Counts down in the destructor, so a read that throws halfway through nested dynamics still
// leaves the thread's depth correct.
struct DepthGuard {
    DepthGuard() { ++t_dynamicsDepth; }
    ~DepthGuard() { --t_dynamicsDepth; }
};

bool IsDynamicKind(ItemKind kind) {
    return kind == kKindMoving || kind == kKindScaling || kind == kKindRotating;
}

// A name cut to its limit, never between the halves of a surrogate pair.
QString CutName(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // With limit 5, a high half at index 4 and its low half at index 5, four units are kept.
    // text[limit] exists, because shorter texts have already returned.
    const bool splitsPair =
        limit > 0 && text[limit - 1].isHighSurrogate() && text[limit].isLowSurrogate();
    return text.left(splitsPair ? limit - 1 : limit);
}

// Whether (x, y) lies in the polygon filled with the winding rule, as a GDI
// polygon region decides it: the pixel's centre is tested, so right and
// bottom edges of an axis-aligned figure stay outside.
bool PolygonContains(const CPoint* p, int n, int x, int y) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    int winding = 0;
    for (int i = 0; i < n; ++i) {
        const CPoint& a = p[i];
        const CPoint& b = p[(i + 1) % n];
        // The sign tells on which side of the edge a to b the centre lies; doubles keep extreme
        // coordinates from overflowing. For a square from 0 to 10, x = 9 is tested at 9.5 and
        // leaves a winding of one turn, inside; x = 10 is tested at 10.5 and leaves 0, outside.
        const double side = (double(b.x) - a.x) * (py - a.y) - (px - a.x) * (double(b.y) - a.y);
        if (a.y <= py) {
            if (b.y > py && side > 0) ++winding;
        } else if (b.y <= py && side < 0) {
            --winding;
        }
    }
    return winding != 0;
}
}  // namespace

// Apart from the constructor, so that the common case saves no registers.
[[gnu::noinline]] int32_t CSkvItem::RecordForm(IdRecord& record, CSkvItem* form) {
    // The identifier is the form's index in the record and provisional: Number replaces it with a
    // final one.
    const auto id = int32_t(record.m_forms.size());
    record.m_forms.push_back(form);
    return id;
}

CSkvItem::CSkvItem(IItemContext* ctx) : m_ctx(ctx ? ctx : IItemContext::Default()) {
    IdBlock& ids = t_ids;
    if (IdRecord* record = ids.record) [[unlikely]] {
        m_id = RecordForm(*record, this);
    } else {
        if (ids.next == ids.end) [[unlikely]]
            ids.Refill();
        m_id = int32_t(ids.next++);
    }
}

CSkvItem::~CSkvItem() {
    // The identifier may be a final number that merely happens to fall within the record, so the
    // slot is cleared only when it holds this form. The slot itself stays, because removing it
    // would shift the indexes of later forms.
    if (IdRecord* record = t_ids.record) [[unlikely]]
        if (size_t(m_id) < record->m_forms.size() && record->m_forms[size_t(m_id)] == this)
            record->m_forms[size_t(m_id)] = nullptr;
}

// The record open before is remembered, so scopes can nest; they must close in reverse order on
// the same thread.
CSkvItem::IdRecord::Scope::Scope(IdRecord& record) : m_previous(t_ids.record) {
    t_ids.record = &record;
}

CSkvItem::IdRecord::Scope::~Scope() {
    t_ids.record = m_previous;
}

// Takes one number per slot from the calling thread's block, as runs, since a block may end in
// between. With 10 numbers left and 30 slots, the runs hold 10 and 20. Slots of deleted or skipped
// forms count too.
void CSkvItem::IdRecord::TakeIds() {
    m_runs.clear();
    auto left = uint32_t(m_forms.size());
    while (left > 0) {
        if (t_ids.next == t_ids.end) t_ids.Refill();
        const uint32_t n = std::min(left, t_ids.end - t_ids.next);
        m_runs.emplace_back(int32_t(t_ids.next), n);
        t_ids.next += n;
        left -= n;
    }
}

// Needs the runs from TakeIds; without them the forms would keep their provisional indexes and the
// record would be emptied. The slot index i runs on across the runs, and a null slot uses up its
// number.
void CSkvItem::IdRecord::Number() {
    size_t i = 0;
    for (const auto& [first, count] : m_runs)
        for (uint32_t k = 0; k < count; ++k, ++i)
            if (CSkvItem* form = m_forms[i]) form->m_id = first + int32_t(k);
    m_forms.clear();
    m_runs.clear();
}

// Uses up one identifier without a form, so that the forms after it are numbered as if one had
// been made here.
void CSkvItem::SkipId() {
    IdBlock& ids = t_ids;
    if (IdRecord* record = ids.record) {
        record->m_forms.push_back(nullptr);
        return;
    }
    if (ids.next == ids.end) ids.Refill();
    ++ids.next;
}

void* CSkvItem::operator new(std::size_t size) {
    return FormPool::Allocate(size);
}

void CSkvItem::operator delete(void* block) noexcept {
    FormPool::Deallocate(block);
}

// Constant-initialised, so it exists before any static constructor runs, whatever the order of the
// translation units.
constinit const CSkvItem::Extras CSkvItem::kNoExtras{};

CSkvItem::Extras::~Extras() = default;

// Made at the first request and then owned by the item, so later calls return the same object.
IItemCommands& CSkvItem::ActionFace() {
    Extras& extras = MutableExtras();
    if (!extras.commands) extras.commands = std::make_unique<CommandFace>(*this);
    return *extras.commands;
}

// For writers only, since it allocates. Paths that merely clear something test m_extras first, so
// a plain form stays without the block.
CSkvItem::Extras& CSkvItem::MutableExtras() {
    if (!m_extras) m_extras = std::make_unique<Extras>();
    return *m_extras;
}

// Stores a rectangle in one of three ways: as the origin, as four small offsets from the item
// rectangle, or whole in the extras. With an item rectangle of (100, 50, 200, 80), the rectangle
// (98, 50, 203, 80) becomes the offsets -2, 0, 3, 0. The differences are taken in 64 bits, as two
// extreme edges can lie further apart than an int holds.
void CSkvItem::StoreEdges(EdgeOffsets& edges, CRect Extras::*far, const CRect& rect) {
    const int64_t offsets[4] = {int64_t(rect.left) - m_rect.left, int64_t(rect.top) - m_rect.top,
                                int64_t(rect.right) - m_rect.right,
                                int64_t(rect.bottom) - m_rect.bottom};
    const bool near =
        std::all_of(std::begin(offsets), std::end(offsets), [](int64_t d) { return IsNear(d); });
    // Tested before nearness: an all-zero rectangle must stay at zero when the item moves, which
    // offsets would not show.
    if (rect == CRect(0, 0, 0, 0)) {
        edges = {kOrigin, 0, 0, 0};
    } else if (near) {
        edges = {EdgeOffset(offsets[0]), EdgeOffset(offsets[1]), EdgeOffset(offsets[2]),
                 EdgeOffset(offsets[3])};
    } else {
        MutableExtras().*far = rect;
        // The marker sits in the left offset alone; the other three keep their old values.
        edges.left = kFar;
    }
}

// Moves the item rectangle while the drawn and display rectangles keep their absolute place, since
// RepaintChanged still has to invalidate where the form was.
void CSkvItem::SetItemRect(const CRect& rect) {
    // Rectangles at the origin or kept whole do not move with it: a form
    // placed or read before it is drawn has nothing else to do.
    if (m_drawnEdges.left <= kOrigin && m_displayEdges.left <= kOrigin) {
        m_rect = rect;
        return;
    }
    // Usually both rectangles stay near: their offsets shift by the move.
    if (m_drawnEdges.left > kOrigin && m_displayEdges.left > kOrigin) {
        // Old minus new edge: when left goes from 100 to 110 the shift is -10, and an offset of -2
        // becomes -12, which still means 98.
        const int64_t shift[4] = {int64_t(m_rect.left) - rect.left, int64_t(m_rect.top) - rect.top,
                                  int64_t(m_rect.right) - rect.right,
                                  int64_t(m_rect.bottom) - rect.bottom};
        const int64_t offsets[8] = {
            m_drawnEdges.left + shift[0],    m_drawnEdges.top + shift[1],
            m_drawnEdges.right + shift[2],   m_drawnEdges.bottom + shift[3],
            m_displayEdges.left + shift[0],  m_displayEdges.top + shift[1],
            m_displayEdges.right + shift[2], m_displayEdges.bottom + shift[3]};
        bool near = true;
        for (const int64_t d : offsets) near &= IsNear(d);
        if (near) {
            m_rect = rect;
            m_drawnEdges = {EdgeOffset(offsets[0]), EdgeOffset(offsets[1]), EdgeOffset(offsets[2]),
                            EdgeOffset(offsets[3])};
            m_displayEdges = {EdgeOffset(offsets[4]), EdgeOffset(offsets[5]),
                              EdgeOffset(offsets[6]), EdgeOffset(offsets[7])};
            return;
        }
    }
    // One rectangle is near and the other is not, or an offset has grown too large. Both must be
    // read out before m_rect changes, because their offsets count from it, and are then stored
    // afresh.
    const CRect drawn = DrawnRect();
    const CRect display = DisplayRect();
    m_rect = rect;
    SetDrawnRect(drawn);
    SetDisplayRect(display);
}

// ----- bindings -----

void CSkvItem::SetBinding(const ChannelBinding&, bool) {}

void CSkvItem::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    for (auto& d : Dynamics()) d->MapChannelsToIndex(table);
}

void CSkvItem::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                  std::span<const ObjChannelRec> channelTable) {
    for (auto& d : Dynamics()) d->MapIndexToChannels(sourceId, objectTable, channelTable);
}

// The first dynamic that refuses ends the walk; bindings appended before it stay in out.
bool CSkvItem::CollectBindings(std::vector<ItemBindingRec>& out) {
    for (auto& d : Dynamics())
        if (!d->CollectBindings(out)) return false;
    return true;
}

// The dynamics take part in the ordinary pass alone, so a further pass over the same forms does
// not add them again.
void CSkvItem::CollectBindingGroups(std::vector<BindingGroup>& groups, int& count,
                                    bool ordinaryPass, std::vector<CCtl*>* textForms) {
    if (!ordinaryPass) return;
    for (auto& d : Dynamics()) d->CollectBindingGroups(groups, count, ordinaryPass, textForms);
}

void CSkvItem::SetValue(uint32_t, uint16_t) {}

void CSkvItem::CountBindings(int& count, int&) {
    count += int(Dynamics().size());
}

void CSkvItem::ResolveReferences(CSkvItem* root) {
    for (auto& d : Dynamics()) d->ResolveReferences(root);
}

// ----- rectangles and geometry -----

void CSkvItem::RecalcRects() {
    SetDrawnRect(m_rect);
    SetDisplayRect(m_rect);
}

// Making a geometry changes how the item is tested and repainted: hit tests and tool tips then go
// through the transformed corners, and SetHidden invalidates the display rectangle.
CCtlGeometry& CSkvItem::EnsureGeometry() {
    Extras& extras = MutableExtras();
    if (!extras.geometry) extras.geometry = std::make_unique<CCtlGeometry>();
    return *extras.geometry;
}

// Works in place. The geometry handed in is applied first and the own one to its result; swapping
// the two would generally give other points.
void CSkvItem::TransformCorners(CPoint* points, int count, const CCtlGeometry* transform) const {
    ApplyGeometry(points, points, count, transform);
    ApplyGeometry(points, points, count, Geometry());
}

// Moves two opposite corners only and does not order the result: after a rotation left may be
// greater than right, so callers normalise it where that matters.
void CSkvItem::TransformRect(RECT& rect, const CCtlGeometry* transform) const {
    CPoint p[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    TransformCorners(p, 2, transform);
    rect = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

// Keeps the edges as fractions of the parent, for ApplyRelativePos to turn back. In a parent from
// 100 to 300, an item from 150 to 250 gets 0.25 and 0.75. A parent without width or height has no
// fractions; the item then spans it whole, and mode decides which edge is 0 and which is 1.
void CSkvItem::StoreRelativePos(const CRect& parent, int mode) {
    const int64_t w = int64_t(parent.right) - parent.left;
    const int64_t h = int64_t(parent.bottom) - parent.top;
    RelativePos& rel = MutableExtras().relPos;
    if (w != 0) {
        rel.left = float(double(int64_t(m_rect.left) - parent.left) / double(w));
        rel.right = float(double(int64_t(m_rect.right) - parent.left) / double(w));
    } else if (mode == 1 || mode == 2 || mode == 5) {
        rel.left = 0.0f;
        rel.right = 1.0f;
    } else {
        rel.left = 1.0f;
        rel.right = 0.0f;
    }
    if (h != 0) {
        rel.top = float(double(int64_t(m_rect.top) - parent.top) / double(h));
        rel.bottom = float(double(int64_t(m_rect.bottom) - parent.top) / double(h));
    } else if (mode == 2 || mode == 3 || mode == 6) {
        rel.top = 1.0f;
        rel.bottom = 0.0f;
    } else {
        rel.top = 0.0f;
        rel.bottom = 1.0f;
    }
    for (auto& d : Dynamics()) d->StoreRelativePos(parent, mode);
}

// The reverse of StoreRelativePos: fractions 0.25 and 0.75 in a parent from 0 to 400 give 100 and
// 300. The additions saturate, so a parent near the end of the int range does not wrap round.
void CSkvItem::ApplyRelativePos(const CRect& parent) {
    const double w = double(int64_t(parent.right) - parent.left);
    const double h = double(int64_t(parent.bottom) - parent.top);
    const RelativePos& rel = RelativePosition();
    CRect rect;
    rect.left = SatAdd(parent.left, RoundToInt(w * rel.left));
    rect.right = SatAdd(parent.left, RoundToInt(w * rel.right));
    rect.top = SatAdd(parent.top, RoundToInt(h * rel.top));
    rect.bottom = SatAdd(parent.top, RoundToInt(h * rel.bottom));
    SetItemRect(rect);
    for (auto& d : Dynamics()) d->ApplyRelativePos(parent);
}

void CSkvItem::FitToRect(const CRect& parent) {
    ApplyRelativePos(parent);
    m_editState = kEditSelected;
    RecalcRects();
}

void CSkvItem::GetRect(RECT& out) const {
    out = m_rect;
}

// With dynamics, their extents alone count and the item's own rectangle does not. The search
// starts at 0, so the answer is then never negative.
CPoint CSkvItem::GetExtent() const {
    if (!HasDynamics())
        return {std::max(m_rect.left, m_rect.right), std::max(m_rect.top, m_rect.bottom)};
    CPoint extent{0, 0};
    for (const auto& d : Dynamics()) {
        const CPoint p = d->GetExtent();
        extent.x = std::max(extent.x, p.x);
        extent.y = std::max(extent.y, p.y);
    }
    return extent;
}

void CSkvItem::Offset(int dx, int dy) {
    CRect rect = m_rect;
    rect.OffsetRect(dx, dy);
    // Through SetItemRect, so the place last drawn stays known until it has been repainted.
    SetItemRect(rect);
}

bool CSkvItem::CanResize(bool) const {
    return true;
}

// ----- name and colours -----

void CSkvItem::SetName(const QString& text) {
    const QString name = CutName(text, kMaxNameLength);
    if (!name.isEmpty()) {
        MutableExtras().name = name;
        m_style |= kStyleHasName;
    } else if (HasName()) {
        m_extras->name.clear();
        m_style &= ~kStyleHasName;
    }
}

// Leaves text untouched when there is no name, so a caller can preset a default.
void CSkvItem::GetName(QString& text) const {
    if (HasName()) text = m_extras->name;
}

void CSkvItem::ClearName() {
    // Cleared without asking HasName, as the bit can be set while no text is held.
    m_style &= ~kStyleHasName;
    if (m_extras) m_extras->name.clear();
}

// Only the palette index is kept, so reading the colour back gives the nearest entry and not
// necessarily the one passed in.
void CSkvItem::SetColorRgb(bool foreground, COLORREF color, bool repaint) {
    SetColorIndex(foreground, m_ctx->NearestPaletteIndex(color), repaint);
}

void CSkvItem::SetColorIndex(bool foreground, uint16_t index, bool repaint) {
    (foreground ? m_foreground : m_background) = index;
    if (repaint) InvalidateRect(nullptr);
}

uint16_t CSkvItem::GetColorIndex(bool foreground) const {
    return foreground ? m_foreground : m_background;
}

// ----- windows and repainting -----

int CSkvItem::SetOwnerWnd(WindowId window) {
    m_owner = window;
    const CRect display = DisplayRect();
    // A display rectangle ending at 0, 0 is taken as not yet computed. Forms just loaded have one,
    // because Load sets the item rectangle alone.
    if (display.right == 0 && display.bottom == 0) RecalcRects();
    return 0;
}

void CSkvItem::DetachWnd() {
    m_owner = 0;
}

// A null rect stands for the item rectangle. A screen view repaints just that area, a local window
// is repainted whole, and a form without a living window falls back to the active view unless the
// frame is closing.
void CSkvItem::InvalidateRect(const CRect* rect) {
    const CRect r = rect ? *rect : m_rect;
    if (m_owner) {
        switch (m_ctx->WindowKindOf(m_owner)) {
            case WindowKind::ScreenView:
                m_ctx->InvalidateScreenRect(m_owner, r);
                return;
            case WindowKind::LocalWindow:
                m_ctx->InvalidateWindow(m_owner);
                return;
            case WindowKind::None:
                break;  // the window has gone: fall back to the active view
        }
    }
    if (m_ctx->IsFrameClosing()) return;
    if (const WindowId view = m_ctx->ActiveViewId()) m_ctx->InvalidateScreenRect(view, r);
}

// Invalidates both where the form was drawn and where it will be, so the old picture goes and the
// new one appears. Taking over makes the display rectangle the drawn one; without takeOver that
// flag stays set for a later call. A hidden form just loses its repaint flag.
void CSkvItem::RepaintChanged(bool takeOver) {
    if ((m_state & kStateRepaint) && IsVisible()) {
        if (GetKind() == kKindObject) m_lineWidth = 0;
        // The outline reaches beyond the rectangle: a line width of 3 gives 7 on each side. The
        // rectangles are normalised before they grow, as a reversed one would shrink instead.
        const int margin = m_lineWidth + 4;
        CRect r = DrawnRect().Normalized();
        r.InflateRect(margin, margin);
        InvalidateRect(&r);
        r = DisplayRect().Normalized();
        r.InflateRect(margin, margin);
        InvalidateRect(&r);
        if (takeOver && (m_state & kStateTakeDisplay)) {
            SetDrawnRect(DisplayRect());
            m_state &= ~kStateTakeDisplay;
        }
    }
    m_state &= ~kStateRepaint;
}

void CSkvItem::SetEditState(uint16_t state) {
    const uint16_t previous = m_editState;
    m_editState = state;
    if (previous != state) InvalidateRect(nullptr);
}

// ----- emulation -----

bool CSkvItem::IsVisible() const {
    return !(m_state & kStateHidden);
}

void CSkvItem::SetShowAtStart(bool show) {
    if (show)
        m_state |= kStateShow;
    else
        m_state &= ~kStateShow;
}

// The owner is noted even when the request is refused, which happens to hiding outside emulation.
// Hiding a form that is hidden already repaints nothing, whereas showing repaints even if the form
// was visible.
void CSkvItem::SetHidden(WindowId window, bool hide) {
    m_owner = window;
    if (hide && !m_ctx->IsEmulating()) return;
    const bool changed = hide != bool(m_state & kStateHidden);
    if (hide)
        m_state |= kStateHidden;
    else
        m_state &= ~kStateHidden;
    for (auto& d : Dynamics()) d->SetHidden(window, hide);
    if (hide && !changed) return;
    if (!Geometry()) {
        InvalidateRect(nullptr);
    } else {
        // With a geometry the form appears somewhere other than its item rectangle, so the display
        // rectangle is the one to repaint.
        CRect r = DisplayRect().Normalized();
        r.InflateRect(m_lineWidth, m_lineWidth);
        InvalidateRect(&r);
    }
}

// Switching off without a view just drops the flags. The first entry hides a form not marked to
// show at the start, a repeated entry hides a hidden one again in the new view, and leaving with a
// view shows and repaints it.
void CSkvItem::EnterEmulation(bool on, WindowId view) {
    if (!on && !view) {
        m_state &= ~(kStateHidden | kStateEmulation);
    } else if (on && !(m_state & kStateEmulation)) {
        // SetHidden asks the context whether emulation runs, so the context must have switched
        // before the forms are told.
        if (!(m_state & kStateShow)) SetHidden(view, true);
        m_state |= kStateEmulation;
    } else if (on) {
        if (m_state & kStateHidden) SetHidden(view, true);
    } else {
        SetHidden(view, false);
        m_state &= ~kStateEmulation;
    }
}

// The dynamics go first, then the item's own rectangles are reset and the repaint follows.
// RepaintChanged(false) leaves the take-over flag set, so the drawn rectangle is not replaced
// here.
void CSkvItem::SetEmulation(bool on, WindowId view, bool recalculate) {
    EnterEmulation(on, view);
    if (HasDynamics()) {
        for (auto& d : Dynamics()) d->SetEmulation(on, view, recalculate);
        if (on) {
            if (recalculate) RecalcRects();
            m_state |= kStateRepaint | kStateTakeDisplay;
            RepaintChanged(false);
        }
    }
    if (on && recalculate) m_state |= kStateChanged;
}

// ----- hit tests -----

CSkvItem* CSkvItem::IsPointInRect(int x, int y) {
    return m_rect.Normalized().PtInRect(CPoint(x, y)) ? this : nullptr;
}

CSkvItem* CSkvItem::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    if (precise && m_ctx->IsEmulating()) {
        if (!Geometry() && !transform) return IsPointInRect(x, y);
        // Four corners in order round the outline, so a rotated form is tested as the tilted
        // figure it shows. Two corners would give just an upright box.
        CPoint corners[4] = {{m_rect.left, m_rect.top},
                             {m_rect.left, m_rect.bottom},
                             {m_rect.right, m_rect.bottom},
                             {m_rect.right, m_rect.top}};
        TransformCorners(corners, 4, transform);
        return PolygonContains(corners, 4, x, y) ? this : nullptr;
    }
    // Editing: only the outline band hits.
    const int64_t tol = m_ctx->HitTolerance();
    const CRect r = m_rect.Normalized();
    const bool nearVertical = SatAbsDiff(x, m_rect.left) < tol || SatAbsDiff(x, m_rect.right) < tol;
    if (nearVertical && int64_t(r.top) - tol <= y && y <= int64_t(r.bottom) + tol) return this;
    const bool nearHorizontal =
        SatAbsDiff(y, m_rect.top) < tol || SatAbsDiff(y, m_rect.bottom) < tol;
    if (nearHorizontal && int64_t(r.left) - tol <= x && x <= int64_t(r.right) + tol) return this;
    return nullptr;
}

bool CSkvItem::HitTestPoint(int x, int y, const CCtlGeometry* transform) const {
    if (Geometry() || transform) {
        CPoint p[2] = {{m_rect.left, m_rect.top}, {m_rect.right, m_rect.bottom}};
        TransformCorners(p, 2, transform);
        return CRect(p[0].x, p[0].y, p[1].x, p[1].y).Normalized().PtInRect(CPoint(x, y));
    }
    // The edges themselves count as inside, and min and max serve rectangles drawn from right to
    // left or top to bottom.
    return std::min(m_rect.left, m_rect.right) <= x && x <= std::max(m_rect.left, m_rect.right) &&
           std::min(m_rect.top, m_rect.bottom) <= y && y <= std::max(m_rect.top, m_rect.bottom);
}

bool CSkvItem::GetToolTip(WindowId window, QString& text, int x, int y,
                          const CCtlGeometry* transform) {
    // The window must be the one that owns the form, and both style bit and text are needed. On a
    // miss text is left unchanged.
    if (window != m_owner || !(m_style & kStyleHasName) || !HasName() || !IsVisible()) return false;
    bool hit;
    if (Geometry() || transform) {
        CPoint p[2] = {{m_rect.left, m_rect.top}, {m_rect.right, m_rect.bottom}};
        TransformCorners(p, 2, transform);
        hit = CRect(p[0].x, p[0].y, p[1].x, p[1].y).Normalized().PtInRect(CPoint(x, y));
    } else {
        hit = m_rect.Normalized().PtInRect(CPoint(x, y));
    }
    if (hit) text = m_extras->name;
    return hit;
}

bool CSkvItem::OnLButtonDown(WindowId, int x, int y, const CCtlGeometry* transform, uint32_t) {
    return HitTestPoint(x, y, transform);
}

bool CSkvItem::OnLButtonUp(WindowId, int, int, const CCtlGeometry*, uint32_t) {
    return false;
}

bool CSkvItem::OnMouseDrag(int, int) {
    return false;
}

CPoint* CSkvItem::HitVertex(int, int) {
    return nullptr;
}

CPoint* CSkvItem::MoveVertex(int, int) {
    return nullptr;
}

// ----- drawing -----

void CSkvItem::Draw(CDC*, const CCtlGeometry*) {}

std::optional<QRegion> CSkvItem::CreateRegion(const CCtlGeometry*) {
    return std::nullopt;
}

void CSkvItem::DrawTrackingOutline(CDC*, const CCtlGeometry*) {}

void CSkvItem::ShowProperties(WindowId) {}

// While a form is being drawn out its figure inverts the pixels, so drawing it a second time wipes
// it. EndXorMode looks at the same edit state, which must therefore not change between the two
// calls.
void CSkvItem::BeginXorMode(CDC* dc) const {
    if (dc && m_editState == kEditCreating) dc->SetROP2(R2_NOT);
}

void CSkvItem::EndXorMode(CDC* dc) const {
    if (dc && m_editState == kEditCreating) dc->SetROP2(R2_COPYPEN);
}

void CSkvItem::DrawBoundsFrame(CDC* dc) {
    if (!dc) return;
    // The caller's pen and brush are put back at the end, since the stock objects selected below
    // replace them.
    const CPen pen = dc->GetPen();
    const CBrush brush = dc->GetBrush();
    dc->SelectStockObject(WHITE_PEN);
    dc->SelectStockObject(NULL_BRUSH);
    CRect r = m_rect.Normalized();
    r.InflateRect(1, 1);
    dc->Rectangle(r);
    dc->SelectBrush(brush);
    dc->SelectPen(pen);
}

void CSkvItem::DrawVertexHandle(CDC* dc, int x, int y) const {
    if (!dc || m_editState != kEditVertices) return;
    const CBrush previous = dc->SelectBrush(CBrush::Stock(GRAY_BRUSH));
    dc->Rectangle(SatSub(x, 3), SatSub(y, 3), SatAdd(x, 3), SatAdd(y, 3));
    dc->SelectBrush(previous);
}

void CSkvItem::DrawTracking(WindowId, int x, int y) {
    // The view draws the inverted figure or outline around this on its
    // own image; the form only follows the mouse.
    if (x == m_rect.right && y == m_rect.bottom) return;
    SetItemRect(CRect(m_rect.left, m_rect.top, x, y));
}

// ----- creation and copying -----

int CSkvItem::BeginCreate(int x, int y, WindowId) {
    m_editState = kEditCreating;
    SetItemRect(CRect(x, y, x, y));
    // 2 asks for a further point; SetEndPoint answers 1 once the form is complete.
    return 2;
}

int CSkvItem::SetEndPoint(int x, int y) {
    SetItemRect(CRect(m_rect.left, m_rect.top, x, y));
    m_editState = kEditIdle;
    RecalcRects();
    return 1;
}

void CSkvItem::AssignNewId(IItemScreen&) {}

void CSkvItem::SetDynamicTarget(CSkvItem*) {}

// Identifier, owner window, geometry and relative position are not copied; the target keeps its
// own. Copying onto itself must return early, or DeleteDynamics would destroy the dynamics about
// to be cloned.
void CSkvItem::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    m_style = source.m_style;
    m_lineStyle = source.m_lineStyle;
    m_lineWidth = source.m_lineWidth;
    m_foreground = source.m_foreground;
    m_background = source.m_background;
    SetItemRect(source.m_rect);
    if (source.HasName())
        MutableExtras().name = source.m_extras->name;
    else if (m_extras)
        m_extras->name.clear();
    m_state = source.m_state;
    // Vertex editing belongs to the source's points, so the copy is merely selected.
    m_editState = source.m_editState == kEditVertices ? kEditSelected : source.m_editState;
    DeleteDynamics();
    for (const auto& d : source.Dynamics()) {
        std::unique_ptr<CSkvItem> copy = d->Clone();
        // A clone must point to its new owner; the copied style already carries the bit for
        // dynamics.
        copy->SetDynamicTarget(this);
        MutableExtras().dynamics.push_back(std::move(copy));
    }
}

// The copy gets an identifier of its own from the constructor. A derived class needs its own
// version, as this one would make a plain CSkvItem.
std::unique_ptr<CSkvItem> CSkvItem::Clone() const {
    auto copy = std::make_unique<CSkvItem>(m_ctx);
    copy->CopyFrom(*this);
    return copy;
}

// ----- dynamics list -----

CSkvItem* CSkvItem::FindDynamic(ItemKind kind) const {
    for (const auto& d : Dynamics())
        if (d->GetKind() == kind) return d.get();
    return nullptr;
}

// Takes ownership and ignores null. The style bit is set here so that Save writes the list.
void CSkvItem::AddDynamic(std::unique_ptr<CSkvItem> dynamic) {
    if (!dynamic) return;
    dynamic->SetDynamicTarget(this);
    MutableExtras().dynamics.push_back(std::move(dynamic));
    m_style |= kStyleHasDynamics;
}

// Gives ownership back to the caller with the target cleared, so the dynamic no longer points to
// this item. Null means it was not in the list.
std::unique_ptr<CSkvItem> CSkvItem::RemoveDynamic(CSkvItem* dynamic) {
    if (!m_extras) return nullptr;
    auto& list = m_extras->dynamics;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [dynamic](const auto& d) { return d.get() == dynamic; });
    if (it == list.end()) return nullptr;
    std::unique_ptr<CSkvItem> out = std::move(*it);
    list.erase(it);
    out->SetDynamicTarget(nullptr);
    if (list.empty()) m_style &= ~kStyleHasDynamics;
    return out;
}

// Replaces each dynamic by a clone in the same place, which gives it a new identifier; pointers to
// the old ones become invalid.
void CSkvItem::RenewDynamics() {
    if (!m_extras) return;
    for (auto& d : m_extras->dynamics) {
        std::unique_ptr<CSkvItem> copy = d->Clone();
        copy->SetDynamicTarget(this);
        d = std::move(copy);
    }
}

// The style bit stays as it is. Save then writes a count of 0 under it, which LoadDynamics reads
// as no dynamics and answers by clearing the bit.
void CSkvItem::DeleteDynamics() {
    if (m_extras) m_extras->dynamics.clear();
}

// ----- binary record -----

uint16_t CSkvItem::StoredStyle() const {
    uint16_t style = m_style;
    // The bit tells the reader whether a string follows, so it must not be written without a text.
    if (!HasName()) style &= ~kStyleHasName;
    if (HasDynamics()) style |= kStyleHasDynamics;
    return style;
}

// Writes kind, a reserved zero, style, the dynamics with their count, 24 fixed bytes and last the
// name. Without dynamics and name that makes 6 + 24 = 30 bytes, the figure kMinDynamicRecordSize
// relies on.
void CSkvItem::Save(BinaryWriter& w, ItemKind kind) const {
    const uint16_t style = StoredStyle();
    char* p = w.Place(6);
    BinaryWriter::PutLE16(p, kind);
    BinaryWriter::PutLE16(p + 2, 0);
    BinaryWriter::PutLE16(p + 4, style);
    if (style & kStyleHasDynamics) {
        w.U32(uint32_t(Dynamics().size()));
        for (const auto& d : Dynamics()) d->Save(w, d->GetKind());
    }
    // The fixed fields in one piece.
    p = w.Place(24);
    // Flags that only matter while running are masked out here, and once more on loading.
    BinaryWriter::PutLE16(p, m_state & kStateStoredMask);
    p[2] = char(m_lineStyle);
    p[3] = char(m_lineWidth);
    BinaryWriter::PutLE16(p + 4, m_foreground);
    BinaryWriter::PutLE16(p + 6, m_background);
    BinaryWriter::PutLE32(p + 8, uint32_t(m_rect.left));
    BinaryWriter::PutLE32(p + 12, uint32_t(m_rect.right));
    BinaryWriter::PutLE32(p + 16, uint32_t(m_rect.top));
    BinaryWriter::PutLE32(p + 20, uint32_t(m_rect.bottom));
    if (style & kStyleHasName) WriteCountedString(w, Name(), false, true, kCountedTextAndNul);
}

// Starts behind the kind code, which the caller has already read: 28 of the 30 bytes that Save
// writes. Data left from an earlier load is dropped on both paths.
void CSkvItem::Load(BinaryReader& r) {
    // The fixed fields of a record without dynamics, held by the reader:
    // checked once (nearly every record); anything else field by field.
    constexpr qint64 kFixed = 28;
    const uint8_t* p = r.Peek(kFixed);
    if (!p || BinaryReader::LE16(p + 2) & kStyleHasDynamics) [[unlikely]] {
        LoadFields(r);
    } else {
        // Only now does the reader move on; LoadFields must still find it at the reserved word.
        r.Take(kFixed);
        m_style = BinaryReader::LE16(p + 2);
        if (m_extras) [[unlikely]]
            DeleteDynamics();
        m_state = BinaryReader::LE16(p + 4) & kStateStoredMask;
        m_lineStyle = p[6];
        m_lineWidth = p[7];
        m_foreground = BinaryReader::LE16(p + 8);
        m_background = BinaryReader::LE16(p + 10);
        // The record holds left, right, top, bottom but CRect takes left, top, right, bottom,
        // hence the offsets 12, 20, 16, 24.
        const CRect rect(int32_t(BinaryReader::LE32(p + 12)), int32_t(BinaryReader::LE32(p + 20)),
                         int32_t(BinaryReader::LE32(p + 16)), int32_t(BinaryReader::LE32(p + 24)));
        // A form just made has no drawn or display rectangle to carry along.
        if (m_drawnEdges.left <= kOrigin && m_displayEdges.left <= kOrigin) [[likely]]
            m_rect = rect;
        else
            SetItemRect(rect);
    }
    if (m_extras) [[unlikely]]
        m_extras->name.clear();
    if (m_style & kStyleHasName) [[unlikely]]
        LoadName(r);
    m_editState = kEditIdle;
}

// Reads in Save's order, with the dynamics between the style and the state. The old dynamics go
// first, because LoadDynamics appends.
void CSkvItem::LoadFields(BinaryReader& r) {
    r.U16();  // reserved
    m_style = r.U16();
    DeleteDynamics();
    if (m_style & kStyleHasDynamics) LoadDynamics(r);
    m_state = r.U16() & kStateStoredMask;
    m_lineStyle = r.U8();
    m_lineWidth = r.U8();
    m_foreground = r.U16();
    m_background = r.U16();
    CRect rect;
    rect.left = r.I32();
    rect.right = r.I32();
    rect.top = r.I32();
    rect.bottom = r.I32();
    SetItemRect(rect);
}

void CSkvItem::LoadDynamics(BinaryReader& r) {
    const uint32_t count = r.CheckCount(r.U32(), kMinDynamicRecordSize, "dynamics");
    if (count > 0) IsolatedRead::Decline();
    // The check comes before the guard counts up: eight levels of dynamics load, at depths 0 to 7,
    // and a ninth fails. An empty list passes at any depth.
    if (count > 0 && t_dynamicsDepth >= kMaxDynamicsDepth)
        r.Fail(QStringLiteral("dynamics nested too deeply"));
    DepthGuard depth;
    for (uint32_t i = 0; i < count; ++i) {
        // Noted before the kind is read, so that an error names the place of the kind code.
        const qint64 at = r.Pos();
        const ItemKind kind = r.U16();
        if (!IsDynamicKind(kind)) r.FailAt(at, QStringLiteral("unknown dynamic kind %1").arg(kind));
        std::unique_ptr<CSkvItem> dynamic = ItemRegistry::Create(kind, m_ctx);
        if (!dynamic) r.FailAt(at, QStringLiteral("dynamic kind %1 is not available").arg(kind));
        dynamic->SetDynamicTarget(this);
        dynamic->Load(r);
        // Joins the list only after its record has been read; if Load throws, the unfinished
        // dynamic is freed with its pointer.
        MutableExtras().dynamics.push_back(std::move(dynamic));
    }
    if (!HasDynamics()) m_style &= ~kStyleHasDynamics;
}

void CSkvItem::LoadName(BinaryReader& r) {
    QString name;
    ReadCountedString(r, name, 0, true, true);
    name = CutName(name, kMaxNameLength);
    // A stored empty name is no name.
    if (name.isEmpty())
        m_style &= ~kStyleHasName;
    else
        MutableExtras().name = std::move(name);
}

// ----- XML -----

void CSkvItem::WriteXml(XmlOut& out, int pageHeight, bool normalise) const {
    // 64-bit, so that extreme edges of a hostile record cannot overflow.
    const int64_t l = m_rect.left, r = m_rect.right, t = m_rect.top, b = m_rect.bottom;
    // Y is turned over against the page height. On a page of 600, an item with top 450 and bottom
    // 500 gives y 150 and height -50 as it stands, and y 100 and height 50 normalised.
    int64_t x = l, y = pageHeight - t, cx = r - l, cy = t - b;
    if (normalise) {
        x = std::min(l, r);
        y = pageHeight - std::max(t, b);
        cx = std::llabs(r - l);
        cy = std::llabs(t - b);
    }
    WriteXmlCommon(out, m_id, x, y, cx, cy, out.PaletteRgb(GetColorIndex(false)),
                   out.PaletteRgb(GetColorIndex(true)));
}

void CSkvItem::WriteXmlCommon(XmlOut& out, int32_t id, long long x, long long y, long long cx,
                              long long cy, COLORREF background, COLORREF foreground) {
    // Written in place: the export writes these some hundred thousand times.
    // 51 bytes of names and quotes, five numbers of at most 20 bytes and two
    // colours of at most 8.
    char* w = out.Begin(192);
    // At most 51 + 100 + 16 = 167 of the 192 bytes asked for are used. A further attribute has to
    // fit into the remaining 25 or the request must grow.
    w = XmlOut::Put(w, "ID2=\"");
    w = XmlOut::PutDecimal(w, id);
    w = XmlOut::Put(w, "\" X=\"");
    w = XmlOut::PutDecimal(w, x);
    w = XmlOut::Put(w, "\" Y=\"");
    w = XmlOut::PutDecimal(w, y);
    w = XmlOut::Put(w, "\" CX=\"");
    w = XmlOut::PutDecimal(w, cx);
    w = XmlOut::Put(w, "\" CY=\"");
    w = XmlOut::PutDecimal(w, cy);
    w = XmlOut::Put(w, "\" BKC=\"#");
    w = XmlOut::PutHex(w, unsigned(background));
    w = XmlOut::Put(w, "\" FGC=\"#");
    w = XmlOut::PutHex(w, unsigned(foreground));
    w = XmlOut::Put(w, "\" ");
    out.End(w);
}

// Closes the caller's start tag only when there is something to put inside. On false the tag is
// still open and the caller ends it with "/>".
bool CSkvItem::WriteXmlChildren(XmlOut& out, int pageHeight) const {
    if (!HasDynamics()) return false;
    out.Literal("> ");
    return WriteXmlDynamics(out, pageHeight);
}

bool CSkvItem::WriteXmlDynamics(XmlOut& out, int pageHeight) const {
    if (!HasDynamics()) return false;
    // The dynamics share one TRSF tag: each writes its part into the open tag, which is closed
    // after the last.
    out.Literal("<TRSF ");
    for (const auto& d : Dynamics()) d->WriteXml(out, pageHeight, true);
    out.Raw("/> ");
    return true;
}
