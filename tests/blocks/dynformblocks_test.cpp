// The blocks of the multicolor alarm, graphic alarm and running line
// forms: their states loaded from forms, edited and written back, and the
// blocks on a bar without a frame, driven through their buttons.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <map>

#include "blocks/bitmapview.h"
#include "blocks/colorbutton.h"
#include "blocks/multialarmblock.h"
#include "blocks/multibarblock.h"
#include "blocks/rangesblock.h"
#include "blocks/runlineblock.h"
#include "blocks/thresholdblock.h"
#include "blocks/toolstylebar.h"
#include "fakechannelbase.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "forms/multibarctl.h"
#include "forms/runlinectl.h"
#include "platform/gdi/cdc.h"
#include "platform/ui/prompts.h"
#include "tests/items/fakeitemcontext.h"
#include "widgettest.h"

namespace {

// Serves as both a bitmap and a text entry. It counts references without deleting itself at zero,
// so a test can read refs after the last holder has let go.
struct FakeEntry : IBitmapMediaEntry, ITextMediaEntry {
    int refs = 0;
    QImage image{12, 7, QImage::Format_RGB32};
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    QImage Image() const override { return image; }
    QString Text() const override { return QStringLiteral("text"); }
};

// Serves both kinds of media from one map. An acquired entry carries a reference that the caller
// has to release; a name that was not put into the map gives null.
struct FakeMedia : IBitmapMediaSet, ITextMediaSet {
    // A map keeps its elements in place when others are added, so the pointers handed out by Find
    // and the references held by tests stay valid.
    std::map<QString, FakeEntry> entries;
    FakeEntry* Find(const QString& name) {
        auto it = entries.find(name);
        if (it == entries.end()) return nullptr;
        ++it->second.refs;
        return &it->second;
    }
    IBitmapMediaEntry* AcquireBitmap(const QString& name, uint32_t) override { return Find(name); }
    int IndexOfBitmap(const IBitmapMediaEntry*) const override { return 0; }
    ITextMediaEntry* AcquireText(const QString& name, uint32_t) override { return Find(name); }
    int IndexOfText(const ITextMediaEntry*) const override { return 0; }
};

// Gives forms the fake media in place of the base context's. It has to outlive the forms that hold
// entries from it.
class MediaContext : public FakeItemContext {
public:
    FakeMedia media;
    IBitmapMediaSet* BitmapMedia() override { return &media; }
    ITextMediaSet* TextMedia() override { return &media; }
};

ColorRange Range(float low, float high, uint16_t colour = 5) {
    return ColorRange{low, high, colour};
}

// ----- multicolor alarm -----

TEST(ColorRangeListState, ProposesTheNextRangeAfterTheLast) {
    // An empty list proposes 0 to 10. Otherwise the proposal starts at the last maximum and is
    // again 10 wide: after 20 to 35 comes 35 to 45, whatever the width of the ranges before it.
    CColorRangeListState list;
    EXPECT_EQ(list.ProposedRange().minimum, 0.0f);
    EXPECT_EQ(list.ProposedRange().maximum, 10.0f);
    list.ranges = {Range(0, 20), Range(20, 35)};
    EXPECT_EQ(list.ProposedRange().minimum, 35.0f);
    EXPECT_EQ(list.ProposedRange().maximum, 45.0f);
}

TEST(ColorRangeListState, JoinMakesTheRangesContiguous) {
    CColorRangeListState list;
    list.ranges = {Range(0, 10), Range(12, 20), Range(25, 30)};
    // A minimum takes the maximum of the range before it, so 12 becomes 10 and 25 becomes 20. The
    // maximums and the first minimum stay, which closes the gaps without moving an upper limit.
    list.JoinRanges();
    EXPECT_EQ(list.ranges, (std::vector<ColorRange>{Range(0, 10), Range(10, 20), Range(20, 30)}));
}

TEST(ColorRangeListState, MovesAreRefusedAtTheEndsAndTheSelectionFollows) {
    struct Case {
        int selected;
        bool up;
        bool moved;
        int after;
    };
    for (const Case c :
         {Case{0, true, false, 0}, Case{2, false, false, 2}, Case{-1, true, false, -1},
          Case{1, true, true, 0}, Case{1, false, true, 2}}) {
        // A fresh list for each case, since a move reorders the ranges. Where the move succeeds it
        // is the middle range, 1 to 2, that travels, and the selection goes with it; -1 means that
        // nothing is selected.
        CColorRangeListState list;
        list.ranges = {Range(0, 1), Range(1, 2), Range(2, 3)};
        list.selected = c.selected;
        EXPECT_EQ(list.MoveRange(c.up), c.moved) << c.selected << c.up;
        EXPECT_EQ(list.selected, c.after);
        if (c.moved) {
            EXPECT_EQ(list.ranges[size_t(c.after)], Range(1, 2));
        }
    }
}

TEST(SetRangeState, RefusesAnInvertedRangeAndKeepsTheBlinkBit) {
    CSetRangeState s;
    // A minimum above the maximum is refused; the next line shows that equal limits are accepted,
    // giving a range of a single value.
    EXPECT_FALSE(s.Accept("5", "3", 7, false));
    EXPECT_TRUE(s.Accept("3", "3", 7, true));
    EXPECT_EQ(s.range.minimum, 3.0f);
    // Blinking is a bit inside the colour value. Colour() has to mask it out, or the result could
    // not be used as a palette index.
    EXPECT_EQ(s.range.color, 7 | ColorRange::kBlinks);
    EXPECT_TRUE(s.Blinks());
    EXPECT_EQ(s.Colour(), 7);
    EXPECT_EQ(RangeEntryText(Range(1.5f, 20)), QStringLiteral("1.5....20"));
}

TEST(SetRangeState, ABlinkingRangeShowsASplitSwatch) {
    auto palette = std::make_shared<CPalette>();
    // Red equals the index, so the 256 colours are distinct and a wrong index shows up as a wrong
    // pixel. Colour 40, for instance, is RGB(40, 215, 24), as 280 % 256 = 24.
    for (int i = 0; i < 256; ++i) palette->colors.push_back(RGB(i, 255 - i, (i * 7) % 256));
    const uint16_t colour = 40;
    const QImage plain = RangeSwatch(palette, colour);
    const QImage blinking = RangeSwatch(palette, colour | ColorRange::kBlinks);
    const int y = plain.height() / 2;
    EXPECT_EQ(plain.pixel(4, y), plain.pixel(plain.width() - 4, y));
    // The left side shows the range's own colour and the right side its blink shade. The palette
    // colour is given full alpha first, since pixel() returns opaque values.
    EXPECT_EQ(blinking.pixel(4, y), PaletteColor(palette, colour) | 0xFF000000);
    EXPECT_EQ(blinking.pixel(blinking.width() - 4, y),
              PaletteColor(palette, BlinkShade(colour)) | 0xFF000000);
}

// Puts blocks on a bar that has prompts but no frame. Dialogs are answered by handlers registered
// in m_prompts, so a click on a button runs through to its end without a window being opened by
// hand.
class DynBlockTest : public ::testing::Test {
protected:
    // Declared first because members are constructed in order of declaration: the application has
    // to exist before m_parent, as Qt allows no widget without it.
    struct App {
        App() { EnsureApp(); }
    } m_app;
    template <typename T>
    T* Control(CStyleBlock& block, int id) {
        // Controls carry their numeric id as object name. The result is null when the id is absent
        // or belongs to a control of another type.
        return block.findChild<T*>(QString::number(id));
    }
    ScriptedPrompts m_prompts;
    QWidget m_parent;
    CToolStyleBar m_bar{nullptr, nullptr, &m_prompts, nullptr};
    MediaContext m_ctx;
};

TEST_F(DynBlockTest, MultiAlarmAddsEditsAndAppliesRanges) {
    CMultiAlarmBlock block(&m_bar);
    CMultiAlarmCtl form(&m_ctx);
    form.SetRanges({Range(20, 35)});
    form.SetOptions(CMultiAlarmCtl::kColorFilling);
    // Loaded before the controls exist, so CreateControls has to fill the list from the block's
    // state.
    block.LoadFromItem(form);
    ASSERT_TRUE(block.CreateControls(CMultiAlarmBlock::kTemplate, &m_parent));
    EXPECT_EQ(Control<QListWidget>(block, CMultiAlarmBlock::kList)->count(), 1);

    ColorRange proposed;
    // Plays the user in the dialog: notes the range that was proposed, then accepts its limits
    // with colour 9 and blinking.
    m_prompts.OnDialog(QStringLiteral("CSetRangeDlg"), [&](IModalDialog& d) {
        auto& s = static_cast<CSetRangeDlg&>(d).State();
        proposed = s.range;
        return s.Accept(s.MinimumText(), s.MaximumText(), 9, true);
    });
    block.Button(CMultiAlarmBlock::kAdd)->click();
    EXPECT_EQ(proposed.minimum, 35.0f);
    EXPECT_EQ(proposed.maximum, 45.0f);
    EXPECT_TRUE(block.IsModified());
    // Up on the first entry changes nothing.
    block.ClearModified();
    // Selects the first entry explicitly, so that Up has nowhere to move it and must leave the
    // modified flag alone.
    Control<QListWidget>(block, CMultiAlarmBlock::kList)->setCurrentRow(0);
    block.Button(CMultiAlarmBlock::kUp)->click();
    EXPECT_FALSE(block.IsModified());
    block.Button(CMultiAlarmBlock::kOutline)->click();

    block.ApplyToItem(form);
    EXPECT_EQ(form.Ranges(),
              (std::vector<ColorRange>{Range(20, 35), Range(35, 45, 9 | ColorRange::kBlinks)}));
    // The outline button adds its option to the filling loaded from the form; the two do not
    // exclude each other.
    EXPECT_EQ(form.Options(), CMultiAlarmCtl::kColorOutline | CMultiAlarmCtl::kColorFilling);

    // "+" or an edit answered with an inverted range is not taken.
    m_prompts.OnDialog(QStringLiteral("CSetRangeDlg"), [](IModalDialog& d) {
        // Writes 9 to 1 straight into the state, past the check in its Accept, and still answers
        // OK. The block therefore has to check the limits itself before taking the range.
        static_cast<CSetRangeDlg&>(d).State().range = Range(9, 1);
        return true;
    });
    for (int button : {CMultiAlarmBlock::kAdd, CMultiAlarmBlock::kEdit}) {
        SCOPED_TRACE(button);
        block.ClearModified();
        block.Button(button)->click();
        EXPECT_FALSE(block.IsModified());
        block.ApplyToItem(form);
        EXPECT_EQ(form.Ranges(), (std::vector<ColorRange>{Range(20, 35),
                                                          Range(35, 45, 9 | ColorRange::kBlinks)}));
    }
    block.DestroyControls();
}

// ----- ranges -----

CRangeEntry MediaEntry(const QString& source, float low, float high) {
    CRangeEntry e;
    e.media.source = source;
    e.media.minimum = low;
    e.media.maximum = high;
    return e;
}

TEST_F(DynBlockTest, RangesRefuseAnEntryWithoutPictureOrAnEmptyList) {
    CRangesState s;
    s.mode = CGraphAlarmCtl::kModePicture;
    s.directText = false;
    // Complete requires at least one entry, and a picture for every entry: the second one added
    // below has no source and makes the list incomplete again.
    EXPECT_FALSE(s.IsComplete());
    s.Add(MediaEntry("a.bmp", 0, 1));
    EXPECT_TRUE(s.IsComplete());
    s.Add(MediaEntry("", 1, 2));
    EXPECT_FALSE(s.IsComplete());
}

TEST_F(DynBlockTest, SwitchingDirectTextToResourcesKeepsFontsAndTakesTheMediaEntries) {
    // operator[] creates the entry. Without these two lines the names t1 and t2 could not be
    // acquired.
    m_ctx.media.entries["t1"];
    m_ctx.media.entries["t2"];
    CGraphAlarmCtl form(CGraphAlarmCtl::kModeDirectText, &m_ctx);
    FontRecord f1{}, f2{};
    f1.color = 3;
    f2.color = 4;
    form.SetTextStates({{"low", 0, 10}, {"high", 10, 20}}, {f1, f2});
    // Blink flag and auxiliary colour are set for the second state alone, so a mix-up of the
    // indices during the switch would show.
    form.SetBlink(1, true, 44);

    CRangesState s;
    s.LoadFromItem(form);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_TRUE(s.directText);
    // Texts without media entries cannot be resources yet.
    s.directText = false;
    EXPECT_FALSE(s.IsComplete());
    s.entries[0].media.source = "t1";
    s.entries[1].media.source = "t2";
    EXPECT_TRUE(s.IsComplete());
    // The switch empties the form's direct texts and builds media states from the same entries,
    // with the limits carried over: the second still starts at 10.
    s.ApplyToItem(form);
    // The mode may carry further bits above the low byte, so the kind is compared in that byte
    // alone.
    EXPECT_EQ(form.Mode() & 0xFF, CGraphAlarmCtl::kModeResourceText);
    EXPECT_TRUE(form.TextRanges().empty());
    ASSERT_EQ(form.MediaStates().size(), 2u);
    EXPECT_EQ(form.MediaStates()[1].minimum, 10.0f);
    EXPECT_EQ(form.Fonts(), (std::vector<FontRecord>{f1, f2}));
    EXPECT_EQ(form.BlinkFlags(), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(form.AuxColors()[1], 44);

    // Back to direct texts: each entry still has its text.
    s.directText = true;
    // An entry holds its text beside its media source, and a change of mode does not clear the one
    // not in use. That is what makes the way back possible.
    s.ApplyToItem(form);
    ASSERT_EQ(form.TextRanges().size(), 2u);
    EXPECT_EQ(form.TextRanges()[1].text, QStringLiteral("high"));
    EXPECT_TRUE(form.MediaStates().empty());
}

TEST_F(DynBlockTest, RangesShareTheFormsMediaEntriesByReference) {
    FakeEntry& picture = m_ctx.media.entries["p.bmp"];
    CGraphAlarmCtl form(CGraphAlarmCtl::kModePicture, &m_ctx);
    CGraphAlarmCtl::MediaState state;
    state.source = "p.bmp";
    state.maximum = 5;
    form.SetMediaStates({state});
    // The first reference is the form's own, taken when the states were set.
    ASSERT_EQ(picture.refs, 1);
    {
        CRangesState s;
        s.LoadFromItem(form);
        EXPECT_EQ(picture.refs, 2);
        s.JoinRanges();
        s.ApplyToItem(form);
        // Still one for the form and one for the state. Applying replaces the form's states, so an
        // entry not released, or released twice, would change this count.
        EXPECT_EQ(picture.refs, 2);
    }
    // The state has given back its reference at the end of the block, and the form's remains.
    EXPECT_EQ(picture.refs, 1);
}

TEST_F(DynBlockTest, RangesJoinChangesOnlyTheMinimumsAndTheDialogsAddEntries) {
    CRangesBlock block(&m_bar);
    block.StartNew(CGraphAlarmCtl::kModeDirectText);
    ASSERT_TRUE(block.CreateControls(CRangesBlock::kTexts, &m_parent));
    int added = 0;
    m_prompts.OnDialog(QStringLiteral("CRangeSetupDlg"), [&](IModalDialog& d) {
        auto& s = static_cast<CRangeSetupDlg&>(d).State();
        s.entry.text = QStringLiteral("T%1").arg(added);
        // The first entry becomes 2 to 8 and the second 12 to 18. Joining then pulls the second
        // minimum down to 8 and leaves 18 alone.
        s.minimumText = QString::number(added * 10 + 2);
        s.maximumText = QString::number(added * 10 + 8);
        // The limits are typed as text and reach the entry through this call.
        s.TakeLimits();
        ++added;
        return true;
    });
    block.Button(CRangesBlock::kAdd)->click();
    block.Button(CRangesBlock::kAdd)->click();
    block.Button(CRangesBlock::kJoin)->click();
    const auto& e = block.State().entries;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].Minimum(), 8.0f);
    EXPECT_EQ(e[1].Maximum(), 18.0f);
    EXPECT_EQ(e[1].text, QStringLiteral("T1"));
    EXPECT_TRUE(block.Validate());

