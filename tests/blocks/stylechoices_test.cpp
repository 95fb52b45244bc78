// The style bar's choices and their conversions, the blocks shown for each
// form type, the colour swatch's grid and the pictures of style buttons;
// all without a window.

#include "blocks/stylechoices.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "blocks/blocktable.h"
#include "blocks/colorbutton.h"
#include "blocks/styleblock.h"
#include "shell/svframe.h"
#include "widgettest.h"

namespace {

// Reading 0 back does not tell an unset pen from a chosen one: command 501 gives 0 as well, as the
// next test shows. The fill style differs, for a fresh bar already holds a real choice, 511, which
// is the second of the commands starting at 510.
TEST(StyleChoices, AFreshBarHasNoPenStyleNorWidth) {
    CStyleChoices c;
    EXPECT_EQ(c.GetPenStyle(), 0);
    EXPECT_EQ(c.GetLineWidth(), 0);
    EXPECT_EQ(c.GetFillStyle(), 1);  // 511
    EXPECT_EQ(c.GetTextJustify(), 0);
}

// The low digit of a code picks the pen command, and the bits 0x10 and 0x20 pick the line ends.
// Codes 1 and 2 cross over, 1 giving 503 and 2 giving 502, so the command is not simply 501 plus
// the code. For example, 0x23 splits into 3, stored as 504, and 0x20, stored as 3133, and the two
// join again to 0x23. The code 0x31 has both end bits and comes back as 0x11, so that code does
// not survive the round trip.
TEST(StyleChoices, PenStyleCodesAndCommandsConvertBothWays) {
    struct Case {
        int code;
        uint16_t pen, ends;
        uint8_t back;  // GetPenStyle(kAny) afterwards
    } cases[] = {{0, 501, 3131, 0},      {1, 503, 3131, 1},       {2, 502, 3131, 2},
                 {3, 504, 3131, 3},      {0x12, 502, 3132, 0x12}, {0x23, 504, 3133, 0x23},
                 {0x31, 503, 3132, 0x11}};  // both end bits: 0x10 wins
    for (const Case& k : cases) {
        CStyleChoices c;
        c.SetPenStyle(k.code);
        EXPECT_EQ(c.penStyle, k.pen) << k.code;
        EXPECT_EQ(c.lineEnds, k.ends) << k.code;
        EXPECT_EQ(c.GetPenStyle(), k.back) << k.code;
    }
    // The calls share one object here, because a rejected code shows only when an earlier choice
    // is there to be kept.
    CStyleChoices c;
    c.SetPenStyle(2);
    c.SetPenStyle(4);  // not a pen style: unchanged
    c.SetPenStyle(-1);
    EXPECT_EQ(c.penStyle, 502);
    uint16_t target = 0;
    c.SetPenStyle(0x13, &target);  // into the target, the choice and ends kept
    EXPECT_EQ(target, 504);
    EXPECT_EQ(c.lineEnds, 3131);
    // A command passed in is read in place of the stored 502. 505 lies just past the pen commands
    // and falls back to 0.
    EXPECT_EQ(c.GetPenStyle(503), 1);
    EXPECT_EQ(c.GetPenStyle(505), 0);
}

// The width commands lie in two runs: 1 to 3 are 505 to 507, and 4 to 12 are 3042 to 3050, that is
// 3038 plus the width. Width 0 shares 505 with width 1 and so reads back as 1. The widths 13 and
// 255 leave the command at 0 and still read back, so the width is remembered apart from the
// command; 256 and -1 are refused.
TEST(StyleChoices, WidthsFillsAndJustificationsConvertBothWays) {
    struct Width {
        int width;
        uint16_t command;  // 0: unchanged
        uint8_t back;
    } widths[] = {{0, 505, 1},
                  {1, 505, 1},
                  {2, 506, 2},
                  {3, 507, 3},
                  {4, 3042, 4},
                  {12, 3050, 12},
                  {-1, 0, 0},
                  // A width no cell shows is kept as it is, with no cell.
                  {13, 0, 13},
                  {255, 0, 255},
                  {256, 0, 0}};
    for (const Width& w : widths) {
        // A new object for each row makes a command of 0 mean that the call set none.
        CStyleChoices c;
        c.LineWidthToCommand(w.width);
        EXPECT_EQ(c.lineWidth, w.command) << w.width;
        EXPECT_EQ(c.GetLineWidth(), w.back) << w.width;
    }
    CStyleChoices c;
    // 3045 less 3038 is 7. 508 is one past the first run and belongs to no width.
    EXPECT_EQ(c.GetLineWidth(3045), 7);
    EXPECT_EQ(c.GetLineWidth(508), 0);

    // Styles 0 to 7 are 510 plus the style. Values outside that range, negative ones included, end
    // at 1036, which reads back as 8, so a style of 9 or -1 is not kept as given.
    const std::pair<int, uint16_t> fills[] = {{0, 510}, {7, 517}, {8, 1036}, {9, 1036}, {-1, 1036}};
    for (const auto& [style, command] : fills) {
        c.SetFillStyle(style);
        EXPECT_EQ(c.fillStyle, command) << style;
    }
    EXPECT_EQ(c.GetFillStyle(), 8);
    // 518 is one past the run that ends at 517, and it reads as 0 rather than as 8.
    c.fillStyle = 518;
    EXPECT_EQ(c.GetFillStyle(), 0);

    // Codes 1 and 2 are crossed against their commands, 522 and 521. The rows share one object and
    // their order matters: code 3 is refused, so its row sees the 521 left by the row before it.
    struct Just {
        int code;
        uint16_t command;
        uint16_t back;
    } justs[] = {{0, 520, 0}, {1, 522, 1}, {2, 521, 2}, {3, 521, 2}};  // 3: unchanged
    for (const Just& j : justs) {
        c.SetTextJustify(j.code);
        EXPECT_EQ(c.JustifyCommand(), j.command) << j.code;
        EXPECT_EQ(c.GetTextJustify(), j.back) << j.code;
    }
}

// Each choice is kept as a raw command number and converted only when read, so the fields can be
// set directly here. A number outside a kind's run reads as 0, which for some kinds is also a
// valid result.
TEST(StyleChoices, VariantsGiveTheirKindsAndFlags) {
    CStyleChoices c;
    // 3009 and 3010 give the flags of 3012 and 3013 with 0x8000 added, and 3015 and 3016 add
    // 0x4000 to that. 3008 and 3017 are the neighbours just outside the run. Their 0 cannot be
    // told from that of 3011 or 3014, which lie inside it.
    struct Alarm {
        uint16_t command, flags;
    } alarms[] = {{3009, 0x8004}, {3010, 0x8001}, {3011, 0},      {3012, 4}, {3013, 1},
                  {3014, 0},      {3015, 0xC004}, {3016, 0xC001}, {3017, 0}, {3008, 0}};
    for (const Alarm& a : alarms) {
        c.graphicAlarmKind = a.command;
        EXPECT_EQ(c.GetGraphicAlarmFlags(), a.flags) << a.command;
    }
    // The types skip 160: 1088 gives 159 and 1089 gives 161, so one fixed offset cannot replace
    // the mapping.
    const std::pair<uint16_t, uint16_t> files[] = {
        {1087, 158}, {1088, 159}, {1089, 161}, {1090, 162}, {1091, 0}};
    for (const auto& [command, kind] : files) {
        c.linkedFileKind = command;
        EXPECT_EQ(c.GetLinkedFileType(), kind);
    }
    const std::pair<uint16_t, int> buttons[] = {{532, 0}, {533, 1}, {534, 2}, {535, 3}, {536, 0}};
    for (const auto& [command, kind] : buttons) {
        c.buttonKind = command;
        EXPECT_EQ(c.GetButtonKind(), kind);
    }
    // The two questions exclude each other for these kinds, 533 being a text button and 534 a soft
    // one.
    c.buttonKind = 533;
    EXPECT_TRUE(c.IsTextButton());
    EXPECT_FALSE(c.IsSoftButton());
    c.buttonKind = 534;
    EXPECT_FALSE(c.IsTextButton());
    EXPECT_TRUE(c.IsSoftButton());
    // Kind 1 has no command here: 541 gives 0 and 542 already gives 2.
    const std::pair<uint16_t, int> trends[] = {{541, 0}, {542, 2}, {543, 3}, {544, 4}};
    for (const auto& [command, kind] : trends) {
        c.trendKind = command;
        EXPECT_EQ(c.GetTrendKind(), kind);
    }
    c.colorAlarmKind = 707;
    EXPECT_EQ(c.GetColorAlarmKind(), 4);
    c.colorAlarmKind = 708;
    EXPECT_EQ(c.GetColorAlarmKind(), 0);
    c.deviceKind = 140;
    EXPECT_EQ(c.GetDeviceKind(), 2);
    c.freeFormKind = 539;
    EXPECT_EQ(c.GetFreeFormType(), 239);
    // 540 has no type of its own in this conversion. It leads to type 243 instead, both through
    // OnStyleCommand and through the block table, as the tests below check.
    c.freeFormKind = 540;
    EXPECT_EQ(c.GetFreeFormType(), 0);
    c.volumeFigure = 3035;
    EXPECT_EQ(c.GetVolumeFigure(), 7);
    c.arcKind = 531;
    EXPECT_EQ(c.GetArcKind(), 2);
    EXPECT_EQ(CStyleChoices::MarkCommandToIndex(2059), 0);
    EXPECT_EQ(CStyleChoices::MarkCommandToIndex(2063), 4);
    // The function writes through the pointer only for an index it knows, so the 7 put there first
    // must survive index 5. Index 2 gives 2059 + 2 = 2061.
    uint16_t mark = 7;
    CStyleChoices::MarkIndexToCommand(5, &mark);
    EXPECT_EQ(mark, 7);
    CStyleChoices::MarkIndexToCommand(2, &mark);
    EXPECT_EQ(mark, 2061);
}

// The returned type is the one whose blocks have to be shown again, and an empty result means that
// the blocks can stay. It is not yet the final type: 201 with 702 returns 201, which
// ShowBlocksForType then turns into 205, and 157 with 3040 returns 157, which becomes 133 there.
TEST(StyleChoices, StyleCommandsStoreTheChoiceAndNameTheTypeShownAgain) {
    struct Case {
        uint16_t id, command;
        std::optional<uint16_t> shown;
    } cases[] = {{201, 703, 241},          {201, 702, 201},          {243, 540, 243},
                 {237, 540, 243},          {238, 538, 238},          {157, 3040, 157},
                 {142, 524, 142},          {144, 530, std::nullopt}, {402, 503, std::nullopt},
                 {405, 521, std::nullopt}, {999, 5, std::nullopt}};
    for (const Case& k : cases) {
        // Each row starts from a new object, so that no result rests on a choice made by an
        // earlier row.
        CStyleChoices c;
        EXPECT_EQ(c.OnStyleCommand(k.id, k.command), k.shown) << k.id << " " << k.command;
    }
    CStyleChoices c;
    c.OnStyleCommand(201, 703);
    EXPECT_EQ(c.barKind, 703);
    // The ids 142 and 143 work on the same flag: 524 under the first sets it and 527 under the
    // second clears it.
    c.OnStyleCommand(142, 524);
    EXPECT_TRUE(c.closedFigure);
    c.OnStyleCommand(143, 527);
    EXPECT_FALSE(c.closedFigure);
    c.OnStyleCommand(405, 521);
    EXPECT_EQ(c.GetTextJustify(), 2);
    // Line ends and pen style are stored apart, so the pen command that follows leaves the ends
    // alone: 3133 gives 0x20, 504 gives 3, together 0x23.
    c.OnStyleCommand(2364, 3133);
    c.OnStyleCommand(402, 504);
    EXPECT_EQ(c.GetPenStyle(), 0x23);
    const uint16_t before = c.fillStyle;
    c.OnStyleCommand(999, 515);  // an unknown id changes nothing
    EXPECT_EQ(c.fillStyle, before);
}

// The object works on the caller's attributes and keeps no copy of these values. Writes show up in
// the structure at once, and a later change to the structure is seen by the next read. The
// attributes therefore have to outlive the choices.
TEST(StyleChoices, FontJustificationAndColoursLiveInTheFramesAttributes) {
    DrawAttributes attributes;
    CStyleChoices c(&attributes);
    c.SetPenColor(40);
    c.SetFillColor(41);
    // What is stored is the command 522 itself, not the justification code 1 it stands for.
    c.OnStyleCommand(405, 522);
    // The record comes back by reference, so changing it changes the frame's font directly.
    c.GetFontRecord().lfHeight = -20;
    EXPECT_EQ(attributes.foreground, 40);
    EXPECT_EQ(attributes.fill, 41);
    EXPECT_EQ(attributes.textJustification, 522);
    EXPECT_EQ(attributes.font.lfHeight, -20);
    attributes.foreground = 9;  // what the profile gave at start
    EXPECT_EQ(c.GetPenColor(), 9);
}

// An id without a popup, such as 409, gives an empty result, which has to be tested before it is
// used. The rows value sets the shape: four pen cells in two rows, twelve width cells in three.
// Twelve is also the number of different commands that the widths 0 to 12 map to.
TEST(StyleChoices, PopupsOfTheStyleButtons) {
    const auto pen = PopupCellsOf(402);
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->cells, (std::vector<uint16_t>{501, 502, 503, 504}));
    EXPECT_EQ(pen->rows, 2);
    EXPECT_EQ(PopupCellsOf(403)->cells.size(), 12u);
    EXPECT_EQ(PopupCellsOf(403)->rows, 3);
    EXPECT_EQ(PopupCellsOf(1034)->cells.back(), 1036);
    EXPECT_EQ(PopupCellsOf(2364)->cells, (std::vector<uint16_t>{3131, 3132, 3133}));
    EXPECT_FALSE(PopupCellsOf(409));
}

