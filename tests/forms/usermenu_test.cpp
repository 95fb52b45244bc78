// The user menu form: its entries' records, XML, copies, the actions its
// entries may run, and running an entry.

#include <gtest/gtest.h>

#include "forms/jumpcommand.h"
#include "forms/sendvaluecommand.h"
#include "forms/usermenuctl.h"
#include "items/xmlout.h"
#include "tests/forms/commandfixtures.h"

namespace {

// Only the encoding differs between the two layouts. The other fields keep their RecordFormat
// defaults, so a test can run the same steps for both encodings.
RecordFormat Layout(bool utf16) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    return f;
}

// Modifiers add up as bits: 1 is Alt, 2 is Shift and 4 is Ctrl, so 5 shows as Alt+Ctrl and 6 as
// Ctrl+Shift. The default jumpTo of -1 leaves the command list empty, while 0 still adds a jump,
// to screen 0.
std::unique_ptr<CUserMenuItem> Entry(const QString& text, uint32_t key, uint32_t modifiers,
                                     int jumpTo = -1) {
    auto entry = std::make_unique<CUserMenuItem>();
    entry->SetText(text);
    entry->SetVirtualKey(key);
    entry->SetModifiers(modifiers);
    if (jumpTo >= 0) {
        auto jump = std::make_unique<CJumpCommand>();
        jump->SetScreen(jumpTo);
        entry->Commands().Append(std::move(jump));
    }
    return entry;
}

class UserMenuTest : public ::testing::Test {
protected:
    CommandListFactory factory;
    CommandContext ctx;

    // The layout must be the same one later given to Read, which is why both default to a plain
    // RecordFormat.
    QByteArray Saved(const CSkvItem& form, const RecordFormat& f = RecordFormat()) {
        BinaryWriter w(f);
        form.Save(w, form.GetKind());
        return w.Take();
    }
    // Reads a record written by Save (its kind code first).
    std::unique_ptr<CUserMenuCtl> Read(const QByteArray& record,
                                       const RecordFormat& f = RecordFormat()) {
        BinaryReader r(record, QStringLiteral("node.dbg"), f);
        // Load starts after the kind code, so the code has to be consumed here first. EXPECT is
        // used because ASSERT macros cannot return from a function that has a result.
        EXPECT_EQ(r.U16(), kKindUserMenu);
        auto form = std::make_unique<CUserMenuCtl>(&ctx);
        form->Load(r);
        // Bytes left over would mean that Load and Save disagree about the length of the record.
        EXPECT_TRUE(r.AtEnd());
        return form;
    }
    QByteArray Xml(const CSkvItem& form) {
        XmlOut out;
        form.WriteXml(out, 600, true);
        return out.Take();
    }
};

// Not even the kind code is written for an empty menu, so its saved bytes cannot be passed to
// Read.
TEST_F(UserMenuTest, WithoutEntriesNothingIsWritten) {
    CUserMenuCtl menu(&ctx);
    EXPECT_TRUE(Saved(menu).isEmpty());
    EXPECT_TRUE(Xml(menu).isEmpty());
}

// The entries' part of a record built by hand, after the form's own part.
TEST_F(UserMenuTest, RecordReadsAndWritesBackByteForByte) {
    for (const bool utf16 : {false, true}) {
        const RecordFormat f = Layout(utf16);
        CCtl head(&ctx);
        BinaryWriter w(f);
        // A plain control saved under the user menu's kind code yields the leading part of the
        // record, so the test need not spell out those bytes.
        head.Save(w, kKindUserMenu);
        const auto text = [&](const char* s) {
            // The length counts characters including the closing zero, not bytes: "Start" gives 6
            // in both encodings, though UTF-16 then takes 12 bytes, and an empty text gives 1.
            w.U32(uint32_t(qstrlen(s) + 1));
            for (const char* c = s;; ++c) {
                if (utf16)
                    w.U16(uint8_t(*c));
                else
                    w.U8(uint8_t(*c));
                // The check comes after the write so that the closing zero is stored too.
                if (!*c) break;
            }
        };
        w.U16(2);
        text("Start");
        w.U32(0x70);                                                      // F1
        w.U32(5);                                                         // Alt and Ctrl
        w.Bytes(Hex("01 00 ff  01 00 00 00  19 00 00 00  03 00 00 00"));  // jump to 3
        text("");
        w.U32(0);
        w.U32(0);
        // An empty command list still carries its access mask, the third byte here, which must
        // read back as 7.
        w.Bytes(Hex("00 00 07  00 00 00 00"));
        const QByteArray record = w.Take();

        const auto menu = Read(record, f);
        ASSERT_EQ(menu->Items().size(), 2u);
        const CUserMenuItem& first = *menu->Items()[0];
        EXPECT_EQ(first.Text(), QStringLiteral("Start"));
        EXPECT_EQ(first.VirtualKey(), 0x70u);
        EXPECT_EQ(first.Modifiers(), 5u);
        ASSERT_EQ(first.Commands().Count(), 1u);
        // A cast to a reference throws if the command is of another type, so the test fails
        // instead of following a null pointer.
        EXPECT_EQ(dynamic_cast<CJumpCommand&>(*first.Commands().At(0)).Screen(), 3);
        EXPECT_EQ(menu->Items()[1]->Commands().AccessMask(), 7);
        EXPECT_EQ(ToHex(Saved(*menu, f)), ToHex(record)) << utf16;
    }
}

