// The free forms: hiding, re-binding and screen jumps driven by their
// values in emulation, their records and names, and their XML.

#include "forms/freeforms.h"

#include <gtest/gtest.h>

#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/relinkcommand.h"
#include "forms/shapeforms.h"
#include "forms/transctl.h"
#include "items/itemfactory.h"
#include "items/xmlout.h"
#include "tests/forms/commandfixtures.h"

namespace {

// Puts two target forms, 12 and 40, on screen view 7 and makes them known to the host, which holds
// plain pointers while targets owns them. targets[0] is form 12 and targets[1] is form 40.
class FreeFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTransformDynamics();
        RegisterShapeForms();
        ctx.windows[7] = WindowKind::ScreenView;
        ctx.emulating = true;
        for (int32_t id : {12, 40}) {
            auto form = std::make_unique<CCtl>(&ctx);
            form->SetItemId(id);
            form->SetOwnerWnd(7);
            ctx.host.forms[id] = form.get();
            targets.push_back(std::move(form));
        }
    }
    bool Hidden(size_t i) const { return targets[i]->State() & CSkvItem::kStateHidden; }
    // The kind goes out with the record, and Load reads it back first as 16 bits to decide which
    // form to create.
    QByteArray Save(const CSkvItem& form) {
        BinaryWriter w;
        form.Save(w, form.GetKind());
        return w.Take();
    }
    std::unique_ptr<CFreeFormCtl> Load(const QByteArray& bytes) {
        BinaryReader r(bytes, QStringLiteral("node.dbg"));
        auto form = CreateItemByKind(r.U16(), &ctx);
        form->Load(r);
        // Fails when a form reads less than its record holds, so an overlooked field does not pass
        // unnoticed.
        EXPECT_TRUE(r.AtEnd());
        // Gives null when the record made some other kind of form; that is why tests check the
        // result before using it.
        return std::unique_ptr<CFreeFormCtl>(dynamic_cast<CFreeFormCtl*>(form.release()));
    }

    CommandListFactory lists;
    CommandContext ctx;
    std::vector<std::unique_ptr<CCtl>> targets;
};

}  // namespace

TEST_F(FreeFormsTest, HiderFollowsItsValue) {
    CFreeHiderCtl hider(&ctx);
    hider.HideCommand()->SetTargets({12, 40});
    hider.SetValueFlags(CCtl::kValueInteger);
    hider.SetOwnerWnd(7);
    hider.SetEmulation(true, 7, true);
    // 5 followed by 3 keeps the targets hidden, so a nonzero value sets the state and does not
    // flip it. The repeated 0 has to leave them shown.
    const struct {
        uint32_t value;
        bool hidden;
    } steps[] = {{0, false}, {5, true}, {3, true}, {0, false}, {0, false}};
    for (const auto& step : steps) {
        hider.SetValue(step.value, 0);
        EXPECT_EQ(Hidden(0), step.hidden) << step.value;
        EXPECT_EQ(Hidden(1), step.hidden) << step.value;
    }
    // The repeated 0 did nothing: no repaint was asked for.
    ctx.invalidations.clear();
    hider.SetValue(0, 0);
    EXPECT_TRUE(ctx.invalidations.empty());
    // A mask picks its bits: 6 & 2, shifted by 1, is 1.
    hider.SetMask(0x0002);
    hider.SetValue(6, 0);
    EXPECT_TRUE(Hidden(0));
    // Without an owner view nothing is hidden or shown.
    CFreeHiderCtl lone(&ctx);
    lone.HideCommand()->SetTargets({12});
    lone.SetEmulation(true, 0, true);
    // Form 12 is hidden at this point and a 0 would show it, so it staying hidden proves that the
    // form without a view did nothing. The value flags are left at their default here, hence the
    // float bits.
    lone.SetValue(std::bit_cast<uint32_t>(0.0f), 0);
    EXPECT_TRUE(Hidden(0));
}

TEST_F(FreeFormsTest, LinkFormRebindsAndGoesBackAtTheStop) {
    CFreeLinkCtl link(&ctx);
    CRelinkCommand* relink = link.RelinkCommand();
    relink->SetTarget(12);
    relink->SetEntries({{0, 100, 1, 0}, {0, 200, 2, 0}, {0, 300, 3, 0}});
    link.SetValueFlags(CCtl::kValueInteger);
    link.SetValue(1, 0);  // before emulation: the value at the start
    link.SetEmulation(true, 7, true);
    // Starting emulation leaves no entry marked as picked, although the form already has value 1.
    EXPECT_EQ(relink->CurrentIndex(), -1);
    link.SetValue(2, 0);
    EXPECT_EQ(targets[0]->Channel(), 300);
    link.SetValue(7, 0);  // no such entry
    EXPECT_EQ(targets[0]->Channel(), 300);
    // The value from before the start, 1, is applied again at the stop, so the target ends on
    // entry 1 with channel 200, whatever was picked in between.
    link.SetEmulation(false, 7, true);
    EXPECT_EQ(targets[0]->Channel(), 200);
    EXPECT_EQ(link.SavedValue(), 1u);
}