// ----- which blocks show -----

using B = BlockId;

// One row of the block table test: a query, the choices made before it, and the layout expected
// from both.
struct TableCase {
    const char* name;
    uint16_t type;
    // Runs on fresh choices before the query, so a row names only the choice it depends on.
    std::function<void(CStyleChoices&)> choose;
    // Left empty, the query stands for a tool about to draw; filled in, it stands for a selected
    // form.
    std::optional<BlockFormFacts> form;
    int screenKind;
    std::vector<BlockId> place;  // empty with shown false: nothing shows
    // The type after the choices or the form's facts have refined the one asked for, for example
    // 201 turned into 241. It is 0 where nothing shows.
    uint16_t shownType;
};

// Comparing names instead of enumerators makes a failed comparison print the blocks by name.
std::vector<std::string> Names(const std::vector<BlockId>& blocks) {
    std::vector<std::string> out;
    for (BlockId b : blocks) out.push_back(BlockName(b));
    return out;
}

TEST(BlockTable, EachTypeShowsItsBlocksInTableOrder) {
    const auto none = [](CStyleChoices&) {};
    // plain, root and openPolyline are equal records with the default values. It is the type in
    // the row that gives those defaults their meaning.
    BlockFormFacts plain;
    BlockFormFacts root;  // an Object that is a screen's root
    BlockFormFacts thresholdTexts;
    // The same flags that the choice 3009 gives. The row that uses them makes no choice at all, so
    // its type 209 can come only from the form.
    thresholdTexts.graphicAlarmFlags = 0x8004;
    BlockFormFacts openPolyline;  // fill byte 0xFF
    BlockFormFacts filledPolyline;
    filledPolyline.fillStyleByte = 1;
    // Several rows come in pairs, with and without a form, since a form's own facts go before the
    // bar's choices. With barKind 703, type 201 becomes 241 for a tool but stays 201 for a form.
    // For a polyline, closedFigure decides on the Fill block for the tool and the fill byte
    // decides for the form. The Dynamics block appears only in rows with a form, and screen kind 2
    // takes it away again.
    const TableCase cases[] = {
        {"line tool", 130, none, std::nullopt, 0, {B::Line, B::Tooltip}, 130},
        {"one line", 130, none, plain, 0, {B::Line, B::Dynamics, B::Tooltip}, 130},
        {"line on a block", 130, none, plain, 2, {B::Line, B::Tooltip}, 130},
        {"several forms",
         kTypeSeveralForms,
         none,
         std::nullopt,
         0,
         {B::PropertyGrid},
         kTypeSeveralForms},
        {"multilevel bar",
         201,
         [](CStyleChoices& c) { c.barKind = 703; },
         std::nullopt,
         0,
         {B::MultiBar, B::ScaleRange, B::Tooltip},
         241},
        {"free shaped bar",
         201,
         [](CStyleChoices& c) { c.barKind = 702; },
         std::nullopt,
         0,
         {B::Binding, B::Mask, B::ScaleRange, B::BarFill, B::Tooltip},
         205},
        {"bars form with the multilevel choice",
         201,
         [](CStyleChoices& c) { c.barKind = 703; },
         plain,
         0,
         {B::Binding, B::Mask, B::ScaleRange, B::Dynamics, B::BarFill, B::Tooltip},
         201},
        {"bipositional pictures",
         208,
         [](CStyleChoices& c) { c.graphicAlarmKind = 3010; },
         std::nullopt,
         0,
         {B::Binding, B::Mask, B::Actions, B::Threshold, B::Tooltip},
         209},
        {"range texts",
         208,
         [](CStyleChoices& c) { c.graphicAlarmKind = 3012; },
         std::nullopt,
         0,
         {B::Fill, B::Binding, B::Mask, B::Actions, B::Ranges, B::Tooltip},
         208},
        {"threshold text form",
         208,
         none,
         thresholdTexts,
         0,
         {B::Fill, B::Binding, B::Mask, B::Actions, B::Dynamics, B::Threshold, B::Tooltip},
         209},
        {"bevel frame tool",
         157,
         [](CStyleChoices& c) { c.frameKind = 3040; },
         std::nullopt,
         0,
         {B::Bevel, B::Tooltip},
         133},
        {"rectangle form with the frame choice",
         157,
         [](CStyleChoices& c) { c.frameKind = 3040; },
         plain,
         0,
         {B::Line, B::Fill, B::Dynamics, B::Tooltip},
         157},
        {"frames form", 133, none, plain, 0, {B::Bevel, B::Dynamics, B::Tooltip}, 133},
        {"static text", 132, none, std::nullopt, 0, {B::Pen, B::Orientation, B::Text}, 132},
        {"ellipse", 144, none, std::nullopt, 0, {B::Line, B::Fill}, 144},
        {"open polyline", 142, none, openPolyline, 0, {B::Line, B::Dynamics, B::Tooltip}, 142},
        {"filled polyline",
         142,
         none,
         filledPolyline,
         0,
         {B::Line, B::Fill, B::Dynamics, B::Tooltip},
         142},
        {"polygon tool",
         142,
         [](CStyleChoices& c) { c.closedFigure = true; },
         std::nullopt,
         0,
         {B::Line, B::Fill, B::Tooltip},
         142},
        {"pipe",
         142,
         [](CStyleChoices& c) { c.polylineKind = 525; },
         std::nullopt,
         0,
         {B::Line, B::Tooltip},
         169},
        {"double line",
         142,
         [](CStyleChoices& c) { c.polylineKind = 526; },
         std::nullopt,
         0,
         {B::Line, B::Fill, B::Tooltip},
         170},
        {"user menu",
         237,
         [](CStyleChoices& c) { c.freeFormKind = 540; },
         std::nullopt,
         0,
         {B::Binding, B::Actions, B::Menu},
         243},
        {"free forms", 237, none, std::nullopt, 0, {B::Binding, B::Mask, B::FreeForms}, 237},
        {"screen root object", 210, none, root, 0, {B::Dynamics}, 210},
        {"object tool", 210, none, std::nullopt, 0, {B::Binding, B::Object}, 210},
        {"multicolor alarm",
         206,
         [](CStyleChoices& c) { c.colorAlarmKind = 707; },
         std::nullopt,
         0,
         {B::Binding, B::Mask, B::Actions, B::Alarms, B::Tooltip},
         207},
        {"text button",
         203,
         none,
         std::nullopt,
         0,
         {B::Pen, B::Text, B::Binding, B::Mask, B::Actions, B::Tooltip},
         203},
        {"image button",
         203,
         [](CStyleChoices& c) { c.buttonKind = 534; },
         std::nullopt,
         0,
         {B::BitmapFile, B::Binding, B::Mask, B::Actions, B::Tooltip},
         203},
        {"analogue trend", 202, none, std::nullopt, 0, {B::Trend, B::TrendCurves}, 202},
        {"slider", 242, none, std::nullopt, 0, {B::PropertyGrid}, 242},
        {"universal trend",
         202,
         [](CStyleChoices& c) { c.trendKind = 543; },
         std::nullopt,
         0,
         {},
         0},
        {"pointer device",
         242,
         [](CStyleChoices& c) { c.deviceKind = 140; },
         std::nullopt,
         0,
         {},
         0},
        {"activex", 240, none, std::nullopt, 0, {}, 0},
        {"no blocks", 131, none, std::nullopt, 0, {}, 0},
    };
    for (const TableCase& k : cases) {
        CStyleChoices c;
        k.choose(c);
        BlockQuery q;
        q.type = k.type;
        // The query holds a bare pointer into the row, which lives as long as the array does.
        q.form = k.form ? &*k.form : nullptr;
        q.screenKind = k.screenKind;
        const BlockLayout layout = ShowBlocksForType(q, c);
        EXPECT_EQ(Names(layout.place), Names(k.place)) << k.name;
        EXPECT_EQ(layout.shown, !k.place.empty()) << k.name;
        // The type is compared only for a layout that shows; otherwise 0 stands in for it, so
        // whatever type a hidden layout carries is not checked.
        EXPECT_EQ(layout.shown ? layout.type : 0, k.shownType) << k.name;
        // A layout that shows nothing must also have an empty mask, so that code going by the mask
        // alone finds no block.
        EXPECT_TRUE(layout.shown || layout.mask == 0) << k.name;
    }
}

