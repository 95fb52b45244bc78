// Object channel lists: numbering and placing new channels, the entry
// dialogs, the links of an object's arguments, and the dialogs on screen.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "../blocks/widgettest.h"
#include "items/objectargs.h"
#include "shell/objchandlgs.h"
#include "shell/objchanlist.h"

namespace {

// Exercises the channel list first as a bare model, then through dialog objects driven without a
// window, and last through real widgets. Small builders make records and lists, and two helpers
// reduce a list to one field so that a whole row order is compared at once. Commands that open
// another dialog are given a ScriptedPrompts, whose handler, found by the dialog's class name,
// plays the user and returns true for OK. The link tests share a fixture whose block the links
// dialog reads and writes directly, so results are checked on the block as well as on the dialog.
ObjChannelRec Rec(const char* name, uint16_t channel, uint16_t flags = 0) {
    ObjChannelRec r;
    SetRecordText(r.name, QString::fromUtf8(name));
    r.channel = channel;
    r.flags = flags;
    return r;
}

// Keeps row order and does not sort, so a comparison checks both the number a record got and where
// it was placed.
std::vector<uint16_t> Numbers(const CObjChanList& list) {
    std::vector<uint16_t> out;
    for (const auto& r : list.Records()) out.push_back(r.channel);
    return out;
}

std::vector<QString> Names(const CObjChanList& list) {
    std::vector<QString> out;
    for (const auto& r : list.Records()) out.push_back(RecordText(r.name));
    return out;
}

// Goes through SetChannels, which keeps the given numbers; AddChannel would replace them with its
// own. With no numbers the list stays empty.
CObjChanList ListOf(std::initializer_list<uint16_t> numbers) {
    std::vector<ObjChannelRec> recs;
    for (uint16_t n : numbers) recs.push_back(Rec("c", n));
    CObjChanList list;
    list.SetChannels(recs);
    return list;
}

TEST(ObjChanListTest, NextFreeNumber) {
    struct Case {
        // Refers to its numbers without owning them; they live as long as the cases array in whose
        // braces they are written.
        std::initializer_list<uint16_t> numbers;
        // Result for true: the smallest number that no record has, so 2 for 0, 1, 5 and 0 for a
        // lone 3.
        uint16_t lowestFree;
        // Result for false: one past the largest number, so 6 for 0, 1, 5 and 4 for a lone 3.
        uint16_t next;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{0, 1, 5}, 2, 6},
        {{0, 1, 2}, 3, 3},
        {{3}, 0, 4},
        // Past 0xFFFF there is no room: the lowest unused number instead of
        // a wrap to a number in use.
        {{0, 0xFFFF}, 1, 1},
    };
    for (const Case& c : cases) {
        const CObjChanList list = ListOf(c.numbers);
        // Puts the list's numbers into a failure message, as both checks sit on the same lines for
        // each case.
        SCOPED_TRACE(testing::PrintToString(Numbers(list)));
        EXPECT_EQ(list.NextFreeChannelId(true), c.lowestFree);
        EXPECT_EQ(list.NextFreeChannelId(false), c.next);
    }
}

TEST(ObjChanListTest, AddingOneGoesToTheEndOrAfterTheCurrentRow) {
    CObjChanList empty;
    ASSERT_TRUE(empty.AddChannel(Rec("first", 77)));
    // The 77 passed in is not kept: the list numbers the record itself, starting at 0.
    EXPECT_EQ(Numbers(empty), (std::vector<uint16_t>{0}));
    EXPECT_EQ(empty.CurrentRow(), 0);

    CObjChanList list = ListOf({0, 1, 5});
    // Append mode is on by default. The record takes the lowest unused number, 2, rather than 6,
    // goes to the end and becomes the current row.
    list.AddChannel(Rec("end", 0));
    EXPECT_EQ(Numbers(list), (std::vector<uint16_t>{0, 1, 5, 2}));
    EXPECT_EQ(list.CurrentRow(), 3);

    list.SetAppendMode(false);
    list.SelectChannel(0);
    // With append mode off the record goes below the current row 0. The numbers 0, 1, 2 and 5 are
    // taken by now, so it gets 3, and it becomes current as well.
    list.AddChannel(Rec("after", 0));
    EXPECT_EQ(Numbers(list), (std::vector<uint16_t>{0, 3, 1, 5, 2}));
    EXPECT_EQ(RecordText(list.GetCurrentChannel()->name), QStringLiteral("after"));
}