    // A "Define frame" closed with OK but no picture adds nothing.
    block.DestroyControls();
    // The new mode needs other controls, so the old ones are destroyed first and a different
    // template is created afterwards.
    block.StartNew(CGraphAlarmCtl::kModePicture);
    ASSERT_TRUE(block.CreateControls(CRangesBlock::kPictures, &m_parent));
    m_prompts.OnDialog(QStringLiteral("CRangeFrameDlg"), [](IModalDialog&) { return true; });
    block.ClearModified();
    block.Button(CRangesBlock::kAdd)->click();
    EXPECT_EQ(block.State().Count(), 0);
    EXPECT_FALSE(block.IsModified());
    // Nothing was added, so the list is empty, and an empty list does not validate.
    EXPECT_FALSE(block.Validate());
    block.DestroyControls();
}

// ----- threshold -----

TEST_F(DynBlockTest, ThresholdValidationAndTheThresholdText) {
    CThresholdState s;
    s.mode = CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModePicture;
    s.media[0].source = "a";
    // Both states need a picture; one alone is not enough.
    EXPECT_FALSE(s.Validate());
    s.media[1].source = "b";
    EXPECT_TRUE(s.Validate());
    s.mode = CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModeDirectText;
    s.media = {};
    s.directInput = true;
    // With direct input the empty media do not matter, and texts left empty are accepted.
    EXPECT_TRUE(s.Validate());

    for (const auto& [text, value] :
         {std::pair<const char*, float>{"2.5", 2.5f}, {"", 0.0f}, {"abc", 0.0f}}) {
        // Starts from 9 so that the zeros below are seen to come from the text: empty or
        // unreadable input stores 0 rather than keeping the old value.
        s.threshold = 9;
        s.SetThresholdText(text);
        EXPECT_EQ(s.threshold, value) << text;
    }
    s.mode |= CGraphAlarmCtl::kModeBitTest;
    s.threshold = 9;
    // In bit test mode the threshold text is ignored, and applying leaves the form's own threshold
    // of 7 untouched as well.
    s.SetThresholdText("1");
    EXPECT_EQ(s.threshold, 9.0f);
    CGraphAlarmCtl form(s.mode, &m_ctx);
    form.SetThreshold(7);
    s.ApplyToItem(form);
    EXPECT_EQ(form.Threshold(), 7.0f);
}