TEST_F(FreeFormsTest, WalkFormOpensTheScreenAtItsValue) {
    CFreeWalkCtl walk(&ctx);
    auto list = std::make_unique<CCommandList>();
    // The value is the zero-based position of the jump in the list: 2 opens screen 6, and 3 is
    // past the end and opens nothing.
    for (int32_t screen : {4, 5, 6}) {
        auto jump = std::make_unique<CJumpCommand>();
        jump->SetScreen(screen);
        list->Append(std::move(jump));
    }
    walk.SetCommands(std::move(list));
    for (int32_t screen : {4, 5, 6}) ctx.host.screens[screen] = 0xFF;
    walk.SetEmulation(true, 7, true);
    walk.SetValue(std::bit_cast<uint32_t>(3.0f), 0);
    EXPECT_TRUE(ctx.host.opened.empty());
    walk.SetValue(std::bit_cast<uint32_t>(2.0f), 0);
    EXPECT_EQ(ctx.host.opened, (std::vector<int32_t>{6}));
    walk.SetValue(std::bit_cast<uint32_t>(2.0f), 0);  // unchanged
    EXPECT_EQ(ctx.host.opened.size(), 1u);
    EXPECT_TRUE(walk.CountsApart());
}

TEST_F(FreeFormsTest, RecordsKeepTheNameAndMakeNewIdentifiers) {
    CFreeHiderCtl hider(&ctx);
    hider.SetFreeName(QStringLiteral("Valves off"));
    hider.HideCommand()->SetTargets({12, 40});
    hider.SetBinding({0, 9, 1, 1}, false);
    const QByteArray bytes = Save(hider);
    auto first = Load(bytes);
    auto second = Load(bytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FreeName(), QStringLiteral("Valves off"));
    EXPECT_EQ(first->ItemRect(), CRect(0, 0, 1, 1));
    EXPECT_NE(first->Identifier(), second->Identifier());
    EXPECT_NE(first->Identifier(), hider.Identifier());
    // The bytes match although the identifiers differ, so the identifier is not part of the
    // record.
    EXPECT_EQ(Save(*first).toHex(' '), bytes.toHex(' '));
    EXPECT_EQ(Save(*first->Clone()).toHex(' '), bytes.toHex(' '));
    CFreeLinkCtl link(&ctx);
    CFreeWalkCtl walk(&ctx);
    for (const CFreeFormCtl* form :
         {static_cast<CFreeFormCtl*>(&link), static_cast<CFreeFormCtl*>(&walk)}) {
        const QByteArray b = Save(*form);
        EXPECT_EQ(Save(*Load(b)).toHex(' '), b.toHex(' '));
    }
}

TEST_F(FreeFormsTest, OverlongNameIsNotTaken) {
    CFreeWalkCtl walk(&ctx);
    QByteArray bytes = Save(walk);
    // The record ends with the name: length 1 and its NUL. A 25-character
    // name in its place is stepped over and left out.
    bytes.chop(5);
    // The length is little-endian: hex 19 is 25, made up of 24 letters and the NUL. Load also
    // checks that the data is used up, so the refused name must be skipped in full.
    bytes += QByteArray::fromHex("19000000") + QByteArray(24, 'n') + '\0';
    auto read = Load(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->FreeName().isEmpty());
    // A length past the data is a broken record.
    bytes.chop(29);
    // The 29 bytes taken off were the 4 of the length and the 25 of the name. The new length
    // claims 65535 bytes where 3 follow, so reading has to throw.
    bytes += QByteArray::fromHex("ffff0000") + "abc";
    BinaryReader r(bytes, QStringLiteral("cut.dbg"));
    auto cut = CreateItemByKind(r.U16(), &ctx);
    EXPECT_THROW(cut->Load(r), ReadError);
}

TEST_F(FreeFormsTest, Xml) {
    CFreeHiderCtl hider(&ctx);
    hider.HideCommand()->SetTargets({12, 40});
    hider.SetBinding({0, 9, 1, 0}, false);
    XmlOut out;
    hider.WriteXml(out, 100, true);
    // The bytes are compared as a whole, so the order of attributes counts. Targets are numbered
    // from 1, and no MASK appears because none was set.
    EXPECT_EQ(
        out.Data(),
        QByteArray("<FHIDER ACT_T=\"103\" CH=\"9\" ATTR=\"1\" HIDEID1=\"12\" HIDEID2=\"40\" />"));

    CFreeLinkCtl link(&ctx);
    link.RelinkCommand()->SetTarget(12);
    link.RelinkCommand()->SetEntries({{0, 100, 1, 0}});
    link.SetMask(0x00F0);
    XmlOut linkOut;
    link.WriteXml(linkOut, 100, true);
    // The mask is written as lower-case hex without leading zeros, so 0x00F0 becomes f0. Entries
    // are numbered from 1, and their source and value flags, both 0 here, do not appear.
    EXPECT_EQ(linkOut.Data(), QByteArray("<FREB ACT_T=\"29\" CH=\"0\" ATTR=\"0\" MASK=\"f0\" "
                                         "IDSL=\"12\" CH1=\"100\" ATTR1=\"1\" />"));
}
