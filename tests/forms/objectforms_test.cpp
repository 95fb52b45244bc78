// Objects holding forms with real dynamics and command lists: their bodies
// round-trip byte for byte, the dynamics read back take the loaded form as
// their target, and a child whose command list is corrupt is kept as stored.

#include <gtest/gtest.h>

#include "forms/ackcommand.h"
#include "forms/commandlist.h"
#include "forms/movectl.h"
#include "forms/scalectl.h"
#include "forms/transctl.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/rawitem.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// Only the encoding is set here. The version stays at the RecordFormat default, so a body reads
// back only when both sides are given the same flag.
RecordFormat Format(bool utf16) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    return f;
}

QByteArray WriteBody(const CObjectCtl& o, bool utf16) {
    BinaryWriter w(Format(utf16));
    o.WriteBody(w, false);
    return w.Take();
}

// The check for the end catches a reader that stops short of the body, which comparing single
// members afterwards could miss.
void ReadBody(CObjectCtl& o, const QByteArray& bytes, bool utf16) {
    BinaryReader r(bytes, QStringLiteral("node.dbg"), Format(utf16));
    o.ReadBody(r);
    EXPECT_TRUE(r.AtEnd());
}

// A list of exactly one command. Its flags and access mask are chosen by the caller so that a test
// can recognise the list again, both after loading and in the raw bytes.
std::unique_ptr<CCommandList> AckList(uint16_t flags, uint8_t access) {
    auto list = std::make_unique<CCommandList>();
    list->SetFlags(flags);
    list->SetAccessMask(access);
    list->Append(std::make_unique<CAckCommand>());
    return list;
}

// An object with two dynamics and a command, holding a block with its own
// command.
std::unique_ptr<CObjectCtl> MakeObject(IItemContext* ctx) {
    auto block = std::make_unique<CObjectCtl>(ctx);
    block->SetObjectKind(CObjectCtl::kBlock);
    block->SetItemRect(CRect(5, 5, 15, 25));
    block->SetItemId(8);
    // These values differ from the outer object's 0x0001 and 0x0F, so a byte search for them finds
    // the block's list and not its parent's.
    block->SetCommands(AckList(0x1234, 0x56));
    auto object = std::make_unique<CObjectCtl>(ctx);
    object->SetObjectKind(CObjectCtl::kObject);
    object->SetItemRect(CRect(0, 0, 40, 30));
    object->SetItemId(3);
    object->SetPatternName(QStringLiteral("Tank"));
    object->AddDynamic(std::make_unique<CMoveCtl>(ctx));
    object->AddDynamic(std::make_unique<CScaleCtl>(ctx));
    object->SetCommands(AckList(0x0001, 0x0F));
    // Ownership of the block passes to the object here, so the block must be fully set up before
    // this line.
    object->AddChild(std::move(block));
    return object;
}

class ObjectFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test, so both registrations are repeated when the tests share a
        // process.
        RegisterTransformDynamics();
        RegisterCommandLists();
    }
    FakeItemContext ctx;
};

}  // namespace

TEST_F(ObjectFormsTest, DynamicsAndCommandsRoundTrip) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        CObjectCtl root(&ctx);
        root.SetPatternName(QStringLiteral("Main"));
        root.AddChild(MakeObject(&ctx));
        const QByteArray bytes = WriteBody(root, utf16);

        CObjectCtl read(&ctx);
        ReadBody(read, bytes, utf16);
        ASSERT_EQ(read.DynamicChildren().size(), 1u);
        // A child that was kept as a raw item would give null here, and the assertion stops the
        // test before the pointer is used.
        auto* object = dynamic_cast<CObjectCtl*>(read.DynamicChildren()[0].get());
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->Dynamics().size(), 2u);
        for (const auto& d : object->Dynamics()) {
            const auto* dynamic = dynamic_cast<const CTransCtl*>(d.get());
            ASSERT_NE(dynamic, nullptr);
            // The dynamics are new objects after loading, so their target must be the object just
            // read and not the one that was written.
            EXPECT_EQ(dynamic->Target(), object);
        }
        ASSERT_NE(object->Commands(), nullptr);
        EXPECT_EQ(object->Commands()->Count(), 1u);
        EXPECT_EQ(object->Commands()->Flags(), 0x0001);
        ASSERT_EQ(object->DynamicChildren().size(), 1u);
        const auto& block = static_cast<const CObjectCtl&>(*object->DynamicChildren()[0]);
        EXPECT_EQ(block.Commands()->AccessMask(), 0x56);
        EXPECT_TRUE(ctx.warnings.empty());
        // Comparing the bytes also covers whatever the checks above do not name. The hex form
        // keeps a mismatch readable in the test output.
        EXPECT_EQ(WriteBody(read, utf16).toHex(' '), bytes.toHex(' '));

        // A clone's dynamics turn its own copy, not the original.
        auto clone = object->Clone();
        for (const auto& d : clone->Dynamics())
            EXPECT_EQ(static_cast<const CTransCtl&>(*d).Target(), clone.get());
    }
}

TEST_F(ObjectFormsTest, ChildWithCorruptCommandListIsKeptAsStored) {
    CObjectCtl root(&ctx);
    root.AddChild(MakeObject(&ctx));
    QByteArray bytes = WriteBody(root, true);
    // The block's command count, then its list: flags, access mask, count.
    const QByteArray list = QByteArray::fromHex("01000000 3412 56 01000000");
    const qsizetype at = bytes.indexOf(list);
    // A failed search gives -1, and the write below would then change an unrelated byte.
    ASSERT_GT(at, 0);
    // Offset 7 skips the command count (4 bytes), the flags (2) and the access mask (1), and lands
    // on the low byte of the list's own count. That count goes from 1 to 2 while the bytes of only
    // one command follow.
    bytes[at + 7] = 2;  // the list now claims two commands

    CObjectCtl read(&ctx);
    ReadBody(read, bytes, true);
    const auto& object = static_cast<const CObjectCtl&>(*read.DynamicChildren()[0]);
    // Only the block falls back to a raw item; the object around it still loads as a real one.
    const auto* raw = dynamic_cast<const CRawItem*>(object.DynamicChildren()[0].get());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->RecordKind(), kKindObject);
    EXPECT_EQ(raw->ItemRect(), CRect(5, 5, 15, 25));
    EXPECT_EQ(ctx.warnings.size(), 1u);
    // The expected bytes include the changed count, so the bad list has to be written back as it
    // was found, not repaired.
    EXPECT_EQ(WriteBody(read, true).toHex(' '), bytes.toHex(' '));
}
