// The volume block's values and preview placement, the file pickers'
// choices over real media sets in a project folder, and the "Resource
// sources" lists, all without widgets.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "blocks/filepickers.h"
#include "blocks/resourcesourcesdlg.h"
#include "blocks/volumeblock.h"
#include "items/volumeitem.h"
#include "project/mediaset.h"

namespace {

// Calls value functions and state objects directly to check figure variants, preview areas, media
// choices, source lists, channel attributes and Object settings. The volume, attribute and Object
// states share one path: load from a form item, change fields, apply back to an item. The pick
// state instead works over a media set, filling groups and then rows and clamping its indexes on
// the way, while the sources state edits lists of names and carries them into the set through
// Apply. Tests that need a media set share a fixture with a temporary project folder.
TEST(VolumeBlockValues, EachFigureListsItsVariants) {
    EXPECT_EQ(VolumeVariantNames(2), (QStringList{"Sphere", "Up", "Left", "Down", "Right"}));
    EXPECT_EQ(VolumeVariantNames(0), (QStringList{"Straight Ends", "Junction 1", "Junction 2"}));
    // The double reducer shares the reducer's names.
    EXPECT_EQ(VolumeVariantNames(7), VolumeVariantNames(1));
    EXPECT_EQ(VolumeVariantNames(4).size(), 4);
    EXPECT_EQ(VolumeVariantNames(6).front(), QStringLiteral("Diameter 5"));
    // A figure number past the last one gives an empty list, so a caller can fill its control from
    // the result without checking the range first.
    EXPECT_TRUE(VolumeVariantNames(8).isEmpty());
    EXPECT_EQ(VolumeStyleNames().size(), 12);
}

// Which side is narrowed depends on the direction: a horizontal figure loses height and a vertical
// one loses width. The round figures keep the whole area whatever their direction.
TEST(VolumeBlockValues, ThePreviewNarrowsAllButRoundFiguresToTheMiddleHalf) {
    struct Case {
        int figure;
        bool vertical;
        // The edges agree with whole-number quarters of the area. A height of 51 gives 51 / 4 = 12
        // and 51 * 3 / 4 = 38, and a width of 101 gives 25 and 75.
        CRect expected;
    } cases[] = {
        {2, false, CRect(0, 0, 101, 51)},   // sphere: the whole area
        {3, true, CRect(0, 0, 101, 51)},    // bend
        {6, false, CRect(0, 0, 101, 51)},   // flange
        {0, false, CRect(0, 12, 101, 38)},  // pipe: a band across the middle
        {0, true, CRect(25, 0, 75, 51)},   {7, false, CRect(0, 12, 101, 38)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumePreviewRect(c.figure, c.vertical, 101, 51), c.expected) << c.figure;
}

// The two indexes passed to ApplyToItem are the rows chosen in the lists, with -1 for no choice.
// Figure, direction and colour have no such case and are written on both calls.
TEST(VolumeBlockValues, ApplyKeepsTheFormsVariantAndStyleWhenNothingIsChosen) {
    CVolumeItem item;
    item.SetVariant(2);
    item.SetShadeType(5);
    item.SetFigure(1);
    CVolumeState state;
    state.figure = 3;
    state.vertical = 1;
    state.colour = 40;
    // Differs from the form's variant 2 on purpose: a 1 in the form after the apply would mean
    // that the state's copy was used in place of the missing choice.
    state.variant = 1;
    state.ApplyToItem(item, -1, -1);
    EXPECT_EQ(item.Variant(), 2);
    EXPECT_EQ(item.ShadeType(), 5);
    EXPECT_EQ(item.Figure(), 3);
    EXPECT_EQ(item.Vertical(), 1);
    EXPECT_EQ(item.GetColorIndex(true), 40);
    EXPECT_EQ(state.variant, 1);  // its own copy is left too

    // Zero is a real choice, unlike -1, so the variant goes from 2 to 0. The chosen style 7 is
    // also copied back into the state.
    state.ApplyToItem(item, 0, 7);
    EXPECT_EQ(item.Variant(), 0);
    EXPECT_EQ(item.ShadeType(), 7);
    EXPECT_EQ(state.style, 7);

    // A fresh state, so the values checked below can only have come from the item.
    CVolumeState loaded;
    loaded.LoadFromItem(item);
    EXPECT_EQ(loaded.variant, 0);
    EXPECT_EQ(loaded.style, 7);
    EXPECT_EQ(loaded.figure, 3);
    EXPECT_EQ(loaded.vertical, 1);
    EXPECT_EQ(loaded.colour, 40);
}

TEST(FilePickText, APreviewShowsTheFirstTenLines) {
    QString twenty;
    for (int i = 1; i <= 20; ++i) twenty += QStringLiteral("line %1\n").arg(i);
    const QString shown = FirstLinesOf(twenty);
    // Ten lines hold nine breaks between them: the break after the tenth line is cut off along
    // with the rest.
    EXPECT_EQ(shown.count(u'\n'), 9);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("line 1\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("line 10")));
    // A second limit applies to the length, so one very long line cannot fill the preview: 3000
    // characters without a break are cut to 2560.
    EXPECT_EQ(FirstLinesOf(QString(3000, u'x')).size(), 2560);
    // Carriage returns pass through unchanged when the text is below both limits.
    EXPECT_EQ(FirstLinesOf(QStringLiteral("a\r\nb")), QStringLiteral("a\r\nb"));
}

// A project folder with its ini folder and a few media files.
class MediaFolder : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("ini")));
        m_source.projectFolder = m_dir.path();
        m_source.iniFolder = m_dir.filePath(QStringLiteral("ini"));
    }
    // The path is relative to the project folder. A failed assertion leaves only this helper: the
    // test is marked as failed but carries on.
    void WriteBitmap(const QString& path, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(m_dir.filePath(path), "BMP"));
    }
    // The file is closed, and so flushed, when the local QFile goes out of scope, so the text is
    // on disk before a media set reads it.
    void WriteText(const QString& path, const QByteArray& text) {
        QFile f(m_dir.filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Group 0 lists files of the project folder and group 1 those of the ini folder, and the flag
    // has to match the group. The file need not exist, which is how the tests get unreadable
    // entries. The group takes ownership, so the returned pointer is borrowed and ends with the
    // entry.
    static CMediaItem* AddFile(CMediaSet& set, int group, const QString& name) {
        auto item = set.CreateItem(name, 0);
        item->SetIniFlag(group == 1);
        return const_cast<CMediaGroup&>(*set.Groups()[size_t(group)]).Append(std::move(item));
    }

    QTemporaryDir m_dir;
    MediaSource m_source;
};

TEST_F(MediaFolder, GroupAndItemIndexesAreClampedToTheLists) {
    CBitmapMediaSet set(m_source);
    CFilePickState pick(MediaKind::Bitmap);
    pick.SetSet(&set);
    // Two groups exist, so 7 is pulled back to the last index, 1. The -1 set further down is
    // raised to 0.
    pick.groupIndex = 7;
    EXPECT_EQ(pick.FillGroups(), (QStringList{QStringLiteral("*.BMP from current"),
                                              QStringLiteral("*.BMP from INI")}));
    EXPECT_EQ(pick.groupIndex, 1);
    pick.groupIndex = -1;
    pick.FillGroups();
    EXPECT_EQ(pick.groupIndex, 0);

    // An empty group chooses nothing.
    pick.FillItems();
    EXPECT_TRUE(pick.Entries().empty());
    EXPECT_EQ(pick.AcquireResourceEntry(), nullptr);
    EXPECT_FALSE(pick.Choice());

    WriteBitmap(QStringLiteral("a.bmp"), QSize(20, 10));
    WriteBitmap(QStringLiteral("b.bmp"), QSize(4, 3));
    AddFile(set, 0, QStringLiteral("a.bmp"));
    CMediaItem* b = AddFile(set, 0, QStringLiteral("b.bmp"));
    pick.itemIndex = 5;
    // The state sees entries added to the set since its last fill, without another SetSet. Index 5
    // becomes 1, the last of the two rows.
    ASSERT_EQ(pick.FillItems().size(), 2u);
    EXPECT_EQ(pick.itemIndex, 1);
    EXPECT_EQ(pick.Entries()[1].text, QStringLiteral("b.bmp\n4x3"));
    EXPECT_EQ(pick.CurrentItem(), b);
}

TEST_F(MediaFolder, AnEntryThatCannotBeReadKeepsItsRowMarkedUnreadable) {
    WriteBitmap(QStringLiteral("a.bmp"), QSize(20, 10));
    WriteBitmap(QStringLiteral("b.bmp"), QSize(4, 3));
    CBitmapMediaSet set(m_source);
    AddFile(set, 0, QStringLiteral("a.bmp"));
    // An entry without a file, placed between two readable ones: if its row were dropped, b.bmp
    // would move from index 2 to 1 and a click on it would choose the wrong entry.
    CMediaItem* gone = AddFile(set, 0, QStringLiteral("gone.bmp"));
    CMediaItem* b = AddFile(set, 0, QStringLiteral("b.bmp"));
    CFilePickState pick(MediaKind::Bitmap);
    pick.SetSet(&set);
    pick.FillGroups();
    const auto& rows = pick.FillItems();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].text, QStringLiteral("gone.bmp\n(unreadable)"));
    EXPECT_EQ(rows[1].item, gone);
    // The rows after it still stand for their own entries.
    pick.itemIndex = 2;
    EXPECT_EQ(pick.CurrentItem(), b);
    EXPECT_EQ(rows[2].text, QStringLiteral("b.bmp\n4x3"));

    // A string of a library that cannot be read keeps its row too.
    CTextMediaSet texts(m_source);
    CMediaGroup& library = texts.AddLibraryGroup(QStringLiteral("missing.dll"));
    CMediaItem* first = library.Append(texts.CreateItem(QStringLiteral("missing.dll"), 7));
    library.Append(texts.CreateItem(QStringLiteral("missing.dll"), 8));
    CFilePickState text(MediaKind::Text);
    text.SetSet(&texts);
    // The library group was added last, after the file groups, so its index is the size less one.
    text.groupIndex = int(texts.Groups().size()) - 1;
    const auto& strings = text.FillItems();
    ASSERT_EQ(strings.size(), 2u);
    // There is no text to show, so the row is labelled with the string's resource id to keep it
    // recognisable.
    EXPECT_EQ(strings[0].text, QStringLiteral("# 7 (unreadable)"));
    EXPECT_EQ(strings[0].item, first);
}

