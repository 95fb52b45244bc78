#pragma once
// The arithmetic of the Layout commands over plain rectangles: aligning
// forms to the anchor, giving them its size, centring the selection in the
// screen, spacing forms evenly and laying out the copies of a clone, and the
// bindings that the copies of one channel-bound form take one after another.
// No widget and no view: the screen view feeds the forms' rectangles in and
// fits the forms into what comes out.
//
// Rectangles are in screen coordinates (y up) as the forms store them, not
// normalised: a form drawn right to left has right < left. "Lower" and
// "upper" mean the smaller and the larger y. Halves are taken in floating
// point and truncated towards zero; results saturate at the int range.

#include <cstdint>
#include <optional>
#include <vector>

#include "items/channelbinding.h"
#include "platform/core/rect.h"
#include "suite/channelrecords.h"

class CCtl;

// The codes the frame hands the view with each Layout command.
enum AlignCode : int {
    kAlignLeft = 0,
    kAlignRight = 1,
    kAlignTop = 2,
    kAlignBottom = 3,
    kAlignHorzCenter = 4,
    kAlignVertCenter = 5,
    kCenterHorizontal = 6,
    kCenterVertical = 7,
    kSpaceAcross = 8,
    kSpaceDown = 9,
    kSameWidth = 10,
    kSameHeight = 11,
    kSameSize = 12,
};

// True for the codes AlignRect handles (0..5, 10..12).
bool IsAlignCode(int code);

// The Layout commands of the frame: which view operation each runs, with
// which code, and how many selected forms it needs.
struct LayoutCommand {
    enum class Op { Align, Center, SpaceEvenly, Clone };
    uint32_t id;
    Op op;
    int code;  // -1 for Clone
    int minSelected;
};
// The whole family in menu order.
const std::vector<LayoutCommand>& LayoutCommands();
// Null for an id outside the family.
const LayoutCommand* FindLayoutCommand(uint32_t id);
// Enabled outside emulation with an active view that has enough selected
// forms.
bool IsLayoutCommandEnabled(const LayoutCommand& command, bool activeView, bool emulation,
                            int selectedCount);

// Where a form's rectangle r goes when it is aligned to (or sized like) the
// anchor's rectangle; r itself for any other code. Each edge keeps the side
// of the form it was on: Left puts the smaller x on the anchor's left edge
// whichever way the form was drawn, Height keeps the lower edge.
CRect AlignRect(int code, const CRect& anchor, const CRect& r);

// The shift that centres the selection bounds in a screen of a size:
// horizontally for kCenterHorizontal, vertically for kCenterVertical;
// (0, 0) for other codes or when the bounds are centred already.
CPoint CenterShift(int code, CSize screen, const CRect& bounds);

// The rectangles of forms spaced evenly (kSpaceAcross along x, kSpaceDown
// along y), in the order given, which is the selection's and not the
// forms' order on the screen. The first form stays; each next one is moved
// along the axis so that it lies the common gap after the one before it.
// nullopt when the common gap comes out as 0 (nothing to do), for fewer
// than two forms and for other codes.
std::optional<std::vector<CRect>> SpaceEvenly(int code, const std::vector<CRect>& rects);

// One copy of a clone: which form of the selection, moved by how much.
struct ClonePlacement {
    size_t form = 0;
    int dx = 0;
    int dy = 0;
    friend bool operator==(const ClonePlacement&, const ClonePlacement&) = default;
};

struct CloneGrid {
    int columns = 2;
    int rows = 1;
    int horizontalSpace = 0;
    int verticalSpace = 0;
    // Rows go up the screen (y grows) instead of down.
    bool up = false;
};

// The copies of a clone of forms (their rectangles, in selection order)
// whose bounds are given, row by row, column by column, form by form; the
// cell of row 0, column 0 is the selection itself. A copy that would leave
// the screen to the right, below (going down) or above (going up) is left
// out. More than limit copies give nullopt (nothing is made). The walk
// ends at the first column, and the first row, wholly off the screen;
// cellsWalked, when given, is set to the number of cells it looked at.
std::optional<std::vector<ClonePlacement>> ClonePlacements(const std::vector<CRect>& rects,
                                                           const CRect& bounds, CSize screen,
                                                           const CloneGrid& grid, size_t limit,
                                                           uint64_t* cellsWalked = nullptr);

// The channel bindings the copies of one form take in turn: from the
// channels of the anchor's source object ("By channels") or from the
// attributes of its channel ("By attributes"), each walk starting after the
// anchor's own entry.
class CAutoBinder {
public:
    static constexpr int kNone = 0;
    static constexpr int kByChannels = 1;
    static constexpr int kByAttributes = 2;

    // The walk over the channels of the anchor's source; a null list (the
    // server gave none) stops the binding at the first copy.
    static CAutoBinder ByChannels(const ChannelBinding& anchor,
                                  std::optional<std::vector<ObjChannelRec>> channels);
    // The walk over the attributes of the anchor's channel; null when the
    // server gave none.
    static CAutoBinder ByAttributes(const ChannelBinding& anchor,
                                    std::optional<std::vector<AttributeRec>> attributes);

    // Binds the next copy. By channels: the anchor's source with the next
    // channel and its value flags, the copy keeping its attribute; once the
    // list is used up, the anchor's channel again. By attributes: the next
    // attribute, through the binding when the copy's commands follow it,
    // else the attribute byte alone. False (the copy unchanged) once the
    // binding has stopped.
    bool BindNext(CCtl& copy);
    bool Stopped() const { return m_stopped; }

private:
    CAutoBinder(int mode, const ChannelBinding& anchor) : m_mode(mode), m_anchor(anchor) {}

    int m_mode;
    ChannelBinding m_anchor;
    std::vector<ObjChannelRec> m_channels;
    std::vector<uint8_t> m_attributes;
    size_t m_next = 0;
    bool m_stopped = false;
};
