// The value forms inside a screen's body: registered, their records load
// into live forms and are written back byte for byte; without their
// classes the same records are kept as stored.

#include "forms/valueforms.h"

#include <gtest/gtest.h>

#include "forms/barctl.h"
#include "forms/commandlist.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/multibarctl.h"
#include "forms/transctl.h"
#include "forms/movectl.h"
#include "items/itemregistry.h"
#include "items/objectctl.h"
#include "items/rawitem.h"
#include "tests/forms/valueformfixtures.h"

namespace {

QByteArray WriteBody(const CObjectCtl& o, const RecordFormat& format) {
    BinaryWriter w(format);
    o.WriteBody(w, false);
    return w.Take();
}

void ReadBody(CObjectCtl& o, const QByteArray& bytes, const RecordFormat& format) {
    BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
    o.ReadBody(r);
    EXPECT_TRUE(r.AtEnd());
}

// A screen root with one form of each value kind, one with a dynamic.
void Fill(CObjectCtl& root, IItemContext* ctx) {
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

TEST(ValueFormsInABody, LoadLiveAndWriteBackTheSameBytes) {
    RegisterTransformDynamics();
    RegisterCommandLists();
    ValueContext ctx;
    for (FileEncoding encoding : {FileEncoding::Ansi, FileEncoding::Utf16}) {
        const RecordFormat format = FormatOf(encoding);
        CObjectCtl root(&ctx);
        Fill(root, &ctx);
        const QByteArray bytes = WriteBody(root, format);

        for (ItemKind kind : {200, 201, 241, 242}) ItemRegistry::Unregister(kind);
        CObjectCtl raw(&ctx);
        ReadBody(raw, bytes, format);
        ASSERT_EQ(raw.DynamicChildren().size(), 4u);
        for (const auto& child : raw.DynamicChildren())
            EXPECT_NE(dynamic_cast<const CRawItem*>(child.get()), nullptr);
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
        EXPECT_TRUE(ctx.warnings.empty());
        EXPECT_EQ(WriteBody(live, format).toHex(' '), bytes.toHex(' '));
    }
}

}  // namespace
