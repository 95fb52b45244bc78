// Behaviour of the channel-bound base: values with masks, writes into the
// channel base, clicks and commands, bindings and their remapping, copying,
// and the window-hosting base.

#include "items/ctl.h"

#include <gtest/gtest.h>

#include <bit>

#include "fakeforms.h"
#include "fakeitemcontext.h"
#include "items/winctl.h"

namespace {

constexpr WindowId kView = 1;

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}
float Float(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

ObjChannelRec Entry(uint16_t channel, uint16_t flags) {
    ObjChannelRec e;
    e.channel = channel;
    e.flags = flags;
    return e;
}

class ApartCtl : public CCtl {
public:
    using CCtl::CCtl;
    bool CountsApart() const override { return true; }
};

class AnimatedCtl : public CCtl {
public:
    AnimatedCtl(IItemContext* ctx, ItemKind kind, bool animates)
        : CCtl(ctx), m_kind(kind), m_animates(animates) {}
    ItemKind GetKind() const override { return m_kind; }
    bool Animates() const override { return m_animates; }
    void Acknowledge(bool flag) override { acknowledged.push_back(flag); }
    std::vector<bool> acknowledged;

private:
    ItemKind m_kind;
    bool m_animates;
};

struct FixedBuffer : IValueBuffer {
    uint32_t value = 0;
    uint32_t BufferValue() const override { return value; }
};

struct FakeScreen : IItemScreen {
    int32_t next = 41;
    int32_t NewItemId() override { return ++next; }
    WindowId ViewId() const override { return kView; }
};

class CtlTest : public ::testing::Test {
protected:
    CtlTest() { ctx.windows[kView] = WindowKind::ScreenView; }

    FakeCommandList* GiveCommands(CCtl& ctl, uint16_t flags, uint8_t access = 0xFF) {
        auto list = MakeCommands(flags, access, {1});
        FakeCommandList* raw = list.get();
        ctl.SetCommands(std::move(list));
        return raw;
    }

    FakeItemContext ctx;
};

}  // namespace

TEST_F(CtlTest, ConstructionDefaults) {
    CCtl ctl(&ctx);
    EXPECT_EQ(ctl.State(), CSkvItem::kStateShow | CSkvItem::kStateChannelBound);
    EXPECT_EQ(ctl.Channel(), 0);
    EXPECT_EQ(ctl.Mask(), 0xFFFF);
    EXPECT_EQ(ctl.Shift(), 0);
    EXPECT_EQ(ctl.Minimum(), 0.0f);
    EXPECT_EQ(ctl.Maximum(), 100.0f);
    EXPECT_EQ(ctl.ItemId(), 0);
    EXPECT_EQ(ctl.Commands(), nullptr);
    EXPECT_FALSE(ctl.IsStatic());
    EXPECT_EQ(ctl.GetKind(), 0);
}

TEST_F(CtlTest, SetValueWithMasks) {
    struct Case {
        const char* name;
        uint16_t valueFlags;
        uint16_t mask;
        uint32_t raw;
        uint32_t shown;
    };
    const Case cases[] = {
        {"integer, mask 0x0F00", 1, 0x0F00, 0x1234, 2},
        {"integer, no mask keeps all 32 bits", 1, 0xFFFF, 0xFFFF1234, 0xFFFF1234},
        {"integer, mask 0x8000", 1, 0x8000, 0xFFFF8000, 1},
        {"float, mask 0x0001", 0, 0x0001, Bits(3.7f), Bits(1.0f)},
        {"float, mask 0x0006", 0, 0x0006, Bits(7.9f), Bits(3.0f)},
        {"float, no mask", 0, 0xFFFF, Bits(3.7f), Bits(3.7f)},
        {"float NaN, mask", 0, 0x0001, 0x7FC00000, Bits(0.0f)},
    };
    for (const Case& c : cases) {
        CCtl ctl(&ctx);
        ctl.SetValueFlags(c.valueFlags);
        ctl.SetMask(c.mask);
        ctl.SetValue(c.raw, 0);
        EXPECT_EQ(ctl.ShownValue(), c.shown) << c.name;
    }
}