TEST_F(DynBlockTest, ThresholdTabsKeepEachStatesTextBlinkAndAuxColour) {
    CThresholdBlock block(&m_bar);
    block.StartNew(CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModeDirectText);
    ASSERT_TRUE(block.CreateControls(CThresholdBlock::kTexts, &m_parent));
    auto* text = Control<QLineEdit>(block, CThresholdBlock::kTextEdit);
    auto* tabs = Control<QTabBar>(block, CThresholdBlock::kTabs);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Larger"));
    text->setText(QStringLiteral("cold"));
    block.Button(CThresholdBlock::kBlinking)->click();
    // Changing the tab stores the text and blinking of the state being left and shows those of the
    // other one, which is still blank here.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(text->text(), QString());
    EXPECT_FALSE(block.Button(CThresholdBlock::kBlinking)->isChecked());
    text->setText(QStringLiteral("hot"));
    tabs->setCurrentIndex(0);
    EXPECT_EQ(text->text(), QStringLiteral("cold"));
    EXPECT_TRUE(block.Button(CThresholdBlock::kBlinking)->isChecked());
    Control<QLineEdit>(block, CThresholdBlock::kThreshold)->setText(QStringLiteral("x"));

    // The form starts with resource texts, so applying the block also has to change its kind to
    // direct texts.
    CGraphAlarmCtl form(CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModeResourceText, &m_ctx);
    form.SetThreshold(4);
    block.ApplyToItem(form);
    ASSERT_EQ(form.TextRanges().size(), 2u);
    EXPECT_EQ(form.TextRanges()[0].text, QStringLiteral("cold"));
    EXPECT_EQ(form.TextRanges()[1].text, QStringLiteral("hot"));
    EXPECT_EQ(form.BlinkFlags(), (std::vector<uint8_t>{1, 0}));
    // No colour is chosen in this test, yet the states come out with different auxiliary colours,
    // so these are kept per state like the texts.
    EXPECT_EQ(form.AuxColors(), (std::vector<uint16_t>{38, 54}));
    EXPECT_EQ(form.Mode() & 0xFF, CGraphAlarmCtl::kModeDirectText);
    EXPECT_EQ(form.Threshold(), 0.0f);  // an unreadable threshold

    // "Resources" frees the direct texts.
    block.Button(CThresholdBlock::kResources)->click();
    // Sources are written into the state directly, in place of choosing them in a dialog; both are
    // needed for two media states.
    block.State().media[0].source = "t1";
    block.State().media[1].source = "t2";
    block.ApplyToItem(form);
    EXPECT_TRUE(form.TextRanges().empty());
    EXPECT_EQ(form.MediaStates().size(), 2u);
    block.DestroyControls();
}