TEST_F(MediaFolder, OnlyAcquiringAnEntryCountsAUse) {
    WriteText(QStringLiteral("ini/notes.txt"), "one\ntwo\n");
    CTextMediaSet set(m_source);
    CMediaItem* notes = AddFile(set, 1, QStringLiteral("notes.txt"));
    CFilePickState pick(MediaKind::Text);
    pick.SetSet(&set);
    // The name is matched without regard to case, and the search covers the groups: it starts with
    // group 0 current and ends in group 1, where the file was added.
    ASSERT_TRUE(pick.SelectSource(QStringLiteral("NOTES.TXT"), 0));
    EXPECT_EQ(pick.groupIndex, 1);
    EXPECT_EQ(pick.CurrentItem(), notes);
    EXPECT_EQ(pick.TextPreview(), std::optional<QString>(QStringLiteral("one\ntwo\n")));
    EXPECT_EQ(notes->RefCount(), 0);
    const std::optional<MediaChoice> choice = pick.Choice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->name, QStringLiteral("notes.txt"));
    EXPECT_EQ(choice->resourceId, 0u);
    // Neither the preview nor reading the choice has counted a use. Both can therefore run as
    // often as the dialog needs without keeping the entry in use.
    EXPECT_EQ(notes->RefCount(), 0);
    EXPECT_EQ(pick.AcquireResourceEntry(), notes);
    EXPECT_EQ(notes->RefCount(), 1);
    // Gives back the use taken by AcquireResourceEntry. Whoever acquires an entry has to release
    // it, or it goes on counting as in use.
    notes->ReleaseUse();
    // A source the set does not hold leaves the choice as it was.
    EXPECT_FALSE(pick.SelectSource(QStringLiteral("other.txt"), 0));
    EXPECT_EQ(pick.CurrentItem(), notes);
}