TEST_F(CtlTest, SetValueMarksChanges) {
    CCtl ctl(&ctx);
    ctl.SetValueFlags(1);
    ctl.SetValue(5, 0);
    EXPECT_TRUE(ctl.State() & CSkvItem::kStateChanged);
    ctl.ClearChanged();
    ctl.SetValue(5, 0);
    EXPECT_FALSE(ctl.State() & CSkvItem::kStateChanged);
    // As floats 0 and 0x80000000 are equal; as integers they differ.
    ctl.SetValue(0, 0);
    ctl.ClearChanged();
    ctl.SetValue(0x80000000, 0);
    EXPECT_TRUE(ctl.State() & CSkvItem::kStateChanged);

    // The first distribution after emulation start marks every form.
    ctl.ClearChanged();
    ctx.firstPass = true;
    ctl.SetValue(0x80000000, 0);
    EXPECT_TRUE(ctl.State() & CSkvItem::kStateChanged);

    // Floats compare as floats: -0.0 after 0.0 is no change.
    CCtl analog(&ctx);
    ctx.firstPass = false;
    analog.SetValue(Bits(0.0f), 0);
    analog.ClearChanged();
    analog.SetValue(Bits(-0.0f), 0);
    EXPECT_FALSE(analog.State() & CSkvItem::kStateChanged);
}

TEST_F(CtlTest, UseBufferShowsTheOwnersValue) {
    CCtl ctl(&ctx);
    FixedBuffer buffer;
    buffer.value = 99;
    ctl.SetBufferOwner(&buffer);
    ctl.SetValue(5, 0);
    EXPECT_EQ(ctl.ShownValue(), 5u) << "without the style flag the own value is shown";
    ctl.SetUsesBuffer(true);
    EXPECT_TRUE(ctl.UsesBuffer());
    ctl.SetValue(5, 0);
    EXPECT_EQ(ctl.ShownValue(), 99u);
}

