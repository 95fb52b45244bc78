#pragma once
// The form tools of the two form toolbars as data: which buttons each bar
// has, the bitmaps of their variants, the variants offered in the picker,
// and the rules of tool commands (static or dynamic, enabled, cursor). A
// tool's command id is the kind code of the form it makes.

#include <Qt>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/commands.h"

constexpr CommandId kToolSelectItem = 138;
constexpr CommandId kCmdStyleApply = 1043;
// The frame's current tool while the selection tool is chosen.
constexpr int kNoTool = -1;

constexpr CommandId kToolLine = 130;
constexpr CommandId kToolStaticText = 132;
constexpr CommandId kToolPolylines = 142;
constexpr CommandId kToolCurves = 143;
constexpr CommandId kToolEllipse = 144;
constexpr CommandId kToolRectangle = 157;
constexpr CommandId kToolVolume = 160;
constexpr CommandId kToolLinkedFile = 163;
constexpr CommandId kToolDoubleLine = 170;
constexpr CommandId kToolDynamicText = 200;
constexpr CommandId kToolBarForms = 201;
constexpr CommandId kToolDevices = 242;
constexpr CommandId kToolGraphicAlarms = 208;
constexpr CommandId kToolButton = 203;
constexpr CommandId kToolTrends = 202;
constexpr CommandId kToolColorAlarms = 206;
constexpr CommandId kToolObject = 210;
constexpr CommandId kToolRunningLine = 211;
constexpr CommandId kToolPlayAvi = 212;
constexpr CommandId kToolScreensReference = 213;
constexpr CommandId kToolFreeForms = 237;
constexpr CommandId kToolActiveX = 240;
// "Can't create component instance!"
constexpr uint32_t kIdsCannotCreateComponent = 1124;

// Variants the creation code tells apart.
constexpr uint16_t kVariantRectangle = 3039;
constexpr uint16_t kVariantFrameBevel = 3040;
constexpr uint16_t kVariantFrameGroove = 3041;
constexpr uint16_t kVariantPolyline = 523;
constexpr uint16_t kVariantPolygon = 524;
constexpr uint16_t kVariantPipe = 525;
constexpr uint16_t kVariantDoubleLine = 526;
constexpr uint16_t kVariantCurve = 527;
constexpr uint16_t kVariantClosedCurve = 528;
constexpr uint16_t kVariantEllipse = 529;
constexpr uint16_t kVariantFirstVolume = 3028;
constexpr uint16_t kVariantFreeFormJump = 539;
constexpr uint16_t kVariantUserMenu = 540;
constexpr uint16_t kVariantOpenClose = 537;
constexpr uint16_t kVariantRectangleBar = 701;
constexpr uint16_t kVariantMultilevelBar = 703;
constexpr uint16_t kVariantSlider = 139;
constexpr uint16_t kVariantAnalogueTrend = 541;
constexpr uint16_t kVariantDiscreteTrend = 542;
constexpr uint16_t kVariantPointerDevice = 140;
constexpr uint16_t kVariantUniversalTrend = 543;
constexpr uint16_t kVariantProfileTrend = 544;

// One button of a form toolbar.
struct ToolButtonDef {
    CommandId tool;
    // Bitmaps of the button's pictures, the first one shown at the start.
    std::vector<uint16_t> bitmaps;
    // Variants offered in the picker, row by row; empty for none.
    std::vector<uint16_t> variants;
    int rows = 1;
};

// The buttons in toolbar order.
std::span<const ToolButtonDef> StaticFormsBar();
std::span<const ToolButtonDef> DynamicFormsBar();
// The button of a tool on either bar; null for another id.
const ToolButtonDef* FindToolButton(CommandId tool);
// The variant a tool starts with: its first bitmap (0 for an unknown tool).
uint16_t FirstVariant(CommandId tool);

// Tools handled as static, and the dynamic range.
std::span<const CommandId> StaticToolIds();
bool IsStaticTool(CommandId id);
bool IsDynamicTool(CommandId id);
inline bool IsFormTool(CommandId id) {
    return IsStaticTool(id) || IsDynamicTool(id);
}

// The variants the picker offers for a tool: none for a tool without
// variants; Free Forms leaves out the jump and user-menu forms on a
// library object or block.
std::vector<uint16_t> PickerVariants(CommandId tool, bool libraryScreen);
// The picker of the dynamic bar shows the variants' names as tooltips.
inline bool PickerWantsTooltips(CommandId tool) {
    return IsDynamicTool(tool);
}

// Whether the editor can make the form of a tool yet: drawn out with the
// mouse, converted from a figure the user clicks (Color Alarms, Running
// Line, the Free Shaped Bar) or made in the tool's block (Free Forms, the
// node's user menu). A tool that cannot stays disabled rather than making
// a wrong form.
bool ToolMakesForm(CommandId tool);

// What the enabling of tool commands looks at.
struct ToolEnableState {
    bool viewOpen = false;        // a screen view is open in the screen pane
    bool screenSelected = false;  // the tree has a screen selected
    bool emulation = false;
    bool channelBaseLoaded = false;    // of the selected node
    bool topViewIsLibrary = false;     // the topmost view shows a library object or block
    bool topViewIsNodeScreen = false;  // the topmost view shows a node screen (kind 0)
    bool nodeTabShown = false;         // the project view shows the node tab
};

// The command-enabling table of the tools, the first matching row
// deciding; covered tells whether the table speaks of the id at all.
bool IsToolCommandEnabled(CommandId id, const ToolEnableState& s, bool* covered = nullptr);

// The view's cursor while a tool is current: the arrow for the selection
// tool and Free Forms, the cross for every other tool.
Qt::CursorShape ToolCursorShape(int currentTool);
