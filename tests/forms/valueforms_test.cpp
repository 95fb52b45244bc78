// The value forms inside a screen's body: registered, their records load
// into live forms and are written back byte for byte; without their
// classes the same records are kept as stored.

#include "forms/valueforms.h"

#include <gtest/gtest.h>

#include "forms/barctl.h"
#include "forms/commandlist.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/movectl.h"
#include "forms/multibarctl.h"
#include "forms/transctl.h"
#include "items/itemregistry.h"
#include "items/objectctl.h"
#include "items/rawitem.h"
#include "platform/com/comobject.h"
#include "project/channeltable.h"
#include "project/screen.h"
#include "suite/channelserver.h"
#include "tests/forms/valueformfixtures.h"

namespace {

QByteArray WriteBody(const CObjectCtl& o, const RecordFormat& format) {
    BinaryWriter w(format);
    o.WriteBody(w, false);
    return w.Take();
}

// The reader must end exactly at the last byte; a form that reads too little or too much of its
// record would shift whatever follows.
void ReadBody(CObjectCtl& o, const QByteArray& bytes, const RecordFormat& format) {
    BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
    o.ReadBody(r);
    EXPECT_TRUE(r.AtEnd());
}

// A screen root with one form of each value kind, one with a dynamic.
void Fill(CObjectCtl& root, IItemContext* ctx) {
    // The order in which the four forms are added is the order the test later checks by index:
    // text, bar, multibar, device.
    auto text = std::make_unique<CCtlText>(ctx);
    text->SetDescriptor(".1f");
    text->SetItemRect(CRect(0, 0, 50, 20));
    text->AddDynamic(std::make_unique<CMoveCtl>(ctx));
    root.AddChild(std::move(text));
    auto bar = std::make_unique<CBarCtl>(ctx);
    bar->SetType(CBarCtl::kTypeRangeColors);
    bar->SetItemRect(CRect(60, 0, 80, 100));
    root.AddChild(std::move(bar));
    auto multibar = std::make_unique<CMultiBarCtl>(ctx);
    multibar->Layers().resize(2);
    multibar->SetItemRect(CRect(90, 0, 110, 100));
    root.AddChild(std::move(multibar));
    auto device = std::make_unique<CDeviceCtl>(ctx);
    device->SetItemRect(CRect(120, 0, 180, 200));
    root.AddChild(std::move(device));
}

// The same bytes go through two readings, once with the four kinds unregistered and once
// registered, and both must write them back unchanged.
TEST(ValueFormsInABody, LoadLiveAndWriteBackTheSameBytes) {
    // The text form carries a dynamic, so these classes have to be registered before the live
    // reading can rebuild it.
    RegisterTransformDynamics();
    RegisterCommandLists();
    ValueContext ctx;
    for (FileEncoding encoding : {FileEncoding::Ansi, FileEncoding::Utf16}) {
        const RecordFormat format = FormatOf(encoding);
        CObjectCtl root(&ctx);
        Fill(root, &ctx);
        const QByteArray bytes = WriteBody(root, format);

        // Needed in each round, since the previous one registered the kinds again further down.
        // Otherwise the second encoding would never meet the raw items.
        for (ItemKind kind : {200, 201, 241, 242}) ItemRegistry::Unregister(kind);
        CObjectCtl raw(&ctx);
        ReadBody(raw, bytes, format);
        ASSERT_EQ(raw.DynamicChildren().size(), 4u);
        for (const auto& child : raw.DynamicChildren())
            EXPECT_NE(dynamic_cast<const CRawItem*>(child.get()), nullptr);
        // An item kept raw has to return its record untouched, so a screen with unknown kinds can
        // be saved without loss.
        EXPECT_EQ(WriteBody(raw, format), bytes);

        RegisterValueForms();
        CObjectCtl live(&ctx);
        ReadBody(live, bytes, format);
        const auto& children = live.DynamicChildren();
        ASSERT_EQ(children.size(), 4u);
        EXPECT_NE(dynamic_cast<const CCtlText*>(children[0].get()), nullptr);
        EXPECT_EQ(children[0]->Dynamics().size(), 1u);
        EXPECT_NE(dynamic_cast<const CBarCtl*>(children[1].get()), nullptr);
        EXPECT_NE(dynamic_cast<const CMultiBarCtl*>(children[2].get()), nullptr);
        EXPECT_NE(dynamic_cast<const CDeviceCtl*>(children[3].get()), nullptr);
        // Both readings share this context, so the check also covers warnings raised while the
        // records were kept raw.
        EXPECT_TRUE(ctx.warnings.empty());
        // Compared as spaced hex text so that a failure shows which bytes differ.
        EXPECT_EQ(WriteBody(live, format).toHex(' '), bytes.toHex(' '));
    }
}

// The value of each channel attribute: channel * 100 + attribute, as a float.
class AttributeServer : public ComObject<IChannelValue> {
public:
    // Just the table read is implemented; the other calls answer E_NOTIMPL, so values can reach
    // the forms by no other route.
    HRESULT StartCalculation(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT StopCalculation(int32_t) override { return E_NOTIMPL; }
    HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                       int32_t* milliseconds) override {
        *seconds = 0;
        *milliseconds = 0;
        for (ChannelSlot& slot : table) {
            // An entry without a channel stays as it is and is not marked as changed.
            if (slot.channel == 0xFFFF) continue;
            // The value names its own source: channel 4, attribute 27 reads as 427.0, so a value
            // delivered to the wrong binding shows at once.
            slot.value = FloatBits(float(slot.channel * 100 + slot.attribute));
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

// A context whose delivered entry is the channel table's.
class TableContext : public ValueContext {
public:
    const CChannelTable* table = nullptr;
    // Replaces the hand-set slot of the base class with the entry the channel table is delivering;
    // null until a table is set.
    const ChannelSlot* DeliveredSlot() const override {
        return table ? table->CurrentSlot() : nullptr;
    }
};

// Forms with several bindings get several values through one SetValue path and have to tell them
// apart by the entry being delivered.
TEST(ValueFormsInATable, EveryBindingOfAFormGetsItsOwnValue) {
    TableContext ctx;
    CChannelTable table;
    ctx.table = &table;
    ctx.emulating = true;
    CScreen screen(&ctx);
    auto device = std::make_unique<CDeviceCtl>(&ctx);
    device->SetChannel(4);
    device->SetAttribute(0);
    device->SetFlags(CDeviceCtl::kFlagRangeCheck | CDeviceCtl::kFlagSliderControls);
    // Puts the slider on a channel of its own, 6 with attribute 1, which must arrive as 601.
    device->SliderBinding() = {0, 6, 1};
    // The screen's root owns the form; the plain pointer is kept for the checks at the end.
    auto* d = static_cast<CDeviceCtl*>(screen.Root().AddChild(std::move(device), nullptr));
    auto multibar = std::make_unique<CMultiBarCtl>(&ctx);
    // The two layers share channel 5 and differ by attribute alone, so matching by channel would
    // give both the same value.
    for (uint8_t attribute : {2, 3}) {
        CMultiBarLayer layer;
        layer.channel = 5;
        layer.attribute = attribute;
        multibar->Layers().push_back(layer);
    }
    auto* m = static_cast<CMultiBarCtl*>(screen.Root().AddChild(std::move(multibar), nullptr));
    auto bar = std::make_unique<CBarCtl>(&ctx);
    bar->SetChannel(7);
    bar->SetAttribute(0);
    // Makes the bar take its scale from the channel, which adds the two limit entries counted
    // below.
    bar->SetStyle(bar->Style() | CSkvItem::kStyleChannelRange);
    auto* b = static_cast<CBarCtl*>(screen.Root().AddChild(std::move(bar), nullptr));

    CScreen* screens[] = {&screen};
    table.Build(screens);
    table.RefreshActiveScreen(&screen);
    // The device: value, two bound marks, the slider, four limits; the
    // layers one each; the bar its value and its two scale limits.
    EXPECT_EQ(table.ActiveCount(), 8 + 2 + 3);
    AttributeServer server;
    ASSERT_TRUE(table.ReadChannelValues(server));

    EXPECT_EQ(d->ValueAsFloat(d->ShownValue()), 400.0f);
    // The made-up values put the minimum, 427, above the maximum, 426. The form must store them as
    // delivered, without swapping or rejecting them.
    EXPECT_EQ(d->Minimum(), 427.0f);
    EXPECT_EQ(d->Maximum(), 426.0f);
    EXPECT_EQ(d->SliderValue(), 601.0f);
    // The limits follow the same rule: attribute 28 gives 428, and the 431 below comes from
    // attribute 31.
    EXPECT_EQ(d->LimitValue(CDeviceCtl::kAttrHAlarm), 428.0f);
    EXPECT_EQ(d->LimitValue(CDeviceCtl::kAttrLWarning), 431.0f);
    EXPECT_EQ(m->Layers()[0].value, 502.0f);
    EXPECT_EQ(m->Layers()[1].value, 503.0f);
    EXPECT_EQ(b->ValueAsFloat(), 700.0f);
    EXPECT_EQ(b->Maximum(), 726.0f);
    EXPECT_EQ(b->Minimum(), 727.0f);
}

}  // namespace