TEST_F(CtlTest, EmulateWriteMergesMaskedBits) {
    struct Case {
        const char* name;
        uint16_t formFlags;  // the form's value flags
        bool typeKnown;
        uint16_t channelFlags;  // the channel record's
        uint16_t mask;
        uint32_t current;
        uint32_t value;
        uint32_t written;
        int reads;
    };
    const Case cases[] = {
        {"integer 5 placed into 0x0F00 keeps bits 16-31", 1, true, 0, 0x0F00, 0xABCD1234,
         ShiftIntoMask(5, 0x0F00, 8), 0xABCD1534,
         1},
        {"integer without mask is the whole value", 1, true, 0, 0xFFFF, 0xABCD1234, 0x12345678,
         0x12345678, 0},
        {"float without mask is written unread", 0, true, 0, 0xFFFF, Bits(1.0f), Bits(2.5f),
         Bits(2.5f), 0},
        {"float 1.0 into bit 0 of 6.0", 0, true, 0, 0x0001, Bits(6.0f), Bits(1.0f), Bits(7.0f), 1},
        {"float 0.9 truncates to 0", 0, true, 0, 0x0002, Bits(6.0f), Bits(0.9f), Bits(4.0f), 1},
        {"type from the channel record", 0, false, 1, 0x00F0, 0x0000FF0F, 0x30, 0x0000FF3F, 1},
        {"bits outside the mask are not written", 1, true, 0, 0x00F0, 0x0000FF0F, 0xFFFF0035,
         0x0000FF3F, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.channels = FakeChannels();
        ctx.channels.channels[7].valueFlags = c.channelFlags;
        ctx.channels.channels[7].values[3] = c.current;
        ctx.operatorId = 12;
        CCtl ctl(&ctx);
        ctl.SetValueFlags(c.formFlags);
        ASSERT_TRUE(ctl.EmulateWrite(c.value, 7, 3, c.typeKnown, c.mask));
        ASSERT_EQ(ctx.channels.writes.size(), 1u);
        EXPECT_EQ(ctx.channels.writes[0].raw, c.written)
            << std::hex << ctx.channels.writes[0].raw << " " << Float(ctx.channels.writes[0].raw);
        EXPECT_EQ(ctx.channels.writes[0].channel, 7);
        EXPECT_EQ(ctx.channels.writes[0].attribute, 3);
        EXPECT_EQ(ctx.channels.writes[0].operatorId, 12);
        EXPECT_EQ(ctx.channels.reads, c.reads);
    }
}

TEST_F(CtlTest, EmulateWriteFailures) {
    CCtl ctl(&ctx);
    ctl.SetValueFlags(1);
    ctx.connected = false;
    EXPECT_FALSE(ctl.EmulateWrite(1, 7, 3, true, 0x00FF));
    ctx.connected = true;
    ctx.channels.channels[7].values[3] = 0;
    ctx.channels.readResult = E_FAIL;
    EXPECT_FALSE(ctl.EmulateWrite(1, 7, 3, true, 0x00FF));
    EXPECT_TRUE(ctx.channels.writes.empty());
    ctx.channels.readResult = S_OK;
    ctx.channels.writeResult = HRESULT(0x00000001);  // low bits set: not a success
    EXPECT_FALSE(ctl.EmulateWrite(1, 7, 3, true, 0x00FF));
}

TEST_F(CtlTest, MaskHelpers) {
    EXPECT_EQ(ShiftIntoMask(5, 0x0F00, 8), 0x0500u);
    EXPECT_EQ(ShiftIntoMask(0x1F, 0x0F00, 8), 0x0F00u);
    EXPECT_EQ(ExtractBits(0x1234, 0x0F00, 8), 2u);
    EXPECT_EQ(ShiftIntoMask(0xDEADBEEF, 0xFFFF, 0), 0xDEADBEEFu);
    EXPECT_EQ(ExtractBits(0xDEADBEEF, 0xFFFF, 0), 0xDEADBEEFu);
    CCtl ctl(&ctx);
    ctl.SetMask(0x0030);
    EXPECT_EQ(ctl.Shift(), 4);
    EXPECT_EQ(ctl.InsertMaskedValue(2), 0x20u);
    EXPECT_EQ(ctl.ExtractMaskedValue(0xFF), 3u);
}

TEST_F(CtlTest, ClicksRunCommandsOnlyInEmulationWithRights) {
    ctx.emulating = true;
    CCtl ctl(&ctx);
    ctl.SetItemRect(CRect(0, 10, 20, 0));
    FakeCommandList* press = GiveCommands(ctl, ICommandList::kRunOnPress, 0x02);

    EXPECT_TRUE(ctl.OnLButtonDown(kView, 5, 5, nullptr, 0));
    EXPECT_EQ(press->executed, 1);
    EXPECT_TRUE(ctl.OnLButtonUp(kView, 5, 5, nullptr, 0));
    EXPECT_EQ(press->applied, 1);
    EXPECT_EQ(press->executed, 1);
    EXPECT_FALSE(ctl.OnLButtonDown(kView, 25, 5, nullptr, 0)) << "outside the form";

    ctx.operatorRights = 0x01;  // no common bit with the access mask
    EXPECT_FALSE(ctl.OnLButtonDown(kView, 5, 5, nullptr, 0));
    EXPECT_EQ(ctx.beeps, 0);
    EXPECT_FALSE(ctl.RunCommands());
    EXPECT_EQ(ctx.beeps, 1);
    ctx.operatorRights = 0xFF;

    FakeCommandList* release = GiveCommands(ctl, 0);
    EXPECT_TRUE(ctl.OnLButtonDown(kView, 5, 5, nullptr, 0));
    EXPECT_EQ(release->executed, 0);
    EXPECT_TRUE(ctl.OnLButtonUp(kView, 5, 5, nullptr, 0));
    EXPECT_EQ(release->executed, 1);
    EXPECT_TRUE(ctl.CommandsRunOnRelease());
    EXPECT_FALSE(ctl.CommandsRunOnPress());

    ctl.SetState(ctl.State() | CSkvItem::kStateCommandsOff);
    EXPECT_FALSE(ctl.OnLButtonDown(kView, 5, 5, nullptr, 0));
    EXPECT_FALSE(ctl.OnLButtonUp(kView, 5, 5, nullptr, 0));
    ctl.SetState(ctl.State() & ~CSkvItem::kStateCommandsOff);

    ctx.emulating = false;
    EXPECT_FALSE(ctl.OnLButtonDown(kView, 5, 5, nullptr, 0));
    EXPECT_EQ(release->executed, 1);
}

TEST_F(CtlTest, HitTestInEmulationNeedsVisibleCommands) {
    CCtl ctl(&ctx);
    ctl.SetItemRect(CRect(0, 100, 200, 0));
    EXPECT_NE(ctl.HitTest(0, 50, false, nullptr), nullptr) << "editing: the outline hits";
    ctx.emulating = true;
    EXPECT_EQ(ctl.HitTest(0, 50, false, nullptr), nullptr) << "no commands: never hit";
    ctl.SetCommands(MakeCommands(0, 255, {}));
    EXPECT_EQ(ctl.HitTest(50, 50, false, nullptr), nullptr) << "an empty list is no commands";
    GiveCommands(ctl, 0);
    EXPECT_NE(ctl.HitTest(50, 50, false, nullptr), nullptr) << "always the precise test";
    ctl.SetHidden(kView, true);
    EXPECT_EQ(ctl.HitTest(50, 50, true, nullptr), nullptr);
    EXPECT_FALSE(ctl.IsVisible());
    ctx.emulating = false;
    EXPECT_TRUE(ctl.IsVisible()) << "outside emulation a channel-bound form is always visible";
}

TEST_F(CtlTest, CopyFromTakesTheBindingAndCommandsWhenThereAreAny) {
    CCtl source(&ctx);
    source.SetBinding({3, 0x12, 5, 1}, false);
    source.SetValue(9, 0);
    ASSERT_EQ(source.ShownValue(), 9u);
    source.SetMask(0x0F00);
    source.SetRange(-5.0f, 5.0f);
    source.SetText(QStringLiteral("txt"));
    source.SetItemId(77);
    source.SetEditState(CSkvItem::kEditVertices);

    CCtl target(&ctx);
    FakeCommandList* own = GiveCommands(target, 0x1);
    target.CopyFrom(source);
    EXPECT_EQ(target.Commands(), own) << "a source without commands keeps the target's";
    EXPECT_EQ(target.SourceId(), 3);
    EXPECT_EQ(target.Channel(), 0x12);
    EXPECT_EQ(target.Attribute(), 5);
    EXPECT_EQ(target.ValueFlags(), 1);
    EXPECT_EQ(target.Mask(), 0x0F00);
    EXPECT_EQ(target.Shift(), 8);
    EXPECT_EQ(target.Minimum(), -5.0f);
    EXPECT_EQ(target.Maximum(), 5.0f);
    EXPECT_EQ(target.Text(), QStringLiteral("txt"));
    EXPECT_EQ(target.ItemId(), 0);
    EXPECT_EQ(target.ShownValue(), 0u);
    EXPECT_EQ(target.EditState(), CSkvItem::kEditSelected);

    source.SetCommands(MakeCommands(0x4, 0x3, {10, 20}));
    target.CopyFrom(source);
    ASSERT_NE(target.Commands(), nullptr);
    EXPECT_NE(target.Commands(), source.Commands());
    EXPECT_EQ(target.Commands()->Flags(), 0x4);
    EXPECT_EQ(target.Commands()->AccessMask(), 0x3);
    EXPECT_EQ(target.Commands()->Count(), 2u);

    const std::unique_ptr<CSkvItem> clone = source.Clone();
    auto* ctlClone = dynamic_cast<CCtl*>(clone.get());
    ASSERT_NE(ctlClone, nullptr);
    EXPECT_EQ(ctlClone->Channel(), 0x12);
    EXPECT_EQ(ctlClone->Commands()->Count(), 2u);
}

TEST_F(CtlTest, BindingsCountAndGroup) {
    CCtl plain(&ctx);
    plain.SetBinding({1, 10, 2, 0}, false);
    CCtl ranged(&ctx);
    ranged.SetBinding({1, 10, 2, 0}, false);
    ranged.SetStyle(CSkvItem::kStyleChannelRange);
    ApartCtl apart(&ctx);
    apart.SetBinding({1, 11, 2, 0}, false);
    ranged.AddDynamic(std::make_unique<FakeDynamic>(&ctx));

    int count = 0;
    int apartCount = 0;
    plain.CountBindings(count, apartCount);
    ranged.CountBindings(count, apartCount);  // 3, and 1 for its dynamic
    apart.CountBindings(count, apartCount);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(apartCount, 1);

    // A prepared table with a spare entry; the rest is appended.
    std::vector<BindingGroup> groups(1);
    int used = 0;
    for (CCtl* form : std::initializer_list<CCtl*>{&plain, &ranged, &apart})
        form->CollectBindingGroups(groups, used, true, nullptr);
    ASSERT_EQ(used, 3);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].channel, 10);
    EXPECT_EQ(groups[0].attribute, 2);
    EXPECT_EQ(groups[0].forms, (std::vector<CCtl*>{&plain, &ranged}));
    EXPECT_EQ(groups[1].attribute, CCtl::kAttrRangeMin);
    EXPECT_EQ(groups[2].attribute, CCtl::kAttrRangeMax);
    EXPECT_EQ(groups[2].forms, (std::vector<CCtl*>{&ranged}));

    // The other pass takes only the forms counted apart, without ranges.
    std::vector<BindingGroup> apartGroups;
    int apartUsed = 0;
    for (CCtl* form : std::initializer_list<CCtl*>{&plain, &ranged, &apart})
        form->CollectBindingGroups(apartGroups, apartUsed, false, nullptr);
    ASSERT_EQ(apartUsed, 1);
    EXPECT_EQ(apartGroups[0].channel, 11);
    EXPECT_EQ(apartGroups[0].forms, (std::vector<CCtl*>{&apart}));

    std::vector<ItemBindingRec> records;
    EXPECT_TRUE(ranged.CollectBindings(records));
    EXPECT_EQ(records, (std::vector<ItemBindingRec>{{1, 10, 2, 0}}));
}