TEST_F(UserMenuTest, BadRecordsAreRefused) {
    CUserMenuCtl menu(&ctx);
    menu.AddItem(Entry(QStringLiteral("Pump"), 65, 4, 2));
    const QByteArray good = Saved(menu);
    // Truncated anywhere after the kind code.
    for (qsizetype n = 2; n < good.size(); ++n) {
        BinaryReader r(good.left(n), QStringLiteral("cut.dbg"));
        r.U16();
        CUserMenuCtl back(&ctx);
        EXPECT_THROW(back.Load(r), ReadError) << n;
    }
    // The entry count sits just before the first entry's text length.
    const qsizetype countAt = good.indexOf(QByteArray("\x05\0\0\0Pump", 8)) - 2;
    ASSERT_GT(countAt, 0);
    QByteArray many = good;
    // The count now claims 65535 entries while the data holds one.
    many[countAt] = char(0xFF);
    many[countAt + 1] = char(0xFF);
    BinaryReader r1(many, QStringLiteral("many.dbg"));
    r1.U16();
    CUserMenuCtl back1(&ctx);
    EXPECT_THROW(back1.Load(r1), ReadError);
    // A text longer than 63 characters is not read.
    QByteArray longText = good;
    // Only the low byte of the length changes. With the closing zero counted, 65 is the first
    // length over the limit, since 63 characters are stored as 64.
    longText[countAt + 2] = char(65);
    BinaryReader r2(longText, QStringLiteral("long.dbg"));
    r2.U16();
    CUserMenuCtl back2(&ctx);
    try {
        back2.Load(r2);
        FAIL() << "a text of 65 characters was read";
    } catch (const ReadError& e) {
        // The error must point at the length itself. This tells a refused length from a reader
        // that merely ran out of data, as fewer than 65 bytes follow.
        EXPECT_EQ(e.Position(), countAt + 2);
    }
    // The refused entry must not stay behind in the form.
    EXPECT_TRUE(back2.Items().empty());
}

TEST_F(UserMenuTest, TextsAreKeptToWhatAReaderTakes) {
    CUserMenuCtl menu(&ctx);
    auto entry = Entry(QString(), 65, 1);
    // SetText cuts the 80 characters to 63, which leaves room for the closing zero within 64.
    entry->SetText(QString(80, u'x'));
    EXPECT_EQ(entry->Text().size(), 63);
    menu.AddItem(std::move(entry));
    // Cyrillic in a single-byte page, and in UTF-16: 63 characters read back.
    menu.MutableItems()[0]->SetText(QString(63, QChar(0x0416)));
    for (const bool utf16 : {false, true}) {
        const auto back = Read(Saved(menu, Layout(utf16)), Layout(utf16));
        EXPECT_EQ(back->Items()[0]->Text(), QString(63, QChar(0x0416))) << utf16;
    }
}

TEST_F(UserMenuTest, XmlListsTheEntriesWithTheirKeysAndCommands) {
    CUserMenuCtl menu(&ctx);
    menu.AddItem(Entry(QStringLiteral("Start & go"), 0x70, 5, 3));
    menu.AddItem(Entry(QStringLiteral("Quiet"), 27, 1));  // a key without a name
    // The ampersand is escaped, and element names carry the entry's index. For key 27, which has
    // no name, both KEY and MDF are left out, although its modifiers are 1.
    EXPECT_EQ(Xml(menu).toStdString(),
              "<USMN CNT=\"2\" > <STR0 TXT=\"Start &amp; go\" KEY=\"F1\" MDF=\"5\" > "
              "<WLK VAL=\"3\" /> </STR0> <STR1 TXT=\"Quiet\" > </STR1> </USMN> ");
}