// ----- running line -----

TEST_F(DynBlockTest, RunningLineSpinsKeepTheirMinimumsAndColoursMarkModified) {
    CRunLineBlock block(&m_bar);
    CRunLineCtl form(&m_ctx);
    form.SetPattern(12, 4);
    form.SetColors(5, 6);
    ASSERT_TRUE(block.CreateControls(CRunLineBlock::kTemplate, &m_parent));
    // Here the controls exist before the form is loaded. Filling them changes their values, and
    // that must not count as an edit by the user.
    block.LoadFromItem(form);
    EXPECT_FALSE(block.IsModified());
    auto* length = Control<QSpinBox>(block, CRunLineBlock::kLengthEdit);
    auto* ratio = Control<QSpinBox>(block, CRunLineBlock::kRatioEdit);
    EXPECT_EQ(length->value(), 12);
    // Below the minimum on purpose, like the ratio of 0 on the next line; the form receives 3 and
    // 2 instead.
    length->setValue(1);
    ratio->setValue(0);
    // The result tells whether the id is one of the block's colour buttons. Id 1 is not, so that
    // call is turned down.
    EXPECT_TRUE(block.OnColorChanged(CRunLineBlock::kGapColour, 77));
    EXPECT_FALSE(block.OnColorChanged(1, 77));
    block.ApplyToItem(form);
    EXPECT_EQ(form.UnitLength(), 3);
    EXPECT_EQ(form.Ratio(), 2);
    EXPECT_EQ(form.GapColor(), 77);
    EXPECT_EQ(form.LineColor(), 5);
    // Values are capped at the top as well: 32767 is the largest signed 16-bit number.
    EXPECT_EQ(CRunLineState::SpinValue(40000, 3), 32767);
    block.DestroyControls();
}

