// The form steps of applying the style bar, without widgets: which forms
// answer the questions, and what each step does to the forms it is for and
// that it leaves every other form alone.

#include "blocks/formsteps.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/coloralarmctl.h"
#include "forms/freebarctl.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "items/rectitem.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// Release only counts down and deletes nothing, since the entries belong to the map in Pictures. A
// test can therefore still read refs after the last reference is gone.
struct Picture : IBitmapMediaEntry {
    int refs = 0;
    QImage image;
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    QImage Image() const override { return image; }
};

struct Pictures : IBitmapMediaSet {
    // A std::map keeps its elements where they are when others are added, so entry pointers held
    // by forms stay valid.
    std::map<QString, Picture> entries;
    // The entry is returned with one reference already counted, which the caller has to give back
    // with Release. The lookup uses find, so asking for an unknown name returns null and does not
    // create an entry.
    IBitmapMediaEntry* AcquireBitmap(const QString& name, uint32_t) override {
        auto it = entries.find(name);
        if (it == entries.end()) return nullptr;
        ++it->second.refs;
        return &it->second;
    }
    int IndexOfBitmap(const IBitmapMediaEntry*) const override { return 0; }
};

class PictureContext : public FakeItemContext {
public:
    Pictures pictures;
    IBitmapMediaSet* BitmapMedia() override { return &pictures; }
};

// The colour set with true is the outline, the one set with false the filling. The width of 40
// also enters the free bar's expected scale.
std::unique_ptr<CSkvItem> Outline(uint16_t fg, uint16_t bg) {
    auto shape = std::make_unique<CRectItem>();
    shape->SetItemRect(CRect(0, 0, 40, 20));
    shape->SetColorIndex(true, fg, false);
    shape->SetColorIndex(false, bg, false);
    return shape;
}

class FormStepsTest : public ::testing::Test {
protected:
    // Neither picture is the larger in both directions: a.bmp is the higher one, b.bmp the wider.
    // A fit that took the size of a single picture would therefore show up.
    void SetUp() override {
        m_ctx.pictures.entries["a.bmp"].image = QImage(30, 20, QImage::Format_RGB32);
        m_ctx.pictures.entries["b.bmp"].image = QImage(50, 10, QImage::Format_RGB32);
    }
    // Indexing the map creates an entry for an unknown name, which AcquireBitmap would then find.
    // Use only the names from SetUp here.
    Picture& Entry(const char* name) { return m_ctx.pictures.entries[name]; }

    // Forms made with this context are locals of the tests, so they are destroyed before it and
    // can still release their pictures into it.
    PictureContext m_ctx;
    CMemoryStyleSource m_source;
    CFormStyleSteps m_steps;
};

