/*
 * Holds the two toolbars as constant tables and answers questions about tool ids from them.
 * FindToolButton searches both tables, and FirstVariant and PickerVariants build on its result.
 * Enabling does not use the tables: IsToolCommandEnabled combines the id ranges and ToolMakesForm
 * with the state the caller passes in. A new tool may therefore need a table row, a case in
 * ToolMakesForm and, if static, an entry in kStaticTools.
 */
#include "shell/formtools.h"

#include <algorithm>
#include <array>

namespace {

// Both ends are included, so 3028 to 3035 gives eight values. last must stay below 65535, because
// v would wrap to 0 and the loop would not end.
std::vector<uint16_t> Range(uint16_t first, uint16_t last) {
    std::vector<uint16_t> out;
    for (uint16_t v = first; v <= last; ++v) out.push_back(v);
    return out;
}

// Built on the first call and kept until the program ends, which is why spans and pointers into it
// can be handed out.
const std::vector<ToolButtonDef>& StaticBar() {
    static const std::vector<ToolButtonDef> bar = {
        {130, {154, 155, 156}, {}, 1},
        {132, {132}, {}, 1},
        {157, {3039, 3040, 3041}, {3039, 3040, 3041}, 1},
        {142, {523, 524, 525, 526}, {523, 524, 525, 526}, 1},
        {143, {527, 528}, {527, 528}, 1},
        {144, {529, 530, 531}, {529, 530, 531}, 1},
        {163, {1087, 1088, 1089}, {1087, 1088, 1089}, 1},
        {160, Range(3028, 3035), Range(3028, 3035), 2},
    };
    return bar;
}

const std::vector<ToolButtonDef>& DynamicBar() {
    static const std::vector<ToolButtonDef> bar = {
        {200, {200}, {}, 1},
        {201, {701, 702, 703}, {701, 702, 703}, 1},
        {203, {532, 533, 534, 535}, {532, 533, 534, 535}, 1},
        {202, {541, 542, 543, 544}, {541, 542, 543, 544}, 1},
        {206, {704, 705, 706, 707}, {704, 705, 706, 707}, 1},
        // Three rows of two: threshold/trigger, bit text/bit bitmap, range.
        {208, Range(3009, 3017), {3009, 3010, 3015, 3016, 3012, 3013}, 3},
        {211, {710}, {}, 1},
        {212, {212}, {}, 1},
        {210, {210}, {}, 1},
        {213, {3057, 3058}, {}, 1},
        {237, {537, 538, 539, 540}, {537, 538, 539, 540}, 1},
        // The ActiveX control chooser takes the place of a picker.
        {240, {240}, {}, 1},
        {242, {139, 140}, {139, 140}, 1},
    };
    return bar;
}

// Wider than the static bar: 158, 159, 161 and 169 have no button there but still count as static
// tools.
constexpr std::array<CommandId, 12> kStaticTools = {130, 132, 142, 143, 144, 157,
                                                    158, 159, 160, 161, 163, 169};

}  // namespace

std::span<const ToolButtonDef> StaticFormsBar() {
    return StaticBar();
}

std::span<const ToolButtonDef> DynamicFormsBar() {
    return DynamicBar();
}

const ToolButtonDef* FindToolButton(CommandId tool) {
    for (const auto* bar : {&StaticBar(), &DynamicBar()})
        for (const ToolButtonDef& b : *bar)
            if (b.tool == tool) return &b;
    return nullptr;
}

// Reads the bitmaps, not the variants, so tool 130, which has no picker, still starts with 154.
uint16_t FirstVariant(CommandId tool) {
    const ToolButtonDef* b = FindToolButton(tool);
    return b && !b->bitmaps.empty() ? b->bitmaps.front() : 0;
}

std::span<const CommandId> StaticToolIds() {
    return kStaticTools;
}

bool IsStaticTool(CommandId id) {
    return std::find(kStaticTools.begin(), kStaticTools.end(), id) != kStaticTools.end();
}

bool IsDynamicTool(CommandId id) {
    return id >= 200 && id <= 400;
}

std::vector<uint16_t> PickerVariants(CommandId tool, bool libraryScreen) {
    const ToolButtonDef* b = FindToolButton(tool);
    if (!b) return {};
    // A copy, so the filtering below leaves the shared table whole. Free Forms on a library screen
    // keeps 537 and 538 out of its four variants.
    std::vector<uint16_t> out = b->variants;
    if (tool == kToolFreeForms && libraryScreen)
        std::erase_if(
            out, [](uint16_t v) { return v == kVariantFreeFormJump || v == kVariantUserMenu; });
    return out;
}

bool ToolMakesForm(CommandId tool) {
    switch (tool) {
        case kToolLine:
        case kToolStaticText:
        case kToolPolylines:
        case kToolCurves:
        case kToolEllipse:
        case kToolRectangle:
        case kToolVolume:
        case kToolDoubleLine:
        case kToolDynamicText:
        case kToolBarForms:
        case kToolDevices:
        case kToolGraphicAlarms:
        case kToolButton:
        case kToolTrends:
        case kToolLinkedFile:
        case kToolObject:
        case kToolPlayAvi:
        case kToolScreensReference:
        case kToolActiveX:
        case kToolColorAlarms:
        case kToolRunningLine:
        case kToolFreeForms:
            return true;
        default:
            return false;
    }
}

bool IsToolCommandEnabled(CommandId id, const ToolEnableState& s, bool* covered) {
    if (covered) *covered = true;
    // Form tools that ToolMakesForm refuses stay disabled in every state, such as 158 or 205.
    // Other ids in the ranges, such as 150, pass this gate and depend on the state alone.
    const bool formGate = !IsFormTool(id) || ToolMakesForm(id);
    // Has to come before the 130 to 199 row, which would otherwise make the selection tool, 138,
    // depend on an open view.
    if (id == kToolSelectItem || id == kCmdStyleApply) return true;
    if (id >= 130 && id <= 199) return formGate && s.viewOpen && s.screenSelected && !s.emulation;
    // This row and the next one must precede the 200 to 400 range, which contains both ids and has
    // looser conditions: there a library view can stand in for a loaded channel base.
    if (id == kToolObject)
        return formGate && s.topViewIsNodeScreen && s.nodeTabShown && !s.emulation &&
               s.screenSelected;
    if (id == kToolScreensReference)
        return formGate && !s.topViewIsLibrary && s.nodeTabShown && s.viewOpen &&
               s.channelBaseLoaded && !s.emulation && s.screenSelected;
    if (id >= 200 && id <= 400)
        return formGate && s.viewOpen && (s.channelBaseLoaded || s.topViewIsLibrary) &&
               !s.emulation && s.screenSelected;
    if (id >= 402 && id <= 700) return true;
    if (id >= kFirstUserMenuCommand && id <= kLastUserMenuCommand) return s.emulation;
    // Reached only when no row matched, so a caller can tell an unknown id from one that a row
    // disabled.
    if (covered) *covered = false;
    return false;
}

Qt::CursorShape ToolCursorShape(int currentTool) {
    return currentTool == kNoTool || currentTool == int(kToolFreeForms) ? Qt::ArrowCursor
                                                                        : Qt::CrossCursor;
}