// ----- multilevel bar -----

TEST(LayerDlgState, ChoosesTheLayersChannelAndCancelsWithoutAChoice) {
    FakeChannelBase base;
    base.AddObject(1, "Boiler", {{10, "Temp", 0}, {11, "Pump", kChannelDiscrete}});
    base.AddObject(2, "Tank", {{20, "Level", 0}});
    CLayerDlgState s;
    // Object 1 is first in the base and channel 11 is second within it, so loading has to arrive
    // at indices 0 and 1.
    s.layer.source = 1;
    s.layer.channel = 11;
    s.layer.attribute = 3;
    ASSERT_TRUE(s.LoadObjects(&base));
    EXPECT_EQ(s.object, 0);
    EXPECT_EQ(s.channel, 1);
    EXPECT_EQ(s.attribute, 1);
    // The old channel index belongs to the other object's list. Object 2 has a single channel, so
    // an index of 1 left standing would point past its end.
    s.ChooseObject(1);  // another object: its first channel and attribute
    EXPECT_EQ(s.channel, 0);
    ASSERT_TRUE(s.Accept(40, 3));
    EXPECT_EQ(s.layer.source, 2);
    EXPECT_EQ(s.layer.channel, 20);
    EXPECT_EQ(s.layer.attribute, 3);  // the layer's attribute is kept
    EXPECT_EQ(s.layer.fillStyle, 3);

    CLayerDlgState none;
    EXPECT_FALSE(none.LoadObjects(nullptr));
    // Nothing was loaded, so there is no channel to bind the layer to and Accept refuses.
    EXPECT_FALSE(none.Accept(40, 3));
    base.failObjects = true;
    EXPECT_FALSE(none.LoadObjects(&base));
}