TEST_F(MediaFolder, ChoosingWmfListsTheSecondGroupOnly) {
    CMetafileSet set(m_source);
    AddFile(set, 0, QStringLiteral("plan.emf"));
    AddFile(set, 1, QStringLiteral("old.wmf"));
    CFilePickState pick(MediaKind::Metafile);
    pick.SetSet(&set);
    EXPECT_TRUE(pick.emf);
    ASSERT_EQ(pick.FillItems().size(), 1u);
    EXPECT_EQ(pick.Entries()[0].text, QStringLiteral("plan.emf"));
    // Switching the kind moves the group index and the file pattern at once, but the rows are
    // filled again before they are read.
    pick.SetEmf(false);
    EXPECT_EQ(pick.groupIndex, 1);
    EXPECT_EQ(pick.FilePattern(), QStringLiteral("*.WMF"));
    ASSERT_EQ(pick.FillItems().size(), 1u);
    EXPECT_EQ(pick.Entries()[0].text, QStringLiteral("old.wmf"));
}

// Add takes an index into the available names and Remove one into the names in use. The lists
// start as a, b, c and a, gone. Add(1) appends b, Remove(0) is refused because a has a use, and
// Remove(1) drops gone, which leaves a and b.
TEST_F(MediaFolder, ResourceSourcesKeepEntriesInUseAndDropTheUnlisted) {
    WriteBitmap(QStringLiteral("ini/a.bmp"), QSize(2, 2));
    WriteBitmap(QStringLiteral("ini/b.bmp"), QSize(2, 2));
    // The upper-case extension checks that the pattern matches files in either case. The text file
    // after it must be left out of the available names.
    WriteBitmap(QStringLiteral("ini/c.BMP"), QSize(2, 2));
    WriteText(QStringLiteral("ini/readme.txt"), "x");
    CBitmapMediaSet set(m_source);
    CMediaItem* a = AddFile(set, 1, QStringLiteral("a.bmp"));
    // Listed in the group but absent from the folder, so it shows up among the names in use and
    // not among the available ones.
    AddFile(set, 1, QStringLiteral("gone.bmp"));
    a->AddUse();  // a form shows it
    CMediaGroup& group = const_cast<CMediaGroup&>(*set.Groups()[1]);

    CResSourcesState sources(set, &group, QStringLiteral("*.BMP"), true);
    EXPECT_FALSE(sources.LibraryMode());
    sources.Init();
    EXPECT_EQ(sources.available, (QStringList{"a.bmp", "b.bmp", "c.BMP"}));
    EXPECT_EQ(sources.inUse, (QStringList{"a.bmp", "gone.bmp"}));
    EXPECT_FALSE(sources.Add(0));  // listed already
    EXPECT_TRUE(sources.Add(1));
    EXPECT_FALSE(sources.Remove(0));  // in use: the dialog beeps
    EXPECT_TRUE(sources.Remove(1));
    EXPECT_FALSE(sources.Remove(9));
    EXPECT_EQ(sources.inUse, (QStringList{"a.bmp", "b.bmp"}));
    EXPECT_TRUE(sources.modified);

    // A listed name is the entry's whatever its case: still in use.
    sources.inUse[0] = QStringLiteral("A.BMP");
    EXPECT_FALSE(sources.Remove(0));

    sources.Apply();
    ASSERT_EQ(group.Items().size(), 2u);
    // Comparing pointers matters here: a form holds this very entry, so replacing it with a new
    // one of the same name would leave the form with a dangling pointer.
    EXPECT_EQ(group.Items()[0], a);  // the entry in use is the same one
    EXPECT_EQ(group.Items()[1]->Name(), QStringLiteral("b.bmp"));
    EXPECT_TRUE(group.Items()[1]->IniFlag());
    a->ReleaseUse();
}