TEST(ObjChanListTest, AddingManyNumbersOnFromTheLargest) {
    CObjChanList empty;
    // The result is how many records were added. Names count from 1 but channel numbers from 0, so
    // "A_ch1" is channel 0.
    EXPECT_EQ(empty.AddChannels(QStringLiteral("A_ch"), false, 3), 3);
    EXPECT_EQ(Numbers(empty), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(Names(empty), (std::vector<QString>{"A_ch1", "A_ch2", "A_ch3"}));
    EXPECT_EQ(empty.Records()[0].minimum, 0.0f);
    EXPECT_EQ(empty.Records()[0].maximum, 100.0f);

    CObjChanList list = ListOf({0, 1, 5});
    list.SetAppendMode(false);
    list.SelectChannel(0);
    list.AddChannels(QStringLiteral("ABCDEFGHIJKL"), true, 10);
    // The ten new records sit between row 0 and the old row 1, numbered on from the largest, 5, so
    // 2 to 4 stay unused. Row 10 is therefore the tenth new one, with "10" after its prefix.
    EXPECT_EQ(Numbers(list), (std::vector<uint16_t>{0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 5}));
    // Cut to 13 characters: "ABCDEFGHIJKL10" loses its last digit.
    EXPECT_EQ(RecordText(list.Records()[10].name), QStringLiteral("ABCDEFGHIJKL1"));
    EXPECT_EQ(list.Records()[1].flags, kChannelDiscrete);
    // Only analog records get the range 0 to 100; a discrete one keeps a maximum of 0.
    EXPECT_EQ(list.Records()[1].maximum, 0.0f);
    // Unlike AddChannel in this mode, adding many leaves the current row where it was.
    EXPECT_EQ(list.CurrentRow(), 0);

    // Only as many as fit; nothing for an empty prefix or a count below 1.
    CObjChanList nearlyFull;
    // Leaves two places free, so of the five asked for next only two are added, and the result
    // says so.
    nearlyFull.AddChannels(QStringLiteral("x"), false, CObjChanList::kMaxChannels - 2);
    EXPECT_EQ(nearlyFull.AddChannels(QStringLiteral("y"), false, 5), 2);
    EXPECT_EQ(nearlyFull.Count(), CObjChanList::kMaxChannels);
    EXPECT_FALSE(nearlyFull.AddChannel(Rec("z", 0)));
    EXPECT_EQ(empty.AddChannels(QString(), false, 2), 0);
    EXPECT_EQ(empty.AddChannels(QStringLiteral("x"), false, 0), 0);
}

TEST(ObjChanListTest, TakingTheRecordsBackTellsWhetherTheyChanged) {
    CObjChanList list = ListOf({4, 5});
    // GetChannels uses this vector twice: it compares the list with it and then writes the list's
    // records into it. It has to start as a copy for the first call to report no change.
    std::vector<ObjChannelRec> out = list.Records();
    EXPECT_FALSE(list.GetChannels(out));
    list.SetChannels({});  // an empty list changes nothing
    EXPECT_EQ(list.Count(), 2);
    list.SelectChannelById(5);
    list.DeleteCurrent();
    EXPECT_TRUE(list.GetChannels(out));
    EXPECT_EQ(out.size(), 1u);
    // Channel 5 was the last row, so the current row falls back to the one before it.
    EXPECT_EQ(list.CurrentRow(), 0);
    list.DeleteAll();
    EXPECT_EQ(list.GetCurrentChannel(), nullptr);
    // The vector still held channel 4 from the call above, so the emptied list counts as a change
    // and the vector is emptied too.
    EXPECT_TRUE(list.GetChannels(out));
    EXPECT_TRUE(out.empty());
}

// ----- entry dialogs -----

TEST(ObjChanEntryTest, SetChannelCutsTheNameAndResetsAnalogLimits) {
    ObjChannelRec rec = Rec("old", 3, kChannelDiscrete);
    // Limits other than 0 and 100, so that keeping them and resetting them can be told apart.
    rec.minimum = 5.0f;
    rec.maximum = 7.0f;
    CSetChannelDlg dlg(rec);
    EXPECT_TRUE(dlg.DiscreteChecked());
    dlg.OnOK(QStringLiteral("ABCDEFGHIJKLMNOP"), true);
    EXPECT_EQ(dlg.NameText(), QStringLiteral("ABCDEFGHIJKLM"));
    EXPECT_EQ(dlg.record.maximum, 7.0f);  // discrete: kept
    // Switching to analog clears the discrete flag and replaces the limits 5 and 7 with 0 and 100.
    // The channel number is not touched by the dialog.
    dlg.OnOK(QStringLiteral("x"), false);
    EXPECT_EQ(dlg.record.flags & kChannelDiscrete, 0);
    EXPECT_EQ(dlg.record.minimum, 0.0f);
    EXPECT_EQ(dlg.record.maximum, 100.0f);
    EXPECT_EQ(dlg.record.channel, 3);
}

TEST(ObjChanEntryTest, AddChannelsBringsTheCountIntoRange) {
    CAddChannelsDlg dlg;
    EXPECT_EQ(dlg.prefix, QStringLiteral("A_ch"));
    // The count is held to 1 to 999: 0 and -3 become 1, 1000 becomes 999, and 12 stays.
    for (auto [spin, count] : {std::pair{0, 1}, {-3, 1}, {1000, 999}, {12, 12}}) {
        dlg.OnOK(false, QStringLiteral("ABCDEFGHIJKLMNOP"), spin);
        EXPECT_EQ(dlg.count, count) << spin;
    }
    // OnOK itself lets 13 characters of the prefix through; the edit field on screen already stops
    // at 11.
    EXPECT_EQ(dlg.prefix, QStringLiteral("ABCDEFGHIJKLM"));
}

TEST(ObjChanEntryTest, ListCommandsRunTheEntryDialogsAndBeepWhenFull) {
    ScriptedPrompts prompts;
    CObjChannelsDlg dlg(prompts);
    prompts.OnDialog(QStringLiteral("CAddChannelsDlg"), [](IModalDialog& d) {
        static_cast<CAddChannelsDlg&>(d).OnOK(true, QStringLiteral("D"), 2);
        return true;
    });
    prompts.OnDialog(QStringLiteral("CSetChannelDlg"), [](IModalDialog& d) {
        auto& set = static_cast<CSetChannelDlg&>(d);
        // Adds to the name the dialog was opened with, so the result shows which record that was:
        // "D2!" after an edit, a bare "!" for a new record without a name. The handler stays in
        // place for both commands.
        set.OnOK(set.NameText() + QStringLiteral("!"), false);
        return true;
    });
    EXPECT_TRUE(dlg.OnAddMany());
    EXPECT_EQ(Names(dlg.List()), (std::vector<QString>{"D1", "D2"}));
    dlg.List().SelectChannel(1);
    EXPECT_TRUE(dlg.OnEdit());
    EXPECT_EQ(RecordText(dlg.List().Records()[1].name), QStringLiteral("D2!"));
    // An edit keeps the record's number; only adding hands out a new one.
    EXPECT_EQ(dlg.List().Records()[1].channel, 1);
    EXPECT_TRUE(dlg.OnAdd());
    EXPECT_EQ(Names(dlg.List()).back(), QStringLiteral("!"));
    EXPECT_EQ(dlg.List().Records().back().channel, 2);

    // Asks for a full list's worth on top of the three records present. As many as fit are added,
    // which leaves no free place.
    dlg.List().AddChannels(QStringLiteral("f"), false, CObjChanList::kMaxChannels);
    // Registering the same class name again replaces the earlier handler.
    prompts.OnDialog(QStringLiteral("CSetChannelDlg"), [](IModalDialog&) {
        ADD_FAILURE() << "no entry dialog for a full list";
        return false;
    });
    // The handler for CAddChannelsDlg is still the first one and would not fail the test, so the
    // count of dialogs run is what shows that OnAddMany opened none.
    const size_t runs = prompts.DialogsRun().size();
    EXPECT_FALSE(dlg.OnAdd());
    EXPECT_FALSE(dlg.OnAddMany());
    EXPECT_EQ(prompts.Beeps(), 2);
    EXPECT_EQ(prompts.DialogsRun().size(), runs);
}

// ----- links -----

class FakeSourceChannels : public IObjectChannels {
public:
    // Channel lists by source number. Looking up a number that is not there adds an empty list, so
    // an unknown source counts as one with no channels.
    std::map<uint16_t, std::vector<ObjChannelRec>> sources;
    HRESULT GetChannelCount(uint16_t source, int32_t& count) override {
        count = int32_t(sources[source].size());
        return S_OK;
    }
    // Fills the whole buffer, so the caller must size it from GetChannelCount and never larger
    // than the source's list.
    HRESULT GetChannelRecords(uint16_t source, std::span<ObjChannelRec> buffer) override {
        std::copy_n(sources[source].begin(), buffer.size(), buffer.begin());
        return S_OK;
    }
};

class LinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        block.sourceId = 4;
        block.arguments = {Rec("temp", 1), Rec("press", 2), Rec("level", 3)};
        // A link is an index into the source's channel list, not a channel number. All three start
        // at index 0, which counts as shared and makes OK refuse until they are changed.
        block.links = {0, 0, 0};
        // The order is the reverse of the arguments, so linking by name and by order give
        // different results, and "level" has no channel of its name.
        server.sources[4] = {Rec("press", 40), Rec("temp", 41)};
    }
    ObjectLinks block;
    FakeSourceChannels server;
    ScriptedPrompts prompts;
};