TEST_F(DynBlockTest, MultiBarMovesLayersAndAppliesKeepingTheRectangle) {
    CMultiBarCtl form(&m_ctx);
    form.SetItemRect(CRect(10, 10, 50, 90));
    CMultiBarLayer a, b;
    a.channel = 1;
    b.channel = 2;
    form.Layers() = {a, b};
    CMultiBarBlock block(&m_bar);
    block.LoadFromItem(form);
    ASSERT_TRUE(block.CreateControls(CMultiBarBlock::kTemplate, &m_parent));
    // The first layer is already selected after the controls are created, so the button acts on it
    // without a click in the list.
    block.Button(CMultiBarBlock::kUp)->click();  // the first: refused
    EXPECT_FALSE(block.IsModified());
    // Swaps the two layers, which is why channel 2 is expected first in the target.
    block.Button(CMultiBarBlock::kDown)->click();
    EXPECT_TRUE(block.IsModified());
    block.Button(CMultiBarBlock::kHorizontal)->click();
    block.Button(CMultiBarBlock::kTransparent)->click();
    // Add with Cancel leaves the layers as they are.
    block.Button(CMultiBarBlock::kAdd)->click();
    // No handler is registered for the layer's dialog, so it counts as cancelled and the working
    // copy keeps its two layers.
    EXPECT_EQ(block.State().work.Layers().size(), 2u);

    // Applied to a form other than the one loaded. Layers and options are taken over, but the
    // rectangle must stay the target's own, not the 10, 10, 50, 90 of the source.
    CMultiBarCtl target(&m_ctx);
    target.SetItemRect(CRect(0, 0, 5, 5));
    block.ApplyToItem(target);
    ASSERT_EQ(target.Layers().size(), 2u);
    EXPECT_EQ(target.Layers()[0].channel, 2);
    EXPECT_FALSE(target.IsVertical());
    EXPECT_TRUE(target.IsTransparent());
    EXPECT_EQ(target.ItemRect(), CRect(0, 0, 5, 5));
    block.DestroyControls();
}

