#pragma once
// The table of the style bar's property blocks, and which of them show for
// a form type: a pure function of the type, the bar's choices, what the
// selected form is, and the kind of the screen it lies on. The bar places
// the answer's blocks one under another in the table's order.

#include <cstdint>
#include <optional>
#include <vector>

class CStyleChoices;

// The blocks in placement order, top to bottom.
enum class BlockId : uint8_t {
    PropertyGrid,
    Line,
    Pen,
    Orientation,
    Fill,
    Bevel,
    BlinkColor,
    TextFile,
    BitmapFile,
    Metafile,
    Text,
    MultiBar,
    Binding,
    Mask,
    Volume,
    ScaleRange,
    Actions,
    Menu,
    Dynamics,
    Trend,
    TrendCurves,
    BarFill,
    Alarms,
    Ranges,
    Threshold,
    ScreenRef,
    Object,
    RunningLine,
    Video,
    FreeForms,
    Tooltip,
};
constexpr int kBlockCount = int(BlockId::Tooltip) + 1;

// The block's bit in the shown-block mask (the two trend blocks share one).
uint32_t BlockBit(BlockId block);
const char* BlockName(BlockId block);

// Several forms are selected.
constexpr uint16_t kTypeSeveralForms = 0xFFFE;

// What the blocks need to know of the selected form.
struct BlockFormFacts {
    // The fill-style byte of a polyline or curve; 0xFF: not filled.
    uint8_t fillStyleByte = 0xFF;
    uint8_t alarmKind = 0;           // Color Alarms
    uint16_t graphicAlarmFlags = 0;  // Graphic Alarms
    uint8_t objectType = 0;          // Object: 0 for a screen root
    int objectArguments = 0;
    bool hasMedia = true;    // EMF-file reference
    bool textButton = true;  // Button with a caption
    uint8_t trendKind = 0;   // Trends: 0, 2, 3, 4
    bool activeX = false;    // Devices hosting a control
};

// Values the bar takes from the form into its choices and blocks.
enum LoadBits : uint32_t {
    kLoadPenColor = 0x1,   // pen colour := foreground
    kLoadFillColor = 0x2,  // fill colour := background
    kLoadPen = 0x4,        // line width and pen style
    kLoadFillStyle = 0x8,
    kLoadFont = 0x10,
    kLoadJustify = 0x20,
    kLoadText = 0x40,
    kLoadTooltip = 0x80,         // the tooltip block's text := the form's name
    kLoadPenBlockColor = 0x100,  // only the pen block's colour := foreground
};

struct BlockLayout {
    // False: the call ends with no blocks (unknown type, a control's own
    // pages, a metafile form without a file).
    bool shown = false;
    uint16_t type = 0;  // normalised
    uint32_t mask = 0;
    // The blocks to place, in order.
    std::vector<BlockId> place;
    bool converting = false;
    // The status prompt string to show; 0 clears it; nullopt leaves it.
    std::optional<uint32_t> prompt;
    uint32_t loads = 0;

    // Settings of the blocks.
    bool linePenStyleEnabled = true;
    bool fillShowsStyle = true;
    bool penHidesJustify = false;
    bool barFillShowsStyle = false;
    bool bindingShowsCheck = true;
    bool bindingHidden = false;  // the user-menu block takes its place
    bool textMultiLine = false;
    bool bevelFlag0 = false;  // the 3-D frame block's frame flag bit 0
    bool actionsAllowAllValueKinds = true;
    bool actionsAllowPress = false;
    bool conditionExtended = false;

    // The template each block is made from.
    uint16_t TemplateOf(BlockId block) const;
    uint16_t scaleRangeTemplate = 3024;
    uint16_t bindingTemplate = 1037;
    uint16_t trendTemplate = 3003;
    uint16_t rangesTemplate = 3058;
    uint16_t thresholdTemplate = 3014;
    uint16_t alarmsTemplate = 3006;
    uint16_t objectTemplate = 3019;
    uint16_t propsTemplate = 3164;

    bool Has(BlockId b) const { return (mask & BlockBit(b)) != 0; }
};

struct BlockQuery {
    uint16_t type = 0;
    // The selected form, when one is shown; loading happens only when the
    // bar is not applying.
    const BlockFormFacts* form = nullptr;
    bool applying = false;
    // The selected screen record's kind: 0 screen, 1 library object, 2 block.
    int screenKind = 0;
    // Whether the view has selected forms (the conversion prompts).
    bool viewHasSelection = false;
};

BlockLayout ShowBlocksForType(const BlockQuery& query, const CStyleChoices& choices);