TEST_F(MediaFolder, LibrarySourcesAreTheSetsLibraryGroups) {
    CTextMediaSet set(m_source);
    set.AddLibraryGroup(QStringLiteral("texts.dll"));
    // Passing no group is what selects library mode. The names then stand for whole groups of the
    // set rather than for entries inside one group.
    CResSourcesState sources(set, nullptr, QStringLiteral("*.DLL"), false);
    EXPECT_TRUE(sources.LibraryMode());
    EXPECT_EQ(sources.Folder(), m_source.iniFolder);
    sources.Init();
    EXPECT_EQ(sources.inUse, QStringList{QStringLiteral("texts.dll")});
    EXPECT_TRUE(sources.Remove(0));
    sources.Apply();
    // The two file groups stay.
    ASSERT_EQ(set.Groups().size(), 2u);
    EXPECT_FALSE(set.Groups()[1]->IsLibrary());
}

}  // namespace

// ----- the channel-attributes block -----

#include "blocks/chattrblock.h"
#include "forms/barctl.h"
#include "shell/attributenames.h"

namespace {

ObjChannelRec Channel(uint16_t number, bool discrete) {
    ObjChannelRec r;
    r.channel = number;
    r.flags = discrete ? kChannelDiscrete : 0;
    return r;
}

// Indexes run through the common attributes first and then through those of the channel's kind, so
// the first analog and the first discrete attribute share the index equal to the common count.
TEST(AttrBlockValues, AnAttributesIndexDependsOnTheChannelsKind) {
    const CAttrNames names;
    const int common = int(names.Table(AttrTable::Common).count);
    struct Case {
        uint8_t code;
        bool discrete;
        int index;
    } cases[] = {
        {26, false, common},                  // "HLimit", the first analog attribute
        {26, true, 0},                        // in neither table searched
        {0, false, 0},       {41, true, 10},  // a common one after the first ten
        {38, true, common},                   // the first discrete one
        {200, false, 0},
    };
    // A code found in neither table gives index 0, as 200 does and as 26 does for a discrete
    // channel. Code 0 gives 0 as well, so the result alone cannot tell a caller that nothing was
    // found.
    for (const Case& c : cases)
        EXPECT_EQ(AttrIndexOf(names, c.code, c.discrete), c.index) << int(c.code) << c.discrete;
    const std::vector<AttrChoice> analog = AttrChoices(names, false);
    ASSERT_EQ(int(analog.size()), common + int(names.Table(AttrTable::Analog).count));
    // The choices are laid out in the same order that AttrIndexOf counts in, so an index from one
    // can be used directly on the other.
    EXPECT_EQ(analog[size_t(common)].code, 26);
    EXPECT_EQ(analog[size_t(common)].name, QStringLiteral("HLimit"));
    EXPECT_EQ(AttrChoices(names, true)[size_t(common)].code, 38);
}

TEST(AttrBlockValues, ALibraryObjectsFormTakesTheChosenChannel) {
    const CAttrNames names;
    CBarCtl form;
    form.SetChannel(7);
    form.SetAttribute(26);
    form.SetValueFlags(0);
    form.SetState(form.State() | CSkvItem::kStateShow);
    CAttrState state;
    state.listMode = true;
    const std::vector<ObjChannelRec> channels = {Channel(3, true), Channel(7, false)};
    state.channels.SetChannels(channels);
    state.LoadFromItem(form, names);
    // The form's channel 7 is found by its number and becomes row 1 of the list.
    EXPECT_EQ(state.channels.CurrentRow(), 1);
    EXPECT_EQ(state.attrIndex, int(names.Table(AttrTable::Common).count));
    EXPECT_TRUE(state.show);
    EXPECT_FALSE(state.ListDiscrete());

    // The argument is a row and not a channel number: row 0 holds channel 3, which is discrete.
    state.channels.SelectChannel(0);
    EXPECT_TRUE(state.ListDiscrete());
    state.show = false;
    // In list mode the channel's kind comes from the chosen record, so the optional kind is left
    // empty and the form still ends up with kChannelDiscrete.
    state.ApplyToItem(form, std::nullopt, uint8_t(38));
    EXPECT_EQ(form.Channel(), 3);
    EXPECT_EQ(form.ValueFlags(), kChannelDiscrete);
    EXPECT_EQ(form.Attribute(), 38);
    EXPECT_EQ(form.State() & CSkvItem::kStateShow, 0);
}

// List mode stays off here, so ApplyToItem has no channel to write and 12 survives both calls. The
// value flags then follow the second argument: true gives 1, and an empty one gives 0.
TEST(AttrBlockValues, ALibraryBlocksFormKeepsItsChannel) {
    CBarCtl form;
    form.SetChannel(12);
    form.SetValueFlags(0);
    CAttrState state;
    state.useBuffer = true;
    state.ApplyToItem(form, true, std::nullopt);
    EXPECT_EQ(form.Channel(), 12);
    EXPECT_EQ(form.ValueFlags(), 1);
    EXPECT_NE(form.Style() & CSkvItem::kStyleUseBuffer, 0);
    // No block selected in the tree: an analog channel.
    state.useBuffer = false;
    state.ApplyToItem(form, std::nullopt, std::nullopt);
    EXPECT_EQ(form.ValueFlags(), 0);
    EXPECT_EQ(form.Style() & CSkvItem::kStyleUseBuffer, 0);
}

}  // namespace