TEST(LayerSample, ShowsTheLayerOverTheBackgroundOrBlackWhenTransparent) {
    auto palette = std::make_shared<CPalette>();
    for (int i = 0; i < 256; ++i) palette->colors.push_back(RGB(i, 255 - i, (i * 7) % 256));
    CMultiBarLayer layer;
    layer.colour = 9;
    layer.fillStyle = 1;  // horizontal hatch: the gaps show the background
    const QImage opaque = LayerSample(palette, layer, 30, false);
    const QImage clear = LayerSample(palette, layer, 30, true);
    // Collects the colours down one column, because a horizontal hatch changes from row to row; a
    // single pixel might fall on a line or in a gap.
    QSet<QRgb> seen, seenClear;
    for (int y = 0; y < 16; ++y) seen << opaque.pixel(3, y), seenClear << clear.pixel(3, y);
    EXPECT_TRUE(seen.contains(PaletteColor(palette, 30) | 0xFF000000));
    EXPECT_TRUE(seen.contains(PaletteColor(palette, 9) | 0xFF000000));
    // The gaps are opaque black here, in place of palette colour 30.
    EXPECT_TRUE(seenClear.contains(0xFF000000));
}

// ----- bitmap view -----

TEST(BmpViewAxis, BottomGoesFurtherThanPageAndLineDown) {
    BmpViewAxis a{0, 300, 100, 16};  // limit 216
    bool refused = false;
    // The limit is 300 - 100 + 16 = 216. Three pages of 100 would reach 300, so the last step is
    // cut short.
    a.Scroll(BmpViewAxis::PageDown);
    a.Scroll(BmpViewAxis::PageDown);
    a.Scroll(BmpViewAxis::PageDown);
    EXPECT_EQ(a.position, 216);
    // At the limit the position stays and the optional flag reports the refusal.
    a.Scroll(BmpViewAxis::LineDown, 0, &refused);
    EXPECT_TRUE(refused);
    EXPECT_EQ(a.position, 216);
    a.Scroll(BmpViewAxis::Bottom);
    // Bottom goes to the full extent of 300, past the limit that stops the page and line steps.
    EXPECT_EQ(a.position, 300);
    EXPECT_EQ(a.Scroll(BmpViewAxis::PageUp), 100);
    a.Scroll(BmpViewAxis::Top);
    a.Scroll(BmpViewAxis::LineUp);
    EXPECT_EQ(a.position, 0);
}