TEST_F(LinksTest, ByNameLinksExactNamesAndLeavesTheRest) {
    CLinksDlg dlg(block, prompts, nullptr, &server);
    dlg.OnInitDialog();
    ASSERT_EQ(block.channels.size(), 2u);  // read again from the server
    dlg.OnByName();
    // "temp" is at index 1 and "press" at index 0. "level" finds no match and keeps its old 0,
    // which it now shares with "press".
    EXPECT_EQ(dlg.Links(), (std::vector<uint16_t>{1, 0, 0}));
    EXPECT_EQ(dlg.RowText(0, 0), QStringLiteral("0"));
    EXPECT_EQ(dlg.RowText(0, 1), QStringLiteral("temp"));
    EXPECT_EQ(dlg.RowText(0, 2), QStringLiteral("temp"));
    EXPECT_EQ(dlg.RowText(1, 2), QStringLiteral("press"));
    EXPECT_EQ(dlg.ColumnTitle(2), QStringLiteral("Channels base"));
}

TEST_F(LinksTest, OkRefusesSharedLinksAndAcceptsLinksBeyondTheList) {
    CLinksDlg dlg(block, prompts, nullptr, &server);
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(prompts.ShownMessages()[0].text,
              QStringLiteral("Binding of two or more object channels to the same real channel "
                             "is not allowed"));
    EXPECT_EQ(block.links, (std::vector<uint16_t>{0, 0, 0}));

    // Three arguments, two channels: the third is linked beyond the list.
    dlg.OnByOrder();
    EXPECT_EQ(dlg.RowText(2, 2), QString());
    // Accepted because no index occurs twice; a link without a channel behind it is no reason to
    // refuse.
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(block.links, (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(LinksTest, ManualPicksTheChannelOfTheCurrentRow) {
    CLinksDlg dlg(block, prompts, nullptr, &server);
    dlg.OnInitDialog();
    dlg.SelectRow(2);
    prompts.OnDialog(QStringLiteral("CChangeLinksDlg"), [](IModalDialog& d) {
        auto& change = static_cast<CChangeLinksDlg&>(d);
        // No window is opened here, so the script initializes the dialog itself before reading
        // from it.
        change.OnInitDialog();
        EXPECT_EQ(change.ArgumentName(), QStringLiteral("level"));
        EXPECT_EQ(change.ChannelNames(), (QStringList{"press", "temp"}));
        EXPECT_EQ(change.InitialSelection(), 0);
        change.OnOK(1);
        return true;
    });
    dlg.OnManual();
    // The pick is index 1, "temp", and goes to row 2 only. Rows 0 and 1 still share a link, which
    // matters only when OK is pressed.
    EXPECT_EQ(dlg.Links(), (std::vector<uint16_t>{0, 0, 1}));
    EXPECT_EQ(block.currentLink, 1);
    EXPECT_EQ(block.currentRow, 2);
}

// ----- on screen -----

TEST(ObjChanWidgetTest, ListDialogAddsThroughItsButtons) {
    // Qt needs an application object before the first widget is made.
    EnsureApp();
    ScriptedPrompts prompts;
    prompts.OnDialog(QStringLiteral("CAddChannelsDlg"), [](IModalDialog& d) {
        static_cast<CAddChannelsDlg&>(d).OnOK(false, QStringLiteral("A_ch"), 3);
        return true;
    });
    CObjChannelsDlg dlg(prompts);
    const ObjChannelRec existing[] = {Rec("valve", 5, kChannelDiscrete)};
    dlg.List().SetChannels(existing);
    CObjChannelsDlgWidget widget(dlg);
    widget.show();
    CObjChanListCtrl* list = widget.ListCtrl();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->RowImage(0), CObjChanListCtrl::kImageDiscreteCurrent);

    widget.findChild<QPushButton*>(QStringLiteral("addMany"))->click();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(3)->text(), QStringLiteral("A_ch3"));
    // Numbering goes on from the largest number, 5, so the unused 0 to 4 are passed over.
    EXPECT_EQ(Numbers(dlg.List()), (std::vector<uint16_t>{5, 6, 7, 8}));

    // A click on a row makes it current, and the images follow.
    int oldRow = -2, newRow = -2;
    // Both rows start at -2, which is no row, so the checks below fail if the signal is not sent.
    QObject::connect(list, &CObjChanListCtrl::CurrentChannelChanged, [&](int o, int n) {
        oldRow = o;
        newRow = n;
    });
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the list widget.
    const QRect row2 = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2.center());
    EXPECT_EQ(dlg.List().CurrentRow(), 2);
    // Adding the three channels left "valve" current, so the change is from row 0.
    EXPECT_EQ(oldRow, 0);
    EXPECT_EQ(newRow, 2);
    EXPECT_EQ(list->RowImage(0), CObjChanListCtrl::kImageDiscrete);
    EXPECT_EQ(list->RowImage(2), CObjChanListCtrl::kImageAnalogCurrent);

    // By channel number: the mark moves with the current row.
    list->SelectChannelById(8);
    EXPECT_EQ(dlg.List().CurrentRow(), 3);
    EXPECT_EQ(list->RowImage(2), CObjChanListCtrl::kImageAnalog);
    EXPECT_EQ(list->RowImage(3), CObjChanListCtrl::kImageAnalogCurrent);
    // Row 2 is "A_ch2", channel 7. Deleting it moves "A_ch3" up from row 3 to row 2.
    list->SelectChannel(2);

    widget.findChild<QPushButton*>(QStringLiteral("delete"))->click();
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("A_ch3"));
}