TEST_F(FormStepsTest, QuestionsAreAnsweredByTheFormsTheyAreAbout) {
    // The second alarm keeps its default kind and gets no shape, so it is the counterexample for
    // both the condition and the outline question.
    CColorAlarmCtl bitAlarm, triggerAlarm;
    bitAlarm.SetAlarmKind(CColorAlarmCtl::kBit);
    bitAlarm.SetShape(Outline(1, 2));
    CMultiAlarmCtl bareMulti;
    CGraphAlarmCtl twoStates(CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModePicture,
                             nullptr);
    CGraphAlarmCtl textRanges(CGraphAlarmCtl::kModeResourceText, nullptr);
    CButtonWin text, image, imageWithText, emptyText;
    text.SetWindowText(QStringLiteral("Start"));
    image.SetType(CButtonWin::kTypeImageLatching);
    imageWithText.SetType(CButtonWin::kTypeImage);
    imageWithText.SetWindowText(QStringLiteral("Stop"));
    emptyText.SetType(CButtonWin::kTypeTextLatching);
    CBarCtl bar;

    struct Case {
        FormQuery query;
        const CSkvItem* form;
        bool answer;
    };
    // Each question has at least one form that answers yes and one that answers no. The bar stands
    // for a form of a kind the question is not about, which has to give a plain no.
    const Case cases[] = {
        {FormQuery::ExtendedCondition, &bitAlarm, true},
        {FormQuery::ExtendedCondition, &triggerAlarm, false},
        {FormQuery::ExtendedCondition, &bar, false},
        {FormQuery::HasOutline, &bitAlarm, true},
        {FormQuery::HasOutline, &triggerAlarm, false},
        {FormQuery::HasOutline, &bareMulti, false},
        {FormQuery::ThresholdMode, &twoStates, true},
        {FormQuery::ThresholdMode, &textRanges, false},
        {FormQuery::TextMode, &textRanges, true},
        {FormQuery::TextMode, &twoStates, false},
        {FormQuery::TextMode, &text, false},
        {FormQuery::TextButton, &text, true},
        // A text button whose text was emptied can still be given one.
        {FormQuery::TextButton, &emptyText, true},
        {FormQuery::TextButton, &image, false},
        {FormQuery::TextButton, &imageWithText, false},
        {FormQuery::TextButton, &bar, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_steps.Ask(c.query, *c.form), c.answer)
            << FormQueryName(c.query) << " " << c.form->GetKind();
}

TEST_F(FormStepsTest, BarsRecomputeTheirScales) {
    CBarCtl bar;
    bar.SetItemRect(CRect(0, 0, 100, 20));
    bar.SetType(CBarCtl::kTypeHorizontal);
    bar.SetRange(0.0f, 50.0f);
    // The bar is 100 wide and its range spans 50, so one unit of value takes 100 / 50 = 2.
    m_steps.Run(FormStep::UpdateBarScale, bar, m_source);
    EXPECT_FLOAT_EQ(bar.Scale(), 2.0f);

    CFreeBarCtl free;
    free.SetShape(Outline(1, 2));
    free.SetOptions(CFreeBarCtl::kOptionHorizontal);
    free.SetRange(0.0f, 10.0f);
    // The free bar is measured by its shape, not by a rectangle of its own: 40 wide over a range
    // of 10 gives 4.
    m_steps.Run(FormStep::UpdateFreeBarScale, free, m_source);
    EXPECT_FLOAT_EQ(free.Scale(), 4.0f);

    // Each scale step is for its own kind only.
    free.SetRange(0.0f, 20.0f);
    // Recomputing would give 40 / 20 = 2. The scale staying at 4 shows that the step passed the
    // free bar over, and also that SetRange alone does not change the scale.
    m_steps.Run(FormStep::UpdateBarScale, free, m_source);
    EXPECT_FLOAT_EQ(free.Scale(), 4.0f);
}

TEST_F(FormStepsTest, AlarmColoursGoToTheOutline) {
    CColorAlarmCtl alarm;
    alarm.SetShape(Outline(1, 2));
    alarm.SetStateColor(0, 47);
    alarm.SetStateColor(1, 27);
    // Called before the first step, while the shape still carries its own colours 1 and 2.
    alarm.KeepShapeColors();
    alarm.SetOptions(CColorAlarmCtl::kColorOutline);
    // State 0's colour is the one for the outline and state 1's the one for the filling, so the
    // alarm reports 47 and 27. Its options then decide which of the two reach the shape.
    m_steps.Run(FormStep::AlarmColorsToOutline, alarm, m_source);
    EXPECT_EQ(alarm.GetColorIndex(true), 47);
    EXPECT_EQ(alarm.GetColorIndex(false), 27);
    // The outline is coloured; the filling, which the alarm leaves alone,
    // keeps the shape's own colour.
    EXPECT_EQ(alarm.Shape()->GetColorIndex(true), 47);
    EXPECT_EQ(alarm.Shape()->GetColorIndex(false), 2);
    // With both options set the filling is no longer left alone, so the 27 that was held back
    // before now replaces the shape's 2.
    alarm.SetOptions(CColorAlarmCtl::kColorOutline | CColorAlarmCtl::kColorFilling);
    m_steps.Run(FormStep::AlarmColorsToOutline, alarm, m_source);
    EXPECT_EQ(alarm.Shape()->GetColorIndex(false), 27);

    CMultiAlarmCtl multi;
    multi.SetShape(Outline(1, 2));
    multi.SetColorIndex(true, 9, false);
    multi.SetColorIndex(false, 10, false);
    // This step copies the form's own pair to the shape, and here it does so without any colour
    // option having been set.
    m_steps.Run(FormStep::CurrentColorsToOutline, multi, m_source);
    EXPECT_EQ(multi.Shape()->GetColorIndex(true), 9);
    EXPECT_EQ(multi.Shape()->GetColorIndex(false), 10);

    // Without a range that holds the value the coloured part takes the
    // default outline colour; the filling keeps its own.
    multi.SetDefaultColors(33, 34);
    // Only the outline is enabled, so 33 is used and 34 is not. The filling expected below is the
    // 10 written by the step before, not the 2 the shape began with, so these two steps must stay
    // in this order.
    multi.SetOptions(CMultiAlarmCtl::kColorOutline);
    m_steps.Run(FormStep::UpdateShapeColors, multi, m_source);
    EXPECT_EQ(multi.Shape()->GetColorIndex(true), 33);
    EXPECT_EQ(multi.Shape()->GetColorIndex(false), 10);
}

TEST_F(FormStepsTest, AGraphicAlarmFitsToItsLargestPicture) {
    CGraphAlarmCtl form(CGraphAlarmCtl::kModePicture, &m_ctx);
    form.SetItemRect(CRect(10, 10, 12, 12));
    std::vector<CGraphAlarmCtl::MediaState> states(2);
    states[0].source = QStringLiteral("a.bmp");
    states[1].source = QStringLiteral("b.bmp");
    form.SetMediaStates(std::move(states));
    // Set again after the states, so that the size checked below comes from the step, whatever
    // SetMediaStates did to the rectangle.
    form.SetItemRect(CRect(10, 10, 12, 12));
    // The width comes from b.bmp and the height from a.bmp, 50 by 20. The top left corner stays at
    // 10, 10, which puts the other corner at 60, 30.
    m_steps.Run(FormStep::FitToPictures, form, m_source);
    EXPECT_EQ(form.ItemRect(), CRect(10, 10, 60, 30));
}

TEST_F(FormStepsTest, AButtonTakesTheBarsTextOrPictureByCountedReference) {
    CButtonWin text(&m_ctx);
    text.SetWindowText(QStringLiteral("Old"));
    m_source.text = QStringLiteral("New");
    m_steps.Run(FormStep::SetTextFromBlock, text, m_source);
    EXPECT_EQ(text.WindowText(), std::optional<QString>(QStringLiteral("New")));

    auto image = std::make_unique<CButtonWin>(&m_ctx);
    image->SetType(CButtonWin::kTypeImage);
    // SetPicture takes the entry through the context, and the button then holds the one reference
    // counted below.
    ASSERT_TRUE(image->SetPicture(QStringLiteral("a.bmp"), 0));
    EXPECT_EQ(Entry("a.bmp").refs, 1);

    // No chosen entry: the button keeps its picture.
    m_steps.Run(FormStep::SetPictureFromBlock, *image, m_source);
    EXPECT_EQ(image->PictureName(), QStringLiteral("a.bmp"));

    m_source.media[int(MediaKind::Bitmap)] = MediaChoice{QStringLiteral("b.bmp"), 0};
    // Changing the picture has to release the old entry as well as take the new one: a.bmp drops
    // to 0 and b.bmp rises to 1. The pointer check shows that the button holds the set's own
    // entry.
    m_steps.Run(FormStep::SetPictureFromBlock, *image, m_source);
    EXPECT_EQ(image->PictureName(), QStringLiteral("b.bmp"));
    EXPECT_EQ(image->Picture(), &Entry("b.bmp"));
    EXPECT_EQ(Entry("a.bmp").refs, 0);
    EXPECT_EQ(Entry("b.bmp").refs, 1);

    // A picture the set lacks: the name is kept, no entry is held.
    m_source.media[int(MediaKind::Bitmap)] = MediaChoice{QStringLiteral("gone.bmp"), 0};
    // The old entry is released even though no new one could be taken, otherwise b.bmp would stay
    // at 1.
    m_steps.Run(FormStep::SetPictureFromBlock, *image, m_source);
    EXPECT_EQ(image->PictureName(), QStringLiteral("gone.bmp"));
    EXPECT_EQ(image->Picture(), nullptr);
    EXPECT_EQ(Entry("b.bmp").refs, 0);
}

}  // namespace