TEST_F(CtlTest, SetBindingKeepsTheAttributeWhenAskedAndTellsTheCommands) {
    CCtl ctl(&ctx);
    FakeCommandList* list = GiveCommands(ctl, 0);
    ctl.SetAttribute(9);
    ctl.SetBinding({4, 20, 3, 1}, true);
    EXPECT_EQ(ctl.SourceId(), 4);
    EXPECT_EQ(ctl.Channel(), 20);
    EXPECT_EQ(ctl.Attribute(), 9);
    EXPECT_EQ(ctl.ValueFlags(), 1);
    ASSERT_EQ(list->bindings.size(), 1u);
    ctl.SetBinding({4, 20, 3, 1}, false);
    EXPECT_EQ(ctl.Attribute(), 3);
}

TEST_F(CtlTest, RefreshBindingUnbindsOnlyMissingChannels) {
    ctx.channels.channels[10].valueFlags = 1;
    CCtl ctl(&ctx);
    FakeCommandList* list = GiveCommands(ctl, 0);

    ctl.SetChannel(10);
    ctl.RefreshBinding();
    EXPECT_EQ(ctl.Channel(), 10);
    EXPECT_EQ(ctl.ValueFlags(), 1);
    EXPECT_EQ(list->refreshed, 1);

    ctx.channels.recordResult = E_FAIL;  // the base cannot answer
    ctl.RefreshBinding();
    EXPECT_EQ(ctl.Channel(), 10);
    EXPECT_EQ(ctx.missingChannelWarnings, 0);
    EXPECT_EQ(ctx.warnings.size(), 1u);
    ctx.channels.recordResult = S_OK;

    ctl.SetChannel(11);  // not in the base
    ctl.RefreshBinding();
    EXPECT_EQ(ctl.Channel(), CCtl::kNoChannel);
    EXPECT_EQ(ctx.missingChannelWarnings, 1);
    ctl.RefreshBinding();  // already unbound: nothing more
    EXPECT_EQ(ctx.missingChannelWarnings, 1);
    EXPECT_EQ(list->refreshed, 1);

    ctx.connected = false;
    ctl.SetChannel(11);
    ctl.RefreshBinding();
    EXPECT_EQ(ctl.Channel(), 11);
}