TEST(ObjChanWidgetTest, EntryDialogsShowTheirStateAndTakeWhatWasTyped) {
    EnsureApp();
    ObjChannelRec rec = Rec("Level", 9, kChannelDiscrete);
    CSetChannelDlg set(rec);
    QTimer timer;
    // Has to be set up before ExecWidget, which does not return until the dialog closes; the
    // function given here closes it with OK.
    WhenModal(timer, [](QWidget* w) {
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Level"));
        EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("discrete"))->isChecked());
        name->selectAll();
        // Typed over the selected old name. It has 14 characters, one more than a name holds, so
        // the last is dropped.
        QTest::keyClicks(name, QStringLiteral("LevelOfTheTank"));
        w->findChild<QRadioButton*>(QStringLiteral("analog"))->click();
        ClickButton(w, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(set.ExecWidget(nullptr));
    EXPECT_EQ(set.NameText(), QStringLiteral("LevelOfTheTan"));
    EXPECT_EQ(set.record.flags, 0);
    EXPECT_EQ(set.record.maximum, 100.0f);

    CAddChannelsDlg add;
    QTimer second;
    WhenModal(second, [](QWidget* w) {
        auto* prefix = w->findChild<QLineEdit*>(QStringLiteral("prefix"));
        auto* count = w->findChild<QSpinBox*>(QStringLiteral("count"));
        ASSERT_NE(prefix, nullptr);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(prefix->text(), QStringLiteral("A_ch"));
        EXPECT_EQ(count->minimum(), 1);
        // The spin box has the same limits, 1 and 999, that OnOK applies to a count.
        EXPECT_EQ(count->maximum(), 999);
        EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("analog"))->isChecked());
        prefix->clear();
        QTest::keyClicks(prefix, QStringLiteral("Temperature_"));  // 12: one too many
        count->setValue(4);
        w->findChild<QRadioButton*>(QStringLiteral("discrete"))->click();
        ClickButton(w, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(add.ExecWidget(nullptr));
    EXPECT_EQ(add.prefix, QStringLiteral("Temperature"));
    EXPECT_EQ(add.count, 4);
    EXPECT_TRUE(add.discrete);
}

TEST_F(LinksTest, LinksDialogStaysOpenOnSharedLinks) {
    EnsureApp();
    CLinksDlg dlg(block, prompts, nullptr, &server);
    // OnInitDialog is not called by this test, yet the rows below already show the server's
    // channels.
    CLinksDlgWidget widget(dlg);
    widget.show();
    ASSERT_EQ(widget.List()->topLevelItemCount(), 3);
    EXPECT_EQ(widget.List()->topLevelItem(1)->text(2), QStringLiteral("press"));

    // All links are still 0 here, so the refusal shows one message and the window stays open.
    ClickButton(&widget, QDialogButtonBox::Ok);
    EXPECT_EQ(prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(widget.isVisible());

    widget.findChild<QPushButton*>(QStringLiteral("byName"))->click();
    EXPECT_EQ(widget.List()->topLevelItem(0)->text(2), QStringLiteral("temp"));
    // "level" keeps its link 0, which "press" has too.
    ClickButton(&widget, QDialogButtonBox::Ok);
    EXPECT_TRUE(widget.isVisible());
    // Gives every argument a link of its own, so this time OK writes the links to the block and
    // closes the window.
    widget.findChild<QPushButton*>(QStringLiteral("byOrder"))->click();
    ClickButton(&widget, QDialogButtonBox::Ok);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(widget.result(), QDialog::Accepted);
    EXPECT_EQ(block.links, (std::vector<uint16_t>{0, 1, 2}));
}

}  // namespace