// One set of choices and one query serve the whole test and are changed step by step. Choices for
// different types do not disturb each other, but the fields of the query carry over, so a new step
// has to set back what an earlier one changed.
TEST(BlockTable, TemplatesFlagsAndWhatIsLoaded) {
    CStyleChoices c;
    BlockQuery q;

    c.barKind = 703;
    q.type = 201;
    BlockLayout l = ShowBlocksForType(q, c);
    EXPECT_EQ(l.TemplateOf(B::ScaleRange), 3213);

    // 3010 and 3016 both lead to the Threshold block but with different templates, 3013 and 3012.
    // The block alone therefore does not say which controls it has.
    c.graphicAlarmKind = 3010;  // pictures, two states
    q.type = 208;
    l = ShowBlocksForType(q, c);
    EXPECT_EQ(l.TemplateOf(B::Threshold), 3013);
    c.graphicAlarmKind = 3016;  // bits and pictures
    EXPECT_EQ(ShowBlocksForType(q, c).TemplateOf(B::Threshold), 3012);
    // 3012 puts the Ranges block in the place of Threshold, and the Fill block shown with it does
    // not offer the style.
    c.graphicAlarmKind = 3012;
    l = ShowBlocksForType(q, c);
    EXPECT_EQ(l.TemplateOf(B::Ranges), 3058);
    EXPECT_FALSE(l.fillShowsStyle);

    c.frameKind = 3040;
    q.type = 157;
    EXPECT_TRUE(ShowBlocksForType(q, c).bevelFlag0);
    c.frameKind = 3041;
    EXPECT_FALSE(ShowBlocksForType(q, c).bevelFlag0);

    // With 540 the Binding block is still among the placed ones, as the table above lists it, and
    // is only marked as hidden.
    c.freeFormKind = 540;
    q.type = 237;
    l = ShowBlocksForType(q, c);
    EXPECT_TRUE(l.bindingHidden);
    EXPECT_EQ(l.TemplateOf(B::Actions), 3180);
    c.freeFormKind = 537;
    l = ShowBlocksForType(q, c);
    EXPECT_FALSE(l.bindingShowsCheck);
    EXPECT_EQ(l.TemplateOf(B::Binding), 1037);
    // The screen kind alone changes the template, from 1037 to 3017. It is set back below because
    // the later steps expect kind 0.
    q.screenKind = 1;
    EXPECT_EQ(ShowBlocksForType(q, c).TemplateOf(B::Binding), 3017);
    q.screenKind = 0;

    q.type = 132;
    l = ShowBlocksForType(q, c);
    EXPECT_EQ(l.TemplateOf(B::Text), 3127);
    EXPECT_EQ(l.loads, 0u);  // nothing is loaded without a form
    // The query keeps the address of this record, so a change made to it further down reaches the
    // query without setting the pointer again.
    BlockFormFacts form;
    q.form = &form;
    l = ShowBlocksForType(q, c);
    // Applying gives a Static Text the bar's fill colour: it is its own.
    EXPECT_EQ(l.loads,
              uint32_t(kLoadFont | kLoadJustify | kLoadPenColor | kLoadText | kLoadFillColor));
    // Every kind that applying gives the bar's colours takes them from the
    // form; the others keep their own and load none.
    for (const auto& [type, colours] :
         std::initializer_list<std::pair<uint16_t, bool>>{{130, true},
                                                          {158, true},
                                                          {159, true},
                                                          {211, true},
                                                          {212, true},
                                                          {203, true},
                                                          {133, false},
                                                          {201, false},
                                                          {206, false},
                                                          {210, false},
                                                          {213, false}}) {
        q.type = type;
        // The mask leaves out the other loads, such as font and text, which differ between types.
        // Both colours must be loaded or neither.
        const uint32_t both = kLoadPenColor | kLoadFillColor;
        EXPECT_EQ(ShowBlocksForType(q, c).loads & both, colours ? both : 0u) << type;
    }
    q.type = 132;
    q.applying = true;  // nor while the bar applies
    l = ShowBlocksForType(q, c);
    EXPECT_EQ(l.loads, 0u);
    q.applying = false;

    // The pipe's type is asked for directly here; in the table above it comes from 142 with the
    // choice 525.
    q.type = 169;
    l = ShowBlocksForType(q, c);
    EXPECT_FALSE(l.linePenStyleEnabled);

    // Turning an outline into a shape form, and its prompt.
    q.form = nullptr;
    // Without a form, 702 under type 201 asks for an outline to convert. A selection in the view
    // silences prompt 1079, while type 211 has a prompt of its own, 1131, for that case. Once the
    // query has a form, nothing is converted.
    c.barKind = 702;
    q.type = 201;
    l = ShowBlocksForType(q, c);
    EXPECT_TRUE(l.converting);
    EXPECT_EQ(l.prompt, 1079u);
    q.viewHasSelection = true;
    EXPECT_EQ(ShowBlocksForType(q, c).prompt, 0u);
    q.type = 211;
    EXPECT_EQ(ShowBlocksForType(q, c).prompt, 1131u);
    q.form = &form;
    EXPECT_FALSE(ShowBlocksForType(q, c).converting);
    q.type = 130;
    EXPECT_FALSE(ShowBlocksForType(q, c).prompt);

    // A metafile form without its file shows nothing.
    form.hasMedia = false;
    // The query still points to the form changed just above, so the missing file is enough to
    // leave the layout unshown.
    q.type = 161;
    EXPECT_FALSE(ShowBlocksForType(q, c).shown);
}