TEST(BmpView, ASmallBitmapShowsAtTheCornerAndANewOneStartsAtTheTop) {
    EnsureApp();
    CBmpView view;
    // Larger than the 20 by 10 bitmap in both directions, so neither scroll bar has anything to do
    // and both must be disabled.
    view.resize(120, 100);
    view.show();
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::red);
    view.ShowBitmap(small);
    EXPECT_FALSE(view.verticalScrollBar()->isEnabled());
    EXPECT_FALSE(view.horizontalScrollBar()->isEnabled());
    const QImage shown = view.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red));
    // A point outside the bitmap must not be red, which shows that the picture is neither
    // stretched nor centred over it.
    EXPECT_NE(shown.pixelColor(40, 40), QColor(Qt::red));

    QImage big(400, 400, QImage::Format_RGB32);
    big.fill(Qt::blue);
    view.ShowBitmap(big);
    EXPECT_TRUE(view.verticalScrollBar()->isEnabled());
    view.ScrollBy(Qt::Vertical, BmpViewAxis::Bottom);
    // The full height of the bitmap, as Bottom does on the axis above.
    EXPECT_EQ(view.Position().y(), 400);
    view.ShowBitmap(big);
    // Showing a bitmap goes back to the origin even when it has the same size as the one before,
    // so no old position is carried over.
    EXPECT_EQ(view.Position(), QPoint(0, 0));
}

}  // namespace