// ----- the Object block -----

#include "blocks/objselblock.h"
#include "items/objectargs.h"
#include "platform/core/winstyle.h"

namespace {

ObjChannelRec Numbered(uint16_t number) {
    ObjChannelRec r;
    r.channel = number;
    return r;
}

// An in-memory channel source. The object id passed to it is ignored, so the same list answers for
// whatever source a test binds.
class FakeObjectChannels : public IObjectChannels {
public:
    std::vector<ObjChannelRec> list;
    bool fail = false;
    HRESULT GetChannelCount(uint16_t, int32_t& count) override {
        count = int32_t(list.size());
        // The count is filled in even on failure, so a loader that looked at the count and not at
        // the result would wrongly go on to read records.
        return fail ? E_FAIL : S_OK;
    }
    HRESULT GetChannelRecords(uint16_t, std::span<ObjChannelRec> buffer) override {
        // Copies no more than the smaller of the two sizes, so a buffer shorter than the list is
        // not overrun.
        std::copy_n(list.begin(), std::min(buffer.size(), list.size()), buffer.begin());
        return S_OK;
    }
};

TEST(ObjSelBlockValues, WindowOptionsEnableTheirControls) {
    CObjSelState state;
    EXPECT_EQ(CObjSelState::Options(true, true, true), 0x7);
    // The window bit is off while the other two are on, which shows that the remaining controls
    // depend on the window bit itself and not on just any option being set.
    state.windowOptions = CObjSelState::Options(false, true, true);
    ObjSelEnables e = state.Enables(false);
    EXPECT_TRUE(e.window);
    EXPECT_FALSE(e.minButton || e.minAtStart || e.caption || e.background || e.margin);
    state.windowOptions = CObjSelState::kOptionWindow;
    e = state.Enables(true);
    EXPECT_FALSE(e.window);  // a placed Object keeps whether it has a window
    EXPECT_TRUE(e.minButton && e.minAtStart && e.caption && e.background && e.margin);
    EXPECT_FALSE(e.links);
    // Links have a flag of their own: with the same options and a placed Object they become
    // available only once this is set.
    state.linksAllowed = true;
    EXPECT_TRUE(state.Enables(true).links);
    state.SetCaption(QStringLiteral("A caption of twenty!"));
    // The caption is cut to 15 characters, here in the middle of "twenty".
    EXPECT_EQ(state.caption, QStringLiteral("A caption of tw"));
}

TEST(ObjSelBlockValues, ANewObjectWithAWindowGrowsByItsMarginsAndFrame) {
    const CRect root(10, 10, 50, 40);  // 40 x 30
    // Without the window option the margin of 5 is ignored and the size stays that of the root.
    EXPECT_EQ(NewObjectSize(root, 0, 5), CSize(40, 30));
    // The expected size starts from the root plus the margin on both sides, 40 + 2 * 5 by 30 + 2 *
    // 5. The frame is then added using the style the control itself would ask for.
    RECT framed{0, 0, 50, 40};
    uint32_t style = 0;
    uint32_t exStyle = 0;
    CObjectCtl::GetObjectWindowStyle(CObjSelState::kOptionWindow, false, style, exStyle);
    AdjustWindowRectEx(framed, style, false, exStyle);
    const CSize size = NewObjectSize(root, CObjSelState::kOptionWindow, 5);
    EXPECT_EQ(size, CSize(framed.right - framed.left, framed.bottom - framed.top));
    // Guards the comparison above: if the frame added nothing, both sides could agree on 50
    // without the frame being tested.
    EXPECT_GT(size.cx, 50);
}

TEST(ObjSelBlockValues, ArgumentsMapToTheSourcesChannelsByNumber) {
    CObjSelState state;
    state.links.arguments = {Numbered(5), Numbered(7), Numbered(9)};
    state.links.channels = {Numbered(9), Numbered(5), Numbered(5), Numbered(1)};
    state.BuildArgumentMap();
    // The last match stays; an argument without one keeps its own place.
    EXPECT_EQ(state.links.links, (std::vector<uint16_t>{2, 1, 0}));
    // For a new Object the numbers are not compared: the arguments map one to one even though 5
    // and 9 have matches in the list.
    state.newObject = true;
    state.BuildArgumentMap();
    EXPECT_EQ(state.links.links, (std::vector<uint16_t>{0, 1, 2}));
    state.newObject = false;
    state.links.channels.clear();
    state.BuildArgumentMap();
    EXPECT_EQ(state.links.links, (std::vector<uint16_t>{0, 1, 2}));
}

// The links reach 1024 arguments: an Object's arguments past them keep
// their channels when the block binds it to another source.
TEST(ObjSelBlockValues, AtMost1024ArgumentsAreLinked) {
    // Six more than the limit, so there are arguments on both sides of it to check.
    constexpr uint16_t kArguments = 1030;
    CObjectCtl form;
    form.SetObjectKind(CObjectCtl::kObject);
    form.SetSourceId(1);
    std::vector<ObjChannelRec> arguments;
    FakeObjectChannels base;
    for (uint16_t i = 0; i < kArguments; ++i) {
        arguments.push_back(Numbered(i));
        // The channel numbers start at 2000 and so match no argument number. Each linked argument
        // then keeps its own place, and index 1023 should receive 2000 + 1023 = 3023.
        base.list.push_back(Numbered(uint16_t(2000 + i)));
    }
    form.SetArguments(arguments);
    CObjSelState state;
    state.LoadFromItem(form, &base);
    state.ApplyToItem(form, &base, uint16_t(2), true);
    ASSERT_EQ(form.Arguments().size(), size_t(kArguments));
    EXPECT_EQ(form.Arguments()[1023].channel, 3023);
    // The first argument past the limit still has the number it was given at the start, and the
    // vector has kept its full length.
    EXPECT_EQ(form.Arguments()[1024].channel, 1024);
    EXPECT_EQ(form.Arguments()[kArguments - 1].channel, kArguments - 1);
}

TEST(ObjSelBlockValues, AFailingChannelBaseLeavesNoChannelList) {
    FakeObjectChannels base;
    base.list = {Numbered(3), Numbered(4)};
    CObjSelState state;
    state.LoadObjectChannels(&base);
    EXPECT_EQ(state.links.channels.size(), 2u);
    base.fail = true;
    state.LoadObjectChannels(&base);
    EXPECT_TRUE(state.links.channels.empty());
    // Refilled by hand, because the failed load has already emptied the list and the null case
    // would otherwise prove nothing.
    state.links.channels = base.list;
    state.LoadObjectChannels(nullptr);
    EXPECT_TRUE(state.links.channels.empty());
}

TEST(ObjSelBlockValues, LoadAndApplyCarryTheWindowSettings) {
    CObjectCtl form;
    form.SetObjectKind(CObjectCtl::kObject);
    form.SetWindowOptions(0x3 | 0x8);
    form.SetMargin(9);
    form.SetName(QStringLiteral("Feed pump"));
    form.SetLibraryFileName(QStringLiteral("pumps.dgl"));
    form.SetPatternName(QStringLiteral("Pump"));
    CObjSelState state;
    // A form can be loaded without a channel source; the window settings and names do not depend
    // on one.
    state.LoadFromItem(form, nullptr);
    EXPECT_TRUE(state.linksAllowed);
    EXPECT_EQ(state.margin, 9);
    EXPECT_EQ(state.caption, QStringLiteral("Feed pump"));
    EXPECT_EQ(state.libraryName, QStringLiteral("pumps.dgl"));
    EXPECT_EQ(state.objectName, QStringLiteral("Pump"));

    state.windowOptions = CObjSelState::Options(true, false, true);
    state.margin = 3;
    state.SetCaption(QStringLiteral("Drum"));
    state.show = false;
    state.ApplyToItem(form, nullptr, std::nullopt, true);
    // The three options give 0x1 and 0x4. The form's earlier 0x2 and 0x8 are gone, so the block's
    // options replace the whole value and are not merged into it.
    EXPECT_EQ(form.WindowOptions(), 0x5);
    EXPECT_EQ(form.Margin(), 3);
    QString name;
    form.GetName(name);
    EXPECT_EQ(name, QStringLiteral("Drum"));
    EXPECT_EQ(form.State() & CSkvItem::kStateShow, 0);
}

TEST(ObjSelBlockValues, CompareErrorFindTakesTheRowsLibrary) {
    CCompareErrorDlg dialog({{QStringLiteral("pumps"), QStringLiteral("pumps.dgl")}});
    // A row of -1 means that nothing is selected: the call still returns true, but no file name is
    // taken.
    EXPECT_TRUE(dialog.OnFind(-1));
    EXPECT_TRUE(dialog.chosenFileName.isEmpty());
    dialog.OnFind(0);
    EXPECT_EQ(dialog.chosenFileName, QStringLiteral("pumps.dgl"));
    EXPECT_EQ(CNameDlg(QStringLiteral("a name longer than fifteen")).name.size(), 15);
}

}  // namespace