// ----- the swatch and the pictures -----

TEST(PalViewGrid, SixteenBySixteenCellsWithoutGaps) {
    // Cells are counted along the rows: index 17 is row 1, column 1, so it starts at 16,16. Going
    // back, the point 20,3 lies in column 20 / 16 = 1 of row 0, which is index 1.
    const PalViewGrid square(256, QSize(256, 256));
    EXPECT_EQ(square.Columns(), 16);
    EXPECT_EQ(square.Rows(), 16);
    EXPECT_EQ(square.CellRect(0), QRect(0, 0, 16, 16));
    EXPECT_EQ(square.CellRect(17), QRect(16, 16, 16, 16));
    EXPECT_EQ(square.IndexAt(255, 255), 255);
    EXPECT_EQ(square.IndexAt(20, 3), 1);
    // Beside the grid is no cell, not the nearest row's end.
    for (const QPoint p : {QPoint(-1, 40), QPoint(40, -1), QPoint(256, 40), QPoint(40, 256)})
        EXPECT_EQ(square.IndexAt(p.x(), p.y()), -1) << p.x() << "," << p.y();

    // 250 pixels: truncated bounds give cells of 15 and 16 pixels, each
    // starting where the one before ended.
    const PalViewGrid odd(256, QSize(250, 250));
    // A column is 250 / 16 = 15.625 pixels wide, so the first bounds are 0, 15 and 31, giving
    // widths of 15 and then 16. Cutting off each bound rather than the width keeps the error from
    // adding up.
    std::set<int> widths;
    widths.insert(odd.CellRect(0).width());
    for (int c = 1; c < 16; ++c) {
        const QRect r = odd.CellRect(c);
        widths.insert(r.width());
        // QRect::right() is the last pixel inside the rectangle, so the next cell starts one
        // further on.
        EXPECT_EQ(r.left(), odd.CellRect(c - 1).right() + 1) << c;
    }
    EXPECT_EQ(widths, (std::set<int>{15, 16}));
    // The last cell starts at 234 and reaches the edge, so no strip of the swatch is left over.
    EXPECT_EQ(odd.CellRect(15).right(), 249);
    EXPECT_FALSE(PalViewGrid(0, QSize(10, 10)).Valid());
}