TEST_F(CtlTest, QueryChannelFlag) {
    ctx.channels.channels[1].valueFlags = 1;
    ctx.channels.channels[2].valueFlags = 0;
    CCtl ctl(&ctx);
    EXPECT_TRUE(ctl.QueryChannelFlag(1));
    EXPECT_FALSE(ctl.QueryChannelFlag(2));
    EXPECT_FALSE(ctl.QueryChannelFlag(3));
}

TEST_F(CtlTest, RemapToTable) {
    const ObjChannelRec table[] = {Entry(5, 1), Entry(6, 0), Entry(7, 1)};
    struct Case {
        const char* name;
        std::span<const ObjChannelRec> table;
        uint16_t channel, flags;
        uint16_t expectedChannel, expectedFlags;
        uint8_t expectedAttribute;
    };
    const Case cases[] = {
        {"empty table changes nothing", {}, 9, 0, 9, 0, 4},
        {"no match binds to the first entry, flags differ", table, 9, 0, 5, 1, 0},
        {"no match, same flags keeps the attribute", table, 9, 1, 5, 1, 4},
        {"match takes that entry's flags", table, 6, 1, 6, 0, 0},
        {"match with the same flags", table, 7, 1, 7, 1, 4},
    };
    for (const Case& c : cases) {
        CCtl ctl(&ctx);
        FakeCommandList* list = GiveCommands(ctl, 0);
        ctl.SetBinding({2, c.channel, 4, c.flags}, false);
        ctl.RemapToTable(c.table);
        EXPECT_EQ(ctl.Channel(), c.expectedChannel) << c.name;
        EXPECT_EQ(ctl.ValueFlags(), c.expectedFlags) << c.name;
        EXPECT_EQ(ctl.Attribute(), c.expectedAttribute) << c.name;
        EXPECT_EQ(list->remapped, c.table.empty() ? 0 : 1) << c.name;
    }
}

