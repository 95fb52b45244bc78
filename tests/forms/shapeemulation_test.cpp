// Shape and free forms in emulation, fed by the document's channel table
// from a scripted channel server: the values of each bound attribute reach
// the form that asked for them, told apart by the entry being delivered.

#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "forms/freebarctl.h"
#include "forms/freeforms.h"
#include "forms/hideshowcommand.h"
#include "forms/shapeforms.h"
#include "items/rectitem.h"
#include "platform/com/comobject.h"
#include "project/channeltable.h"
#include "project/screen.h"
#include "suite/channelserver.h"
#include "tests/forms/commandfixtures.h"

namespace {

// A form context that reads the entry being delivered from the table.
class TableContext : public CommandContext {
public:
    // Stays null until a test sets it. With no table the context reports no first pass and
    // attribute -1.
    const CChannelTable* table = nullptr;
    bool IsFirstDistributionPass() const override {
        return table && table->IsFirstDistributionPass();
    }
    int DeliveredAttribute() const override {
        // -1 means that no entry is being delivered. Zero could not say so, because attribute 0 is
        // the one that carries the value itself.
        const ChannelSlot* slot = table ? table->CurrentSlot() : nullptr;
        return slot ? slot->attribute : -1;
    }
};

// Answers each (channel, attribute) with the value the test set; every
// entry counts as changed.
class ScriptedServer : public ComObject<IChannelValue> {
public:
    std::map<std::pair<uint16_t, uint8_t>, uint32_t> values;

    HRESULT StartCalculation(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT StopCalculation(int32_t) override { return E_NOTIMPL; }
    HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                       int32_t* milliseconds) override {
        *seconds = 0;
        *milliseconds = 0;
        for (ChannelSlot& slot : table) {
            // Entries with channel 0xFFFF keep both value and flags, so this server never marks
            // them as changed.
            if (slot.channel == 0xFFFF) continue;
            // The map lookup adds a missing key with value 0, so a pair the test did not script
            // reads as 0 instead of failing.
            slot.value = values[{slot.channel, slot.attribute}];
            slot.flags |= kSlotChanged;
        }
        return S_OK;
    }
    HRESULT LoadChannelBase(int32_t, const QString&, const QString&, int32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT WriteValue(int32_t, uint16_t, uint8_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT ReadValue(uint16_t, uint8_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetResultObject(IUnknown**) override { return E_NOTIMPL; }
    HRESULT ReadChannelText(uint16_t, uint8_t, QString*) override { return E_NOTIMPL; }
    HRESULT WriteChannelComment(int32_t, int64_t, const QString&) override { return E_NOTIMPL; }
};

}  // namespace

TEST(ShapeEmulationTest, BarTakesItsValueAndChannelLimitsFromTheTable) {
    RegisterShapeForms();
    TableContext ctx;
    CChannelTable table;
    ctx.table = &table;
    ctx.emulating = true;
    CScreen screen(&ctx);
    auto bar = std::make_unique<CFreeBarCtl>(&ctx);
    auto rect = std::make_unique<CRectItem>(&ctx);
    rect->SetItemRect(CRect(0, 0, 100, 20));
    bar->SetShape(std::move(rect));
    bar->SetOptions(CFreeBarCtl::kOptionHorizontal);
    bar->SetChannel(10);
    // The channel range style makes the bar take its limits from its channel too: attribute 0 for
    // the value, 26 for the maximum and 27 for the minimum. These are the three active entries
    // expected below.
    bar->SetStyle(bar->Style() | CSkvItem::kStyleChannelRange);
    // The screen takes over the bar, so the test goes on through the pointer that AddChild
    // returns.
    auto* live = static_cast<CFreeBarCtl*>(screen.Root().AddChild(std::move(bar), nullptr));
    CScreen* screens[] = {&screen};
    table.Build(screens);
    table.RefreshActiveScreen(&screen);
    ASSERT_EQ(table.ActiveCount(), 3);

    ComPtr<ScriptedServer> server = MakeCom<ScriptedServer>();
    // The three numbers differ, so a value delivered to the wrong place shows up in the checks
    // below.
    server->values[{10, 0}] = Bits(150);
    server->values[{10, 26}] = Bits(200);
    server->values[{10, 27}] = Bits(100);
    ASSERT_TRUE(table.ReadChannelValues(*server));
    EXPECT_FLOAT_EQ(live->Minimum(), 100);
    EXPECT_FLOAT_EQ(live->Maximum(), 200);
    EXPECT_EQ(live->ShownValue(), Bits(150));
    // The figure is 100 units wide and the limits span 200 - 100 = 100, which gives one unit per
    // value unit.
    EXPECT_FLOAT_EQ(live->Scale(), 1.0f);
}

TEST(ShapeEmulationTest, HiderFedByTheTableHidesItsForms) {
    RegisterShapeForms();
    CommandListFactory lists;
    TableContext ctx;
    CChannelTable table;
    ctx.table = &table;
    ctx.emulating = true;
    ctx.windows[7] = WindowKind::ScreenView;
    CScreen screen(&ctx);
    auto target = std::make_unique<CCtl>(&ctx);
    target->SetChannel(3);
    CCtl* shown = static_cast<CCtl*>(screen.Root().AddChild(std::move(target), &screen));
    shown->SetOwnerWnd(7);
    // The hide command names its target by item id, so the host has to map that id to the live
    // form.
    ctx.host.forms[shown->ItemId()] = shown;
    auto hider = std::make_unique<CFreeHiderCtl>(&ctx);
    hider->SetChannel(4);
    // The server answers with the plain integers 1 and 0 here, not with the bits of a float, so
    // the hider must read its value as an integer.
    hider->SetValueFlags(CCtl::kValueInteger);
    hider->HideCommand()->SetTargets({shown->ItemId()});
    auto* live = static_cast<CFreeHiderCtl*>(screen.Root().AddChild(std::move(hider), &screen));
    live->SetOwnerWnd(7);
    live->SetEmulation(true, 7, true);
    CScreen* screens[] = {&screen};
    table.Build(screens);
    table.RefreshActiveScreen(&screen);

    ComPtr<ScriptedServer> server = MakeCom<ScriptedServer>();
    server->values[{4, 0}] = 1;
    ASSERT_TRUE(table.ReadChannelValues(*server));
    EXPECT_TRUE(shown->State() & CSkvItem::kStateHidden);
    // The same table is read again with 0, which shows that hiding is undone by the value and
    // needs no rebuild.
    server->values[{4, 0}] = 0;
    ASSERT_TRUE(table.ReadChannelValues(*server));
    EXPECT_FALSE(shown->State() & CSkvItem::kStateHidden);
}
