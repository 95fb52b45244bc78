/*
 * Exercises how a form takes style properties and commands through its two interfaces. A fake
 * property source hands the form one property; the form asks it for the data, changes its own
 * fields and asks the context to repaint where the look changed. The fixture's fake context
 * records those repaint requests and supplies the palette, channel and window answers. Commands
 * travel as arrays of action records into a list that the form owns, and that a process-wide
 * factory makes on demand. The return codes matter as much as the state: S_FALSE and E_NOTIMPL
 * mark different kinds of refusal.
 */
#include "items/itemstyle.h"

#include <gtest/gtest.h>

#include <climits>

#include "fakeforms.h"
#include "fakeitemcontext.h"
#include "items/actionrecord.h"
#include "items/ctl.h"
#include "items/itemcommands.h"

namespace {

constexpr WindowId kView = 7;

// A text-like form: a font and a justification word.
class FontForm : public CSkvItem {
public:
    using CSkvItem::CSkvItem;
    ItemKind GetKind() const override { return 132; }
    LOGFONT* GetFontRecord() override { return &font; }
    // Handing out a pointer is how a form declares that it has the field; the plain CSkvItem used
    // as a line below refuses the justification property with S_FALSE.
    uint16_t* GetJustification() override { return &justification; }
    LOGFONT font;
    uint16_t justification = 0;
};

// A filled form (kind given): the fill-style byte.
class FilledForm : public CSkvItem {
public:
    // The kind is a parameter because the line width limit depends on it: 129 is capped at 12, 133
    // is not.
    FilledForm(IItemContext* ctx, ItemKind kind) : CSkvItem(ctx), m_kind(kind) {}
    ItemKind GetKind() const override { return m_kind; }
    uint8_t* GetStyleByte() override { return &fill; }
    uint8_t fill = 0;

private:
    ItemKind m_kind;
};

class FakeSource : public IPropertySource {
public:
    // Fills the number and the value. Channel, attribute and text have fields of their own in the
    // item, so tests of those set them afterwards.
    FakeSource(uint32_t property, uint32_t value) {
        item.propertyId = int32_t(property);
        item.value = value;
    }
    // The item is copied out even when result is a failure, so a form that ignored the return code
    // would visibly apply the value.
    HRESULT GetData(PropertyItem& out) override {
        ++calls;
        out = item;
        return result;
    }
    PropertyItem item;
    HRESULT result = S_OK;
    int calls = 0;
};

// A command list that keeps the records it is given as its commands.
class RecordList : public FakeCommandList {
public:
    std::vector<ActionRecord> records;
    uint32_t Count() const override { return uint32_t(records.size()); }
    // Together with FromActionRecords this makes the list convertible. The plain fake list lacks
    // the conversion, which the last test relies on.
    bool ToActionRecords(std::vector<ActionRecord>& out) const override {
        out = records;
        return true;
    }
    // Replaces the old records instead of appending, so a count of 0 leaves the list empty but
    // does not touch its options.
    bool FromActionRecords(const ActionRecord* r, size_t count) override {
        records.assign(r, r + count);
        return true;
    }
    bool SetOptions(uint16_t f, uint8_t access) override {
        flags = f;
        accessMask = access;
        return true;
    }
};

// A borrowed pointer for comparing identity. The form owns the list, so this dangles once that
// form is gone and must not be followed then.
RecordList* g_lastMade = nullptr;
std::unique_ptr<ICommandList> MakeRecordList() {
    auto list = std::make_unique<RecordList>();
    // The address has to be taken before the return hands ownership to the caller.
    g_lastMade = list.get();
    return list;
}

// Installs the factory for one scope. The factory is shared by the whole process, so leaving it
// set would give later tests a list where they expect none.
struct RecordListFactory {
    RecordListFactory() { ICommandList::SetFactory(&MakeRecordList); }
    ~RecordListFactory() { ICommandList::SetFactory(nullptr); }
};

ActionRecord Jump(uint32_t screen) {
    return {25, 0, {ActionParam::Number(screen)}};
}

class ItemStyleTest : public ::testing::Test {
protected:
    ItemStyleTest() { ctx.windows[kView] = WindowKind::ScreenView; }

