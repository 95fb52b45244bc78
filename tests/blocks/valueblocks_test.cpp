// The states of the binding, dynamic-text colour, condition, scale range,
// 3-D frame, bit mask and orientation blocks, without widgets: what they
// take from a form, the rules of their choices, and what they write back.

#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "blocks/bindingblock.h"
#include "blocks/blinkcolorblock.h"
#include "blocks/condblocks.h"
#include "blocks/scaleblocks.h"
#include "blocks/templatedlg.h"
#include "fakechannelbase.h"
#include "forms/coloralarmctl.h"
#include "forms/dyntextctl.h"
#include "items/frameitem.h"
#include "items/textitem.h"

namespace {

// ----- binding -----

class BindStateTest : public ::testing::Test {
protected:
    // Channel number 11 exists in objects 1 and 2 under different names, and object 3 has no
    // channels. Those two facts carry the tests on changing the object and on empty lists, so keep
    // them when editing the data.
    void SetUp() override {
        m_base.AddObject(1, "Boiler", {{10, "Temp", 0}, {11, "Pump", kChannelDiscrete}});
        m_base.AddObject(2, "Tank", {{20, "Level", 0}, {11, "Alarm", 0}});
        m_base.AddObject(3, "Empty", {});
        m_state.SetChannelBase(&m_base);
    }
    // Writes the fields directly and leaves the lists alone, so a test has to call Init()
    // afterwards to have the entries looked up.
    void Bind(uint16_t object, uint16_t channel, uint8_t attribute) {
        m_state.objectId = object;
        m_state.channel = channel;
        m_state.attribute = attribute;
    }
    // The pointer is used without a check, so call this only while an object is selected.
    QString ObjectName() const { return RecordText(m_state.CurrentObject()->name); }
    FakeChannelBase m_base;
    CBindState m_state;
};

// "Tank" does not match the bound "Boiler", so Init() gives up the template rather than the
// binding, and all three objects are listed again.
TEST_F(BindStateTest, ATemplateThatHidesTheBoundObjectIsDropped) {
    m_state.SetObjectTemplate(QStringLiteral("Tank"));
    m_state.SetChannelTemplate(QStringLiteral("Lev"));
    Bind(1, 11, 3);
    ASSERT_TRUE(m_state.Init());
    EXPECT_TRUE(m_state.ObjectTemplate().isEmpty());
    ASSERT_EQ(m_state.Objects().size(), 3u);
    EXPECT_EQ(ObjectName(), QStringLiteral("Boiler"));
    // The channel template found nothing of Boiler: dropped as well.
    EXPECT_TRUE(m_state.ChannelTemplate().isEmpty());
    ASSERT_EQ(m_state.Channels().size(), 2u);
    EXPECT_EQ(m_state.CurrentChannel()->channel, 11);
    // The attribute code survives as well: dropping both templates leaves the binding 1, 11, 3
    // just as Bind() set it.
    EXPECT_EQ(m_state.CurrentAttribute()->code, 3u);

    // A template that keeps the bound object stays and filters.
    m_state.SetObjectTemplate(QStringLiteral("oil"));
    ASSERT_TRUE(m_state.Init());
    // "oil" stands in the middle of "Boiler", so a template matches anywhere in the name and not
    // only at its start.
    EXPECT_EQ(m_state.ObjectTemplate(), QStringLiteral("oil"));
    EXPECT_EQ(m_state.Objects().size(), 1u);
}

// SelectObject() and SelectChannel() take positions in the lists, while objectId and channel hold
// the numbers found there: position 1 is object 2, and position 0 of Tank is channel 20.
TEST_F(BindStateTest, AnotherObjectKeepsTheChannelNumberWhenItHasIt) {
    Bind(1, 11, 0);
    ASSERT_TRUE(m_state.Init());
    m_state.SelectObject(1);  // Tank has a channel 11 too
    EXPECT_EQ(m_state.objectId, 2);
    EXPECT_EQ(RecordText(m_state.CurrentChannel()->name), QStringLiteral("Alarm"));
    // Moves to a channel that Boiler lacks, so that the next change of object cannot keep the
    // number and has to fall back to the first entry.
    m_state.SelectChannel(0);
    EXPECT_EQ(m_state.channel, 20);
    m_state.SelectObject(0);  // Boiler has no channel 20: its first
    EXPECT_EQ(RecordText(m_state.CurrentChannel()->name), QStringLiteral("Temp"));
}

TEST_F(BindStateTest, StoringWritesTheChosenEntriesAndZerosForEmptyLists) {
    Bind(1, 11, 3);
    ASSERT_TRUE(m_state.Init());
    m_state.show = false;
    CCtl form;
    // The form starts with attribute 9, so the 3 expected below can only come from the store.
    form.SetAttribute(9);
    m_state.StoreBinding(form);
    EXPECT_EQ(form.SourceId(), 1);
    EXPECT_EQ(form.Channel(), 11);
    // The flags are those of the chosen channel's list entry, here the discrete flag that SetUp()
    // gave to "Pump".
    EXPECT_EQ(form.ValueFlags(), kChannelDiscrete);
    EXPECT_EQ(form.Attribute(), 3);
    EXPECT_FALSE(form.State() & CSkvItem::kStateShow);

    // An object without channels: channel 0, and the form's attribute stays.
    m_state.SelectObject(2);
    EXPECT_TRUE(m_state.Channels().empty());
    EXPECT_TRUE(m_state.Attributes().empty());
    // The first store left 3 in the form. Setting 9 again makes it visible that a store with an
    // empty attribute list does not write that field.
    form.SetAttribute(9);
    m_state.show = true;
    m_state.StoreBinding(form);
    EXPECT_EQ(form.SourceId(), 3);
    EXPECT_EQ(form.Channel(), 0);
    // The flags go to zero together with the channel, so the discrete flag of the earlier binding
    // does not stay behind in the form.
    EXPECT_EQ(form.ValueFlags(), 0);
    EXPECT_EQ(form.Attribute(), 9);
    EXPECT_TRUE(form.State() & CSkvItem::kStateShow);
}

// The failures are switched on only after Init() has filled the lists. Empty lists afterwards
// therefore mean that old entries were removed, not that they were never there.
TEST_F(BindStateTest, AFailedCallEmptiesItsListAndTheOnesBelow) {
    Bind(2, 20, 0);
    ASSERT_TRUE(m_state.Init());
    ASSERT_FALSE(m_state.Attributes().empty());
    m_base.failChannels = true;
    m_state.FillChannels();
    EXPECT_TRUE(m_state.Channels().empty());
    EXPECT_TRUE(m_state.Attributes().empty());
    // Clearing goes downwards only: a failure at the channels leaves the objects above them in
    // place.
    EXPECT_EQ(m_state.Objects().size(), 3u);

    m_base.failObjects = true;
    EXPECT_FALSE(m_state.FillObjects());
    EXPECT_TRUE(m_state.Objects().empty());
    // With nothing listed the current entry is a null pointer, so code using it has to check
    // first.
    EXPECT_EQ(m_state.CurrentChannel(), nullptr);

    // Without a channel base the block has nothing to show.
    CBindState none;
    // A state that was never given a channel base fails in the same way as one that is given a
    // null pointer next.
    EXPECT_FALSE(none.Init());
    none.SetChannelBase(nullptr);
    EXPECT_FALSE(none.FillObjects());
}

TEST_F(BindStateTest, WithoutTheSearchFaceTheTemplatesAreNotUsed) {
    FakeChannelBase plain;
    plain.lookup = false;
    plain.AddObject(1, "Boiler", {{10, "Temp", 0}});
    plain.AddObject(2, "Tank", {{20, "Level", 0}});
    CBindState state;
    state.SetChannelBase(&plain);
    EXPECT_FALSE(state.CanFilter());
    // If this template were applied, only one object would remain. Two objects and position 1 for
    // object 2 show that the whole list was read.
    state.SetObjectTemplate(QStringLiteral("Tank"));
    state.objectId = 2;
    ASSERT_TRUE(state.Init());
    EXPECT_EQ(state.Objects().size(), 2u);
    EXPECT_EQ(state.ObjectIndex(), 1);
}

// Object templates hold 19 characters and channel templates 13. The dialog and the binding state
// each cut on their own, so the two limits must stay equal in both places.
TEST(StringTemplate, TemplatesAreCutToTheirLists) {
    CStringTemplateDlg dialog;
    dialog.SetText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(dialog.Text().size(), 19);
    // Changing the mode cuts the text already held: the 19 letters left by the object limit shrink
    // to 13, ending at M.
    dialog.SetMode(CStringTemplateDlg::kChannelMode);
    EXPECT_EQ(dialog.MaxLength(), 13);
    EXPECT_EQ(dialog.Text(), QStringLiteral("ABCDEFGHIJKLM"));
    CBindState state;
    // This text has 14 characters and loses its last one; the object text below has 21 and loses
    // two.
    state.SetChannelTemplate(QStringLiteral("0123456789ABCD"));
    state.SetObjectTemplate(QStringLiteral("0123456789ABCDEFGHIJK"));
    EXPECT_EQ(state.ChannelTemplate(), QStringLiteral("0123456789ABC"));
    EXPECT_EQ(state.ObjectTemplate().size(), 19);
}

// ----- dynamic-text colours -----

TEST(BlinkColorState, DisplayAndFormatChoicesGiveTheirCodes) {
    // One row is one path through the lists. The last field is the number of format entries
    // offered for that display, 0 where there is nothing to choose.
    struct Case {
        int display;
        int format;  // -1: the display choice alone
        int8_t code;
        const char* formatText;
        int formats;
    };
    // For numbers the format choice gives a printf-style text and the code stays the same. For
    // text it picks the code and the format text stays empty, so position 3 means ".2f" in one
    // list and "UniSignal" in the other.
    const Case cases[] = {
        {CBlinkColorState::kHex, -1, CCtlText::kShowHex, "", 0},
        {CBlinkColorState::kFloat, -1, CCtlText::kShowNumber, "g", 11},  // empty format: "g"
        {CBlinkColorState::kFloat, 3, CCtlText::kShowNumber, ".2f", 11},
        {CBlinkColorState::kText, 3, CCtlText::kShowValueText, "", 4},  // "UniSignal"
        {CBlinkColorState::kText, 1, CCtlText::kShowUnits, "", 4},
        {CBlinkColorState::kDate, -1, CCtlText::kShowDate, "", 0},
        {CBlinkColorState::kTime, -1, CCtlText::kShowTime, "", 0},
    };
    for (const Case& c : cases) {
        CBlinkColorState s;
        s.SelectDisplay(c.display);
        // The format has to be chosen after the display, because the display decides which list
        // the position refers to.
        if (c.format >= 0) s.SelectFormat(c.format);
        EXPECT_EQ(s.displayCode, c.code) << c.display << " " << c.format;
        EXPECT_EQ(s.format, QString::fromLatin1(c.formatText)) << c.display << " " << c.format;
        EXPECT_EQ(CBlinkColorState::FormatEntries(c.display).size(), c.formats);
    }
    // Back to numbers, the format chosen before is chosen again.
    CBlinkColorState s;
    s.SelectDisplay(CBlinkColorState::kFloat);
    s.SelectFormat(4);  // ".3f"
    // The hexadecimal display has no formats, but passing through it must not lose position 4,
    // which is what brings ".3f" back.
    s.SelectDisplay(CBlinkColorState::kHex);
    s.SelectDisplay(CBlinkColorState::kFloat);
    EXPECT_EQ(s.format, QStringLiteral(".3f"));
    EXPECT_EQ(s.formatIndex, 4);
}

TEST(BlinkColorState, LoadingMapsTheFormsCodeToTheListsAndApplyingWritesItBack) {
    // The last two fields are the list positions expected after loading a form with this code and
    // descriptor.
    struct Case {
        int8_t code;
        const char* descriptor;
        int display;
        int format;
    };
    // The four text codes share display position 2 and differ only in the format position. For
    // numbers the descriptor decides the position: ".2f" is found at 3.
    const Case cases[] = {
        {CCtlText::kShowNumber, ".2f", 0, 3}, {CCtlText::kShowHex, "", 1, 0},
        {CCtlText::kShowName, "", 2, 0},      {CCtlText::kShowUnits, "", 2, 1},
        {CCtlText::kShowCoding, "", 2, 2},    {CCtlText::kShowValueText, "", 2, 3},
        {CCtlText::kShowDate, "", 3, 0},      {CCtlText::kShowTime, "", 4, 0},
    };
    for (const Case& c : cases) {
        CCtlText form;
        form.SetPresentation(c.code);
        form.SetDescriptor(c.descriptor);
        CBlinkColorState s;
        // Gives the rows without a format list a known starting value, since they expect to find 0
        // there.
        s.formatIndex = 0;
        s.LoadFromItem(form);
        EXPECT_EQ(s.displayIndex, c.display) << int(c.code);
        EXPECT_EQ(s.formatIndex, c.format) << int(c.code);
    }
    // An unknown code leaves the lists as they were.
    CCtlText odd;
    odd.SetPresentation(6);
    CBlinkColorState s;
    // Both positions are set away from 0, so that a reset by the unknown code would be noticed.
    s.displayIndex = 4;
    s.formatIndex = 2;
    s.LoadFromItem(odd);
    EXPECT_EQ(s.displayIndex, 4);
    EXPECT_EQ(s.formatIndex, 2);

    CCtlText form;
    // A bit that the block does not handle. Applying adds 0x03 to it, and 0x80 | 0x03 gives the
    // 0x83 expected below.
    form.SetFlags(0x80);
    // Starts again from the defaults, so that positions 4 and 2 of the unknown-code case do not
    // leak into this one.
    s = CBlinkColorState();
    s.SelectDisplay(CBlinkColorState::kFloat);
    s.SelectFormat(6);  // "e"
    s.inner = 3;
    s.outer = 4;
    s.blinkBackground = 5;
    s.transparent = true;
    s.SetRangeCheck(true);
    s.blink = true;
    s.ApplyToItem(form);
    EXPECT_STREQ(form.Descriptor(), "e");
    EXPECT_EQ(form.PresentationCode(), CCtlText::kShowNumber);
    EXPECT_EQ(form.InnerColor(), 3);
    EXPECT_EQ(form.OuterColor(), 4);
    EXPECT_EQ(form.BlinkColor(), 5);
    EXPECT_EQ(form.Flags(), 0x83);  // other bits kept
    EXPECT_TRUE(form.BlinkOn());
    // Loading into a fresh state shows that the three switches and the format really went through
    // the form.
    CBlinkColorState back;
    back.LoadFromItem(form);
    EXPECT_TRUE(back.rangeCheck && back.transparent && back.blink);
    EXPECT_EQ(back.format, QStringLiteral("e"));

    // Range checking off ends blinking.
    s.SetRangeCheck(false);
    EXPECT_FALSE(s.blink);
}

// ----- condition -----

TEST(ReadingNumbers, TypedNumbersAreReadLikeScanf) {
    // Reading stops at the first character that does not fit, so a comma ends the number and
    // "12,5" gives 12. Text without a leading number gives 0, and so do the words nan and inf and
    // a value too large for a float such as 1e99, so no infinity or NaN gets into a form.
    const std::pair<const char*, float> cases[] = {
        {"12,5", 12.0f}, {"", 0.0f},     {"abc", 0.0f}, {"  -3.5x", -3.5f}, {"+2e1", 20.0f},
        {".25", 0.25f},  {"1e99", 0.0f}, {"nan", 0.0f}, {"inf", 0.0f},      {"7.", 7.0f},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ScanFloat(QString::fromLatin1(text)), value) << text;
}

TEST(CondState, ANewAlarmTakesTheBlocksDefaultsAndALoadedOneGoesBackUnchanged) {
    // A state that was never loaded writes its own defaults, so these colours are what a new alarm
    // starts with: 33 and 49 for the two states, 38 and 54 for their blinking.
    CCondState fresh;
    CColorAlarmCtl form;
    fresh.ApplyToItem(form);
    EXPECT_EQ(form.StateColor(0), 33);
    EXPECT_EQ(form.StateColor(1), 49);
    EXPECT_EQ(form.BlinkColor(0), 38);
    EXPECT_EQ(form.BlinkColor(1), 54);
    EXPECT_FALSE(form.BlinkFlag(0) || form.BlinkFlag(1));
    EXPECT_EQ(form.Options(), CColorAlarmCtl::kColorOutline);

    CColorAlarmCtl bit;
    // For this kind the threshold field carries the bits of an integer, not a number. An ordinary
    // conversion of 0x80 would store 128.0f, whose bits are 0x43000000, and the mask would be
    // lost.
    bit.SetAlarmKind(CColorAlarmCtl::kBit);
    bit.SetThreshold(std::bit_cast<float>(0x80u));  // the bit kind's integer
    bit.SetTransparent();
    bit.SetStateColor(1, 7);
    bit.SetBlink(1, true, 8);
    bit.SetOptions(CColorAlarmCtl::kColorFilling);
    CCondState s;
    // The kind is set before loading because it decides how the threshold is shown: as a bit mask,
    // 0x80 reads "80" in hexadecimal.
    s.alarmKind = CColorAlarmCtl::kBit;
    s.LoadFromItem(bit);
    EXPECT_EQ(s.ValueText(), QStringLiteral("80"));
    CColorAlarmCtl copy;
    s.ApplyToItem(copy);
    // Compared as bits, since as a float this pattern is a tiny number that says nothing to the
    // reader.
    EXPECT_EQ(std::bit_cast<uint32_t>(copy.Threshold()), 0x80u);
    EXPECT_TRUE(copy.IsTransparent());
    EXPECT_EQ(copy.StateColor(1), 7);
    EXPECT_TRUE(copy.BlinkFlag(1));
    EXPECT_EQ(copy.BlinkColor(1), 8);
    EXPECT_EQ(copy.Options(), CColorAlarmCtl::kColorFilling);
}

TEST(CondState, TheValueIsAFloatForTheOtherKindsAndTheTabsNameTheStates) {
    CCondState s;
    s.SetValueText(QStringLiteral("2.5"));
    EXPECT_EQ(s.Value(), 2.5f);
    EXPECT_EQ(s.ValueText(), QStringLiteral("2.5"));
    // Text that holds no number replaces the earlier 2.5 by 0 instead of leaving it.
    s.SetValueText(QStringLiteral("letters"));
    EXPECT_EQ(s.Value(), 0.0f);
    // The first id belongs to tab 0 and the second to tab 1. For kind 2 the ids run downwards,
    // 1180 before 1179, so putting them in rising order would swap the two captions.
    EXPECT_EQ(CCondState::TabCaptionIds(3), (std::array<uint32_t, 2>{1149, 1150}));
    EXPECT_EQ(CCondState::TabCaptionIds(2), (std::array<uint32_t, 2>{1180, 1179}));
    EXPECT_EQ(CCondState::TabCaptionIds(1), (std::array<uint32_t, 2>{1147, 1148}));
}

// ----- scale range, 3-D frame, mask, orientation -----

TEST(ScaleRangeState, UseScaleTakesTheBoundChannelsRange) {
    ObjChannelRec analog;
    analog.minimum = -50.0f;
    analog.maximum = 150.0f;
    // Keeps the -50 to 150 of the analog record, so the 0 to 256 expected below proves that a
    // discrete channel's own limits are not used.
    ObjChannelRec discrete = analog;
    discrete.flags = kChannelDiscrete;

    CScaleRangeState s;
    EXPECT_TRUE(s.UseScale(true, &discrete));
    EXPECT_EQ(s.minimum, 0.0f);
    EXPECT_EQ(s.maximum, 256.0f);
    EXPECT_TRUE(s.useScale);
    // The range is taken over even when the switch is turned off; only the useScale flag follows
    // the first argument.
    EXPECT_TRUE(s.UseScale(false, &analog));
    EXPECT_EQ(s.minimum, -50.0f);
    EXPECT_EQ(s.maximum, 150.0f);
    EXPECT_FALSE(s.useScale);
    // A discrete channel of the attributes block: ignored.
    EXPECT_FALSE(s.UseScale(true, nullptr, true));
    EXPECT_FALSE(s.useScale);
    // Without a channel record the switch still works, but there is nothing to take a range from,
    // so the earlier -50 stays.
    EXPECT_TRUE(s.UseScale(true, nullptr, false));
    EXPECT_TRUE(s.useScale);
    EXPECT_EQ(s.minimum, -50.0f);

    s.SetMaximumText(QStringLiteral("12,5"));
    // An empty field counts as 0, and does not keep the earlier minimum.
    s.SetMinimumText(QString());
    EXPECT_EQ(s.maximum, 12.0f);
    EXPECT_EQ(s.minimum, 0.0f);
    CCtl form;
    s.ApplyToItem(form);
    EXPECT_EQ(form.Maximum(), 12.0f);
    EXPECT_TRUE(form.UsesChannelRange());
    // The second store has to clear the form's flag, not merely leave it unset, because the first
    // one turned it on.
    s.useScale = false;
    s.ApplyToItem(form);
    EXPECT_FALSE(form.UsesChannelRange());
    CScaleRangeState back;
    back.LoadFromItem(form);
    EXPECT_EQ(back.MaximumText(), QStringLiteral("12"));
}

TEST(MaskState, TypedMasksAreHexAndKeepTheirLow16Bits) {
    // A longer number is not refused but loses its upper digits: "12345" becomes 0x2345. A 0x
    // prefix and leading blanks are accepted, "7g" stops at the g, and "-1" wraps round to all
    // sixteen bits.
    const std::pair<const char*, uint16_t> cases[] = {
        {"1f", 0x1F},   {"FFFF", 0xFFFF}, {"12345", 0x2345}, {"", 0},
        {"zz", 0},      {"0x10", 0x10},   {" 7g", 7},        {"123456789abcdef0", 0xDEF0},
        {"-1", 0xFFFF},
    };
    for (const auto& [text, mask] : cases)
        EXPECT_EQ(CMaskState::ParseMask(QString::fromLatin1(text)), mask) << text;

    CMaskState s;
    s.mask = 0x1F;
    // Bit 15 is 0x8000, which with 0x001F gives 0x801F, written in small letters and without a
    // prefix.
    s.SetBit(15, true);
    EXPECT_EQ(s.Text(), QStringLiteral("801f"));
    CCtl form;
    s.mask = 0x0F0;
    s.StoreMask(form);
    EXPECT_EQ(form.Mask(), 0x0F0);
    // The lowest bit set in 0x0F0 is bit 4, hence a shift of 4. It is derived when the mask is
    // stored and is not set separately.
    EXPECT_EQ(form.Shift(), 4);  // the shift follows the mask
}

TEST(BevelAndOrientState, TheyCopyTheFormsFieldsBothWays) {
    CFrameItem frame;
    frame.SetFrameFlags(0x000A);
    frame.SetLineWidth(7);
    // Three different colours are loaded and two are changed below, so a mix-up between the fields
    // would show. The 2 is never touched and has to arrive as it was.
    frame.SetColorIndex(true, 1, false);
    frame.SetColorIndex(false, 2, false);
    frame.SetShadowColor(3);
    CBevelState bevel;
    bevel.LoadFromItem(frame);
    EXPECT_EQ(bevel.flags, 0x000A);
    EXPECT_EQ(bevel.width, 7);
    // Takes 0x0008 out of 0x000A and leaves 0x0002, so the other flag is not disturbed.
    bevel.SetFlag(CBevelState::kFlagFilling, false);
    bevel.fleck = 4;
    bevel.shadow = 5;
    bevel.width = 300;  // only its low byte fits the form
    CFrameItem target;
    bevel.ApplyToItem(target);
    EXPECT_EQ(target.FrameFlags(), 0x0002);
    EXPECT_EQ(target.GetColorIndex(true), 4);
    EXPECT_EQ(target.GetColorIndex(false), 2);
    EXPECT_EQ(target.ShadowColor(), 5);
    // 300 is 256 + 44, so the form ends up with a width of 44.
    EXPECT_EQ(target.LineWidth(), 300 & 0xFF);

    CText text;
    COrientState orient;
    orient.vertical = true;
    orient.ApplyToItem(text);
    EXPECT_TRUE(text.IsVertical());
    COrientState back;
    back.LoadFromItem(text);
    EXPECT_TRUE(back.vertical);
    // Writes false over a form that is already vertical, to show that applying also clears the
    // setting.
    back.vertical = false;
    back.ApplyToItem(text);
    EXPECT_FALSE(text.IsVertical());
}

}  // namespace