TEST_F(CtlTest, ChannelsAndArgumentIndexes) {
    const ObjChannelRec arguments[] = {Entry(30, 0), Entry(31, 0)};
    const ObjChannelRec source[] = {Entry(31, 1), Entry(31, 0)};
    CCtl ctl(&ctx);
    ctl.SetChannel(31);
    ctl.MapChannelsToIndex(arguments);
    EXPECT_EQ(ctl.Channel(), 1);
    ctl.MapIndexToChannels(8, arguments, source);
    EXPECT_EQ(ctl.SourceId(), 8);
    EXPECT_EQ(ctl.Channel(), 31);
    EXPECT_EQ(ctl.ValueFlags(), 1) << "flags of the first source entry with the channel";

    ctl.SetChannel(99);
    ctl.MapChannelsToIndex(arguments);
    EXPECT_EQ(ctl.Channel(), 0) << "unknown channels map to index 0";
    ctl.SetChannel(5);  // an index past the table stays as it is
    ctl.MapIndexToChannels(8, arguments, source);
    EXPECT_EQ(ctl.Channel(), 5);
}

TEST_F(CtlTest, AnimationRegistration) {
    std::vector<ItemValueRef> animated;
    AnimatedCtl runningLine(&ctx, kKindRunningLine, false);
    AnimatedCtl blinking(&ctx, kKindDynamicText, true);
    AnimatedCtl steady(&ctx, kKindDynamicText, false);
    CCtl plain(&ctx);
    for (CCtl* form : std::initializer_list<CCtl*>{&runningLine, &blinking, &steady, &plain})
        form->RegisterAnimation(animated, 4);
    ASSERT_EQ(animated.size(), 2u);
    EXPECT_EQ(animated[0].form, &runningLine);
    EXPECT_EQ(animated[1].form, &blinking);
    EXPECT_EQ(animated[1].value, 4u);
}

TEST_F(CtlTest, SetEmulationMarksChangedAndAcknowledgesOnLeaving) {
    ctx.emulating = true;
    AnimatedCtl ctl(&ctx, kKindDynamicText, false);
    ctl.SetEmulation(true, kView, false);
    EXPECT_TRUE(ctl.State() & CSkvItem::kStateChanged);
    EXPECT_TRUE(ctl.acknowledged.empty());
    ctl.ClearChanged();
    ctl.SetEmulation(false, kView, true);
    EXPECT_TRUE(ctl.State() & CSkvItem::kStateChanged);
    EXPECT_EQ(ctl.acknowledged, std::vector<bool>{false});
}

TEST_F(CtlTest, AssignNewIdComesFromTheTargetScreen) {
    FakeScreen screen;
    CCtl ctl(&ctx);
    ctl.AssignNewId(screen);
    EXPECT_EQ(ctl.ItemId(), 42);
    EXPECT_EQ(ctl.OwnerWnd(), kView);
    EXPECT_TRUE(ctl.HasId(42));
    EXPECT_FALSE(ctl.HasId(41));
}

TEST_F(CtlTest, WindowFormTakesTheStyleBarFont) {
    LOGFONT font;
    font.lfHeight = -12;
    font.lfWeight = FW_BOLD;
    font.SetFaceName(QStringLiteral("Arial"));
    ctx.windowFont = font;
    CWinCtl withBar(&ctx);
    ASSERT_NE(withBar.GetFontRecord(), nullptr);
    EXPECT_EQ(*withBar.GetFontRecord(), font);
    EXPECT_EQ(withBar.GetColorIndex(true), 15);
    EXPECT_TRUE(withBar.CanResize(false));
    EXPECT_FALSE(withBar.CanResize(true));
    EXPECT_EQ(withBar.GetChildHwnd(), 0u);

    ctx.windowFont.reset();
    CWinCtl withoutBar(&ctx);
    EXPECT_EQ(*withoutBar.GetFontRecord(), LOGFONT());
    EXPECT_TRUE(CCtl(&ctx).CanResize(true));

    const std::unique_ptr<CSkvItem> clone = withBar.Clone();
    EXPECT_NE(dynamic_cast<CWinCtl*>(clone.get()), nullptr);
}