    template <class Form>
    void Show(Form& form) {
        // Gives the form a rectangle and a window. Tests that check repainting call this first,
        // and its own invalidations must be cleared before counting.
        form.SetItemRect(CRect(10, 20, 110, 80));
        form.SetOwnerWnd(kView);
    }
    // Applies one property and tells whether the form repainted.
    HRESULT Apply(CSkvItem& form, uint32_t property, uint32_t value, bool* repainted = nullptr) {
        // Drops what Show or an earlier property left behind, so the flag speaks for this one
        // property.
        ctx.invalidations.clear();
        FakeSource source(property, value);
        const HRESULT hr = form.SetProperty(&source);
        if (repainted) *repainted = !ctx.invalidations.empty();
        return hr;
    }

    // A fixture member, so it outlives the forms that the test bodies create with its address.
    FakeItemContext ctx;
};

TEST_F(ItemStyleTest, QueryInterfaceAnswersBothFacesAndLeavesOthersAlone) {
    CSkvItem form(&ctx);
    IItemStyle* style = &form;
    void* out = nullptr;
    EXPECT_EQ(style->QueryInterface(IItemStyle::Iid(), &out), S_OK);
    // A void pointer keeps no type, so the address must equal that of the exact interface
    // subobject, which can differ from the address of the form itself.
    EXPECT_EQ(out, static_cast<IItemStyle*>(&form));
    EXPECT_EQ(style->QueryInterface(IItemCommands::Iid(), &out), S_OK);
    EXPECT_EQ(out, &form.ActionFace());
    // The same face every time it is asked for.
    void* again = nullptr;
    EXPECT_EQ(style->QueryInterface(IItemCommands::Iid(), &again), S_OK);
    EXPECT_EQ(again, out);

    // From the command face back to the style face.
    auto* commands = static_cast<IItemCommands*>(out);
    EXPECT_EQ(commands->QueryInterface(IItemStyle::Iid(), &out), S_OK);
    EXPECT_EQ(out, style);

    int sentinel = 0;
    // Unlike the usual COM convention of E_NOINTERFACE and a nulled pointer, an unknown id gives
    // S_FALSE and leaves the output alone. Callers must check for S_OK, not just SUCCEEDED, which
    // S_FALSE passes.
    out = &sentinel;
    EXPECT_EQ(style->QueryInterface(MakeGuid("{00000000-0000-0000-C000-000000000046}"), &out),
              S_FALSE);
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(style->QueryInterface(IItemStyle::Iid(), nullptr), E_POINTER);

    EXPECT_EQ(IItemStyle::Iid().ToString(), "{50395717-9B44-484A-97D7-575261E224C7}");
    EXPECT_EQ(IItemCommands::Iid().ToString(), "{114852D6-B757-4648-8BA8-D152029A2404}");
    // Both answer 0 and the form sits on the stack here: holding an interface does not keep the
    // form alive, and Release must not delete it.
    EXPECT_EQ(style->AddRef(), 0u);
    EXPECT_EQ(style->Release(), 0u);
}

TEST_F(ItemStyleTest, ColoursGoThroughThePaletteOrStayIndexes) {
    CSkvItem form(&ctx);
    Show(form);
    // The fake palette's answer. It differs from the 9 used below, so the two paths cannot be
    // confused.
    ctx.paletteIndex = 42;
    bool repainted = false;

    // An RGB that a palette may map: the RGB part is matched.
    EXPECT_EQ(Apply(form, kPropForeground, 0x02112233u, &repainted), S_OK);
    // The top byte 0x02 is stripped before the lookup: 0x02112233 is asked for as 0x00112233.
    EXPECT_EQ(ctx.lastPaletteQuery, 0x00112233u);
    EXPECT_EQ(form.GetColorIndex(true), 42);
    EXPECT_TRUE(repainted);

    // A palette index is taken as it is.
    EXPECT_EQ(Apply(form, kPropBackground, PALETTEINDEX(9), &repainted), S_OK);
    EXPECT_EQ(form.GetColorIndex(false), 9);
    EXPECT_TRUE(repainted);

    // A system colour means nothing here: refused, nothing changes.
    EXPECT_EQ(Apply(form, kPropBackground, 0x80000005u, &repainted), E_INVALIDARG);
    EXPECT_EQ(form.GetColorIndex(false), 9);
    EXPECT_FALSE(repainted);
}

TEST_F(ItemStyleTest, FontPropertiesGoIntoTheFontRecord) {
    struct Case {
        uint32_t property;
        uint32_t value;
        // A pointer to member lets each row name the LOGFONT field it expects to change.
        int32_t LOGFONT::*field;
        int32_t expected;
    };
    // Heights are stored negative whichever sign comes in: 12 and -12 both give -12. INT32_MIN has
    // no positive counterpart, so taking the absolute value first would overflow; it must pass
    // through unchanged.
    const Case cases[] = {
        {kPropFontSize, 12, &LOGFONT::lfHeight, -12},
        {kPropFontSize, uint32_t(-12), &LOGFONT::lfHeight, -12},
        {kPropFontSize, uint32_t(INT32_MIN), &LOGFONT::lfHeight, INT32_MIN},
        {kPropFontWeight, 700, &LOGFONT::lfWeight, 700},
    };
    for (const Case& c : cases) {
        // A fresh form per row, since several rows expect the same -12 and a leftover would hide a
        // failure.
        FontForm form(&ctx);
        Show(form);
        bool repainted = false;
        EXPECT_EQ(Apply(form, c.property, c.value, &repainted), S_OK);
        EXPECT_EQ(form.font.*c.field, c.expected) << c.property << " " << c.value;
        EXPECT_TRUE(repainted);
    }

    FontForm form(&ctx);
    // The low byte decides: 0x0101 and 0x0201 switch the flag on, while 0xFF00 is non-zero but has
    // an empty low byte and leaves it off.
    EXPECT_EQ(Apply(form, kPropItalic, 0x0101), S_OK);
    EXPECT_EQ(Apply(form, kPropUnderline, 0x0201), S_OK);
    EXPECT_EQ(Apply(form, kPropStrikeOut, 0xFF00), S_OK);
    EXPECT_EQ(form.font.lfItalic, 1);
    EXPECT_EQ(form.font.lfUnderline, 1);
    EXPECT_EQ(form.font.lfStrikeOut, 0);

    // The face name travels in the text field, not in the value, so the source is built by hand
    // instead of through Apply.
    FakeSource face(kPropFontFace, 0);
    face.item.text = QStringLiteral("Times New Roman");
    EXPECT_EQ(form.SetProperty(&face), S_OK);
    EXPECT_EQ(form.font.FaceName(), "Times New Roman");
}

// A missing font record is not a refusal: the answer is S_OK with a repaint, whereas a missing
// justification or fill style gives S_FALSE and no repaint.
TEST_F(ItemStyleTest, FontPropertyOnAFormWithoutFontStillRepaints) {
    CSkvItem line(&ctx);
    Show(line);
    bool repainted = false;
    EXPECT_EQ(Apply(line, kPropFontFace, 0, &repainted), S_OK);
    EXPECT_TRUE(repainted);
}

TEST_F(ItemStyleTest, JustificationAndFillStyleOnlyWhereTheFormHasThem) {
    FontForm text(&ctx);
    FilledForm rect(&ctx, 129);
    CSkvItem line(&ctx);
    Show(text);
    Show(rect);
    Show(line);
    bool repainted = false;

    // The value is cut to the width of the field: 0x10002 keeps its low word, 2, and 0x0305 below
    // keeps its low byte, 5.
    EXPECT_EQ(Apply(text, kPropJustification, 0x10002, &repainted), S_OK);
    EXPECT_EQ(text.justification, 2);
    EXPECT_TRUE(repainted);
    EXPECT_EQ(Apply(rect, kPropFillStyle, 0x0305, &repainted), S_OK);
    EXPECT_EQ(rect.fill, 5);
    EXPECT_TRUE(repainted);

    EXPECT_EQ(Apply(line, kPropJustification, 2, &repainted), S_FALSE);
    EXPECT_FALSE(repainted);
    EXPECT_EQ(Apply(line, kPropFillStyle, 5, &repainted), S_FALSE);
    EXPECT_FALSE(repainted);
}

TEST_F(ItemStyleTest, LineWidthIsLimitedExceptOnFrames) {
    struct Case {
        ItemKind kind;
        uint32_t value;
        uint8_t expected;
    };
    // Kind 129 stops at 12, so 30 becomes 12 while 5 and 12 stay. Kind 133 keeps 30, and 0x1FF
    // ends as 255, the most the byte can hold.
    const Case cases[] = {
        {129, 30, 12},    {129, 5, 5},   {129, 12, 12},
        {129, 0x1FF, 12}, {133, 30, 30}, {133, 0x1FF, 255},
    };
    for (const Case& c : cases) {
        FilledForm form(&ctx, c.kind);
        EXPECT_EQ(Apply(form, kPropLineWidth, c.value), S_OK);
        EXPECT_EQ(form.LineWidth(), c.expected) << c.kind << " " << c.value;
    }
    CSkvItem form(&ctx);
    // The style is a byte without a limit: 0x0112 keeps 0x12.
    EXPECT_EQ(Apply(form, kPropLineStyle, 0x0112), S_OK);
    EXPECT_EQ(form.LineStyle(), 0x12);
}

TEST_F(ItemStyleTest, NumbersNotAppliedChangeNothing) {
    // 15 and 16 need a channel-bound form.
    for (uint32_t property : {0u, 3u, 9u, 12u, 13u, 14u, 15u, 16u, 17u, 21u, 1000u}) {
        // A form with a font and justification, so the refusals cannot be put down to those fields
        // being absent.
        FontForm form(&ctx);
        Show(form);
        // Starts as true so that the false below must have been written by Apply.
        bool repainted = true;
        EXPECT_EQ(Apply(form, property, 1, &repainted), S_FALSE) << property;
        EXPECT_FALSE(repainted) << property;
    }
}

TEST_F(ItemStyleTest, ChannelTakesTheValueFlagsOfTheChannelRecord) {
    ctx.channels.channels[5].valueFlags = CCtl::kValueInteger;
    CCtl form(&ctx);
    Show(form);
    FakeSource source(kPropChannel, 0);
    source.item.channel = 5;
    // This source bypasses Apply, so the invalidations from Show are cleared by hand. Binding a
    // channel or an attribute is expected to cause no repaint.
    ctx.invalidations.clear();
    EXPECT_EQ(form.SetProperty(&source), S_OK);
    EXPECT_EQ(form.Channel(), 5);
    EXPECT_TRUE(form.IsIntValue());
    EXPECT_TRUE(ctx.invalidations.empty());

    // A channel the base does not have keeps the flags; so does a missing base.
    source.item.channel = 6;
    EXPECT_EQ(form.SetProperty(&source), S_OK);
    EXPECT_EQ(form.Channel(), 6);
    // The integer flag here is the one copied from channel 5; moving to the unknown channel 6
    // changes the number but not the flags.
    EXPECT_TRUE(form.IsIntValue());
    ctx.connected = false;
    source.item.channel = 5;
    // Clears the flag first. Channel 5 still carries it in the fake base, so a form that read the
    // base while disconnected would turn it on again.
    form.SetValueFlags(0);
    EXPECT_EQ(form.SetProperty(&source), S_OK);
    EXPECT_FALSE(form.IsIntValue());

    FakeSource attribute(kPropAttribute, 0);
    attribute.item.attribute = 26;
    EXPECT_EQ(form.SetProperty(&attribute), S_OK);
    EXPECT_EQ(form.Attribute(), 26);
    EXPECT_TRUE(ctx.invalidations.empty());
}

TEST_F(ItemStyleTest, AFailedSourceChangesNothing) {
    CSkvItem form(&ctx);
    // A null source and a failing one both answer S_OK, so the return code does not tell the
    // caller whether something was applied.
    EXPECT_EQ(form.SetProperty(nullptr), S_OK);

    FakeSource source(kPropLineWidth, 7);
    source.result = E_FAIL;
    EXPECT_EQ(form.SetProperty(&source), S_OK);
    EXPECT_EQ(source.calls, 1);
    EXPECT_NE(form.LineWidth(), 7);

    // A form of the default context takes it too.
    CSkvItem alone;
    FakeSource width(kPropLineWidth, 7);
    EXPECT_EQ(alone.SetProperty(&width), S_OK);
    EXPECT_EQ(alone.LineWidth(), 7);
}

TEST_F(ItemStyleTest, SupportedPropertiesByFormClass) {
    CSkvItem plain(&ctx);
    FilledForm filled(&ctx, 129);
    CCtl bound(&ctx);
    struct Case {
        CSkvItem* form;
        std::vector<uint32_t> supported;
    };
    const Case cases[] = {
        {&plain, {1, 2, 17, 18, 19}},
        {&filled, {1, 2, 17, 18, 19, 20}},
        {&bound, {1, 2, 12, 17, 18, 19}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        // Runs through the whole range including 0 and 21, so an unexpected extra property shows
        // up as well as a missing one.
        for (uint32_t kind = 0; kind <= 21; ++kind) {
            bool supported = false;
            EXPECT_EQ(c.form->SupportsProperty(kind, &supported), S_OK);
            if (supported) got.push_back(kind);
        }
        EXPECT_EQ(got, c.supported) << c.form->GetRuntimeClass();
    }
    EXPECT_EQ(plain.SupportsProperty(1, nullptr), E_POINTER);

    // Starts with two entries to show that the table is cleared although the answer is S_FALSE.
    std::vector<PropertyItem> table(2);
    EXPECT_EQ(plain.GetPropertyTable(&table), S_FALSE);
    EXPECT_TRUE(table.empty());
    FakeSource source(1, 0);
    EXPECT_EQ(plain.UpdateDependentProperties(&source, nullptr), S_FALSE);
    // The source is not even asked for its data.
    EXPECT_EQ(source.calls, 0);
}

TEST_F(ItemStyleTest, StaticFormsHaveNoCommands) {
    CSkvItem form(&ctx);
    // Called through the command interface, which a static form still has; the calls on records
    // and options answer E_NOTIMPL.
    IItemCommands& commands = form.ActionFace();
    std::vector<ActionRecord> records;
    const ActionRecord jump = Jump(3);
    uint8_t access = 0;
    uint32_t flags = 0;
    EXPECT_EQ(commands.GetActionRecords(&records), E_NOTIMPL);
    EXPECT_EQ(commands.SetActionRecords(&jump, 1), E_NOTIMPL);
    EXPECT_EQ(commands.SetActionOptions(1, 2), E_NOTIMPL);
    EXPECT_EQ(commands.GetActionOptions(&access, &flags), E_NOTIMPL);

    // Starts as true: the question itself succeeds with S_OK and the refusal is in the output, so
    // callers must read both.
    bool allowed = true;
    EXPECT_EQ(commands.IsActionAllowed(1047, &allowed), S_OK);
    EXPECT_FALSE(allowed);
    CCtl bound(&ctx);
    EXPECT_EQ(bound.IsActionAllowed(1047, &allowed), S_OK);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(bound.IsActionAllowed(1047, nullptr), E_POINTER);
}

TEST_F(ItemStyleTest, FormWithoutListAnswersDefaultsAndMakesOneForRecords) {
    RecordListFactory factory;
    CCtl form(&ctx);
    // Starts filled, as flags does with 7 below, so that the empty defaults are seen to be written
    // and not just left over.
    std::vector<ActionRecord> records{Jump(1)};
    EXPECT_EQ(form.GetActionRecords(&records), S_OK);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(form.GetActionRecords(nullptr), E_POINTER);

    uint8_t access = 0;
    uint32_t flags = 7;
    EXPECT_EQ(form.GetActionOptions(&access, &flags), S_OK);
    EXPECT_EQ(access, 255);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(form.GetActionOptions(nullptr, &flags), S_FALSE);
    // Options alone do not create a list: the call gives S_FALSE and Commands stays null. Records
    // must be set first, after which the same call succeeds.
    EXPECT_EQ(form.SetActionOptions(3, ICommandList::kConfirm), S_FALSE);
    EXPECT_EQ(form.Commands(), nullptr);

    const ActionRecord given[] = {Jump(4), {21, 0, {}}};
    EXPECT_EQ(form.SetActionRecords(given, 2), S_OK);
    ASSERT_NE(form.Commands(), nullptr);
    // The form keeps the very list the factory made, not a copy.
    EXPECT_EQ(form.Commands(), g_lastMade);
    EXPECT_EQ(form.GetActionRecords(&records), S_OK);
    EXPECT_EQ(records, std::vector<ActionRecord>(std::begin(given), std::end(given)));

    EXPECT_EQ(form.SetActionOptions(3, ICommandList::kConfirm), S_OK);
    EXPECT_EQ(form.GetActionOptions(&access, &flags), S_OK);
    EXPECT_EQ(access, 3);
    EXPECT_EQ(flags, uint32_t(ICommandList::kConfirm));
}

TEST_F(ItemStyleTest, CountZeroEmptiesTheListAndKeepsItsOptions) {
    CCtl form(&ctx);
    auto list = std::make_unique<RecordList>();
    list->records = {Jump(1), Jump(2)};
    list->flags = ICommandList::kRunOnPress;
    list->accessMask = 4;
    // Taken before the move below; it stays valid as long as the form keeps this list, which the
    // test checks at the same time.
    RecordList* kept = list.get();
    form.SetCommands(std::move(list));

    // A null array with a count changes nothing.
    EXPECT_EQ(form.SetActionRecords(nullptr, 2), S_FALSE);
    EXPECT_EQ(kept->records.size(), 2u);

    // C++ has no arrays of length zero, so one unused element supplies a non-null pointer to go
    // with the count of 0.
    const ActionRecord none[1] = {};
    EXPECT_EQ(form.SetActionRecords(none, 0), S_OK);
    EXPECT_EQ(form.Commands(), kept);
    EXPECT_TRUE(kept->records.empty());
    EXPECT_EQ(kept->flags, ICommandList::kRunOnPress);
    EXPECT_EQ(kept->accessMask, 4);

    // Count 0 deletes the commands even without an array.
    kept->records = {Jump(1)};
    // Here S_FALSE does not mean that nothing happened: the list is emptied, unlike the null array
    // with count 2 above.
    EXPECT_EQ(form.SetActionRecords(nullptr, 0), S_FALSE);
    EXPECT_TRUE(kept->records.empty());
}

TEST_F(ItemStyleTest, ListsThatCannotConvertReportIt) {
    const ActionRecord jump = Jump(2);
    {
        // No factory: no list can be made.
        CCtl form(&ctx);
        // This block must run while no factory is set. E_FAIL means that no list could be made,
        // E_NOTIMPL below that the list cannot convert.
        EXPECT_EQ(form.SetActionRecords(&jump, 1), E_FAIL);
        EXPECT_EQ(form.Commands(), nullptr);
    }
    {
        // A list without the conversion is not kept.
        FakeCommandFactory factory;
        CCtl form(&ctx);
        EXPECT_EQ(form.SetActionRecords(&jump, 1), E_NOTIMPL);
        EXPECT_EQ(form.Commands(), nullptr);

        // Now the form already owns a list that cannot convert, so the factory plays no part and
        // the refusals come from that list.
        form.SetCommands(MakeCommands(0, 255, {1, 2}));
        // Starts with one record to show that a failed read still empties the output.
        std::vector<ActionRecord> records{jump};
        EXPECT_EQ(form.GetActionRecords(&records), E_NOTIMPL);
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(form.SetActionRecords(&jump, 1), E_NOTIMPL);
        EXPECT_EQ(form.SetActionOptions(1, 1), E_NOTIMPL);
    }
}

}  // namespace