TEST(ButtonPictures, PatternsAreTiledAndOthersKeptAsTheyAre) {
    // Qt needs the application object before the first widget, and a dialog is made further down.
    EnsureApp();
    const QImage pattern = StyleBitmap(514);
    ASSERT_EQ(pattern.size(), QSize(8, 8));
    const QImage tiled = ButtonPicture(pattern);
    ASSERT_EQ(tiled.size(), QSize(16, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(tiled.pixel(x, y), pattern.pixel(x % 8, y % 8)) << x << "," << y;
    EXPECT_EQ(ButtonPicture(StyleBitmap(501)).size(), QSize(16, 15));
    EXPECT_EQ(StyleBitmap(508).size(), QSize(90, 15));
    EXPECT_TRUE(StyleBitmap(1).isNull());

    QWidget dialog;
    auto* button = new QPushButton(&dialog);
    // Buttons are found by their object name, which is the control's id in decimal. Without this
    // name the calls below would find no button and do nothing.
    button->setObjectName(QStringLiteral("1034"));
    SetButtonBitmap(&dialog, 1034, 1036);
    EXPECT_EQ(ButtonBitmap(button).size(), QSize(16, 15));
    SetButtonBitmap(&dialog, 1034, 1);  // no such picture: none is left
    EXPECT_TRUE(ButtonBitmap(button).isNull());
    SetButtonBitmap(&dialog, 4000, 501);  // no such button: nothing happens
    // A picture is put back first, since the call before last left none and freeing would then
    // prove nothing.
    SetButtonBitmap(&dialog, 1034, 509);
    FreeButtonBitmap(&dialog, 1034);
    EXPECT_TRUE(ButtonBitmap(button).isNull());
}

// The sample turns a LOGFONT height into points at the given resolution: 16 * 72 / 96 is 12, and
// 13 * 72 / 96 is 9.75, shown as 10. The size text begins with a space.
TEST(FontSample, SizeInPointsAndTheDefaultFontForAnEmptyRecord) {
    EnsureApp();
    LOGFONT f;
    f.SetFaceName(QStringLiteral("Arial"));
    f.lfHeight = -16;
    EXPECT_EQ(FontSampleTexts(f, 96, QStringLiteral("?")).size, QStringLiteral(" 12"));
    EXPECT_EQ(FontSampleTexts(f, 96, QStringLiteral("?")).face, QStringLiteral("Arial"));
    f.lfHeight = -13;
    EXPECT_EQ(FontSampleTexts(f, 96, QStringLiteral("?")).size, QStringLiteral(" 10"));
    // Without a face name the text passed in is shown instead, and the height plays no part in
    // that.
    f.SetFaceName(QString());
    EXPECT_EQ(FontSampleTexts(f, 96, QStringLiteral("? Font ?")).face, QStringLiteral("? Font ?"));
    EXPECT_EQ(MulDiv(72, -13, 96), -10);  // -9.75 rounds away from zero
    // A divisor of 0 gives -1 instead of a division fault, as the Windows function of this name
    // does.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);

    QWidget dialog;
    auto* button = new QPushButton(&dialog);
    button->setObjectName(QStringLiteral("404"));
    SetButtonBitmap(&dialog, 404, 508);
    const LOGFONT gui = DefaultGuiFont();
    // DrawFontSample takes the record by pointer because it may fill it in. An empty face name is
    // what counts: noFace has a height of -20, and even that is replaced by the default font's.
    LOGFONT zero;
    DrawFontSample(button, &zero);
    EXPECT_EQ(zero, gui);  // the caller's record became the default font
    LOGFONT noFace;
    noFace.lfHeight = -20;
    DrawFontSample(button, &noFace);
    EXPECT_EQ(noFace, gui);
    // The sample is drawn at 90 by 15, the size of picture 508 that the button was given above.
    EXPECT_EQ(ButtonBitmap(button).size(), QSize(90, 15));
    LOGFONT arial;
    arial.SetFaceName(QStringLiteral("Arial"));
    arial.lfHeight = -16;
    DrawFontSample(button, &arial);
    EXPECT_EQ(arial.FaceName(), QStringLiteral("Arial"));  // a real font is kept
    EXPECT_EQ(arial.lfHeight, -16);
    DrawFontSample(nullptr, &arial);  // nothing without a button
}

}  // namespace
