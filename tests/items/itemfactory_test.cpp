// The item factory as a table over the kind codes: the form classes of the
// table once registered, null while a class is not built, and a plain form
// keeping its kind for every other code, the dynamics included.

#include "items/itemfactory.h"

#include <gtest/gtest.h>

#include <set>

#include "fakeforms.h"
#include "fakeitemcontext.h"
#include "items/itemregistry.h"
#include "items/objectctl.h"
#include "items/plainitem.h"

namespace {

// The kinds of the form table.
const std::set<ItemKind> kTable = {130, 132, 133, 142, 143, 144, 157, 158, 159, 160, 161,
                                   169, 170, 200, 201, 202, 203, 205, 206, 207, 208, 210,
                                   211, 212, 213, 237, 238, 239, 240, 241, 242, 243};

class TaggedCtl : public CCtl {
public:
    using CCtl::CCtl;
    ItemKind GetKind() const override { return 130; }
};

}  // namespace

TEST(ItemFactory, TableOverTheKindCodes) {
    FakeItemContext ctx;
    EXPECT_EQ(std::set<ItemKind>(FormClassKinds().begin(), FormClassKinds().end()), kTable);
    std::vector<ItemKind> kinds;
    for (int k = 129; k <= 244; ++k) kinds.push_back(ItemKind(k));
    for (ItemKind k : {kKindMoving, kKindScaling, kKindRotating}) kinds.push_back(k);
    for (ItemKind kind : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(HasFormClass(kind), kTable.count(kind) == 1);
        std::unique_ptr<CSkvItem> item = CreateItemByKind(kind, &ctx);
        // A kind of the table has its class once the class has joined the
        // registry, and nothing before.
        const bool table = kTable.count(kind) == 1;
        if (table && !ItemRegistry::IsRegistered(kind)) {
            EXPECT_EQ(item, nullptr) << "a class not built yet";
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetKind(), kind);
        EXPECT_EQ(&item->Context(), &ctx);
        if (table) {
            EXPECT_EQ(dynamic_cast<CPlainItem*>(item.get()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<CPlainItem*>(item.get()), nullptr);
            EXPECT_STREQ(item->GetRuntimeClass(), "CSkvItem");
            EXPECT_TRUE(item->IsStatic());
        }
    }
    EXPECT_TRUE(ItemRegistry::IsRegistered(kKindObject));
    auto object = CreateItemByKind(kKindObject, &ctx);
    EXPECT_NE(dynamic_cast<CObjectCtl*>(object.get()), nullptr);
    EXPECT_EQ(object->GetIconId(), kKindObject);
}

TEST(ItemFactory, RegistryServesOnlyTheKindsOfTheTable) {
    FakeItemContext ctx;
    CreateItemByKind(0, &ctx);
    ItemRegistry::Register(130, [](IItemContext* c) { return std::make_unique<TaggedCtl>(c); });
    ItemRegistry::Register(204, [](IItemContext* c) { return std::make_unique<TaggedCtl>(c); });
    FakeDynamicRegistration dynamics;  // 1134 is registered for owners' readers

    EXPECT_NE(dynamic_cast<TaggedCtl*>(CreateItemByKind(130, &ctx).get()), nullptr);
    // The Local Window has no class of its own, whatever is registered.
    auto local = CreateItemByKind(204, &ctx);
    EXPECT_NE(dynamic_cast<CPlainItem*>(local.get()), nullptr);
    EXPECT_EQ(local->GetKind(), 204);
    // Dynamics are never made by the factory.
    auto dynamic = CreateItemByKind(kKindMoving, &ctx);
    EXPECT_NE(dynamic_cast<CPlainItem*>(dynamic.get()), nullptr);

    ItemRegistry::Unregister(130);
    ItemRegistry::Unregister(204);
    EXPECT_EQ(CreateItemByKind(130, &ctx), nullptr);
}

TEST(ItemFactory, PlainFormKeepsItsKindThroughRecordAndClone) {
    FakeItemContext ctx;
    auto item = CreateItemByKind(209, &ctx);
    item->SetItemRect(CRect(1, 2, 3, 4));
    item->SetName(QStringLiteral("Bipos"));
    auto copy = item->Clone();
    EXPECT_EQ(copy->GetKind(), 209);
    EXPECT_EQ(copy->Name(), QStringLiteral("Bipos"));
    BinaryWriter w;
    copy->Save(w, copy->GetKind());
    BinaryReader r(w.Data(), QStringLiteral("test"));
    auto read = CreateItemByKind(r.U16(), &ctx);
    read->Load(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(read->GetKind(), 209);
    EXPECT_EQ(read->ItemRect(), CRect(1, 2, 3, 4));
}