#include "project/screensettings.h"

namespace {

TEST(ObjSelBlockValues, TheBackgroundDialogsFieldsChangeTheBlockOnlyWhenTheyDiffer) {
    CObjSelState state;
    ScreenSettings settings;
    // Fills the settings from the block first, so handing them straight back counts as no change
    // and the block is not marked as edited.
    state.BackgroundTo(settings);
    EXPECT_FALSE(state.TakeBackground(settings));
    settings.useWallpaper = true;
    settings.wallpaper = ObjectBackground{QStringLiteral("pump.bmp"), 0};
    settings.background = 7;
    EXPECT_TRUE(state.TakeBackground(settings));
    EXPECT_TRUE(state.useOwnBackground);
    EXPECT_EQ(state.backgroundColour, 7);
    ASSERT_TRUE(state.background);
    EXPECT_EQ(state.background->name, QStringLiteral("pump.bmp"));
}

}  // namespace

namespace {

TEST_F(MediaFolder, AnEntryTheSetLetGoIsNoLongerTheChoice) {
    CTextMediaSet set(m_source);
    AddFile(set, 0, QStringLiteral("a.txt"));
    CFilePickState pick(MediaKind::Text);
    pick.SetSet(&set);
    pick.FillGroups();
    pick.FillItems();
    ASSERT_NE(pick.CurrentItem(), nullptr);
    // Clearing destroys the entries while the state still has its filled rows. No refill follows,
    // so the state itself has to notice and answer with null instead of a pointer to a deleted
    // entry.
    set.Clear();  // the project closed
    EXPECT_EQ(pick.CurrentItem(), nullptr);
    EXPECT_FALSE(pick.Choice());
    EXPECT_EQ(pick.AcquireResourceEntry(), nullptr);
}

}  // namespace