TEST_F(UserMenuTest, MenuTextShowsTheHotKey) {
    EXPECT_EQ(Entry(QStringLiteral("Start"), 0x70, 5)->GetMenuText(),
              QStringLiteral("Start\tAlt+Ctrl+F1"));
    EXPECT_EQ(Entry(QStringLiteral("Stop"), 46, 6)->GetMenuText(),
              QStringLiteral("Stop\tCtrl+Shift+Delete"));
    // Called with 5, the same entry gives its text alone, without the tab and the hot key.
    EXPECT_EQ(Entry(QStringLiteral("Stop"), 46, 6)->GetMenuText(5), QStringLiteral("Stop"));
}

TEST_F(UserMenuTest, CopiesAreIndependentAndReplaceTheEntries) {
    CUserMenuCtl menu(&ctx);
    menu.AddItem(Entry(QStringLiteral("One"), 49, 4, 1));
    menu.AddItem(Entry(QStringLiteral("Two"), 50, 4, 2));
    const std::unique_ptr<CSkvItem> clone = menu.Clone();
    auto* copy = dynamic_cast<CUserMenuCtl*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ToHex(Saved(*copy)), ToHex(Saved(menu)));
    // Changing a command in one entry and the text of another shows that the clone shares neither
    // with the source.
    dynamic_cast<CJumpCommand&>(*copy->Items()[0]->Commands().At(0)).SetScreen(9);
    copy->MutableItems()[1]->SetText(QStringLiteral("Changed"));
    EXPECT_EQ(dynamic_cast<CJumpCommand&>(*menu.Items()[0]->Commands().At(0)).Screen(), 1);
    EXPECT_EQ(menu.Items()[1]->Text(), QStringLiteral("Two"));

    CUserMenuCtl other(&ctx);
    other.AddItem(Entry(QStringLiteral("A"), 65, 1));
    other.AddItem(Entry(QStringLiteral("B"), 66, 1));
    other.AddItem(Entry(QStringLiteral("C"), 67, 1));
    // Three entries become two rather than five, so CopyFrom drops the old ones before taking over
    // the new.
    other.CopyFrom(menu);
    ASSERT_EQ(other.Items().size(), 2u);
    EXPECT_EQ(other.Items()[0]->Text(), QStringLiteral("One"));
}

TEST_F(UserMenuTest, EntriesRunOnlyValueCommentAndJumpActions) {
    CUserMenuCtl menu(&ctx);
    for (const auto& [action, allowed] :
         {std::pair{1047u, true}, std::pair{1063u, true}, std::pair{1065u, true},
          std::pair{1048u, false}, std::pair{1066u, false}, std::pair{0u, false}}) {
        // Starting from the opposite value makes the test fail if the method returns S_OK without
        // writing an answer. A refused action also returns S_OK; the refusal is only in the
        // answer.
        bool answer = !allowed;
        EXPECT_EQ(menu.IsActionAllowed(action, &answer), S_OK);
        EXPECT_EQ(answer, allowed) << action;
    }
    std::vector<ActionRecord> records;
    uint8_t mask = 0;
    uint32_t flags = 0;
    EXPECT_TRUE(FAILED(menu.GetActionRecords(&records)));
    EXPECT_TRUE(FAILED(menu.SetActionRecords(nullptr, 0)));
    EXPECT_TRUE(FAILED(menu.SetActionOptions(1, 0)));
    EXPECT_TRUE(FAILED(menu.GetActionOptions(&mask, &flags)));
}

TEST_F(UserMenuTest, RunningAnEntryRunsItsCommandsAndScreenNumbersFollow) {
    // Both targets are entered in the host, as the entry jumps to 3 at first and to 8 once
    // renumbered.
    ctx.host.screens[3] = 0xFF;
    ctx.host.screens[8] = 0xFF;
    CUserMenuCtl menu(&ctx);
    menu.AddItem(Entry(QStringLiteral("Boiler"), 66, 4, 3));
    EXPECT_TRUE(menu.ExecuteItem(0));
    // The menu has one entry, so index 1 is past the end: the call returns false and opens
    // nothing.
    EXPECT_FALSE(menu.ExecuteItem(1));
    const ScreenRenumber renumber[] = {{3, 8}};
    // Each pair holds the old and the new number. The jump stored inside the entry is rewritten,
    // so the second run opens 8 without the entry being set again.
    menu.RemapScreens(renumber);
    menu.ExecuteItem(0);
    EXPECT_EQ(ctx.host.opened, (std::vector<int32_t>{3, 8}));
}

}  // namespace
