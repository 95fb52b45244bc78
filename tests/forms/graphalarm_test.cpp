// Graphic Alarms: the state a value picks in each mode, records of every
// mode that round-trip byte for byte, records of older layouts, broken
// records, media entries held by counted reference, blinking texts and the
// placing of picture forms.

#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "forms/commandlist.h"
#include "forms/graphalarmctl.h"
#include "forms/shapeforms.h"
#include "forms/transctl.h"
#include "items/itemfactory.h"
#include "items/xmlout.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// The version defaults to the current one; the test of older records passes 0x5003 instead to have
// them read in the old layout.
RecordFormat Format(bool utf16, uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    f.version = version;
    return f;
}

// One AddRef and one Release override both base interfaces, so bitmap and text holders share a
// single count. Release does not delete the entry at zero, which lets a test read refs after its
// holders have gone.
struct FakeEntry : IBitmapMediaEntry, ITextMediaEntry {
    int refs = 0;
    QImage image;
    QString text;
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    QImage Image() const override { return image; }
    QString Text() const override { return text; }
};

// Media sets of named entries; AcquireX counts a reference for the caller.
struct FakeMedia : IBitmapMediaSet, ITextMediaSet {
    std::map<QString, FakeEntry> entries;
    // An unknown name gives null and touches no count. The pointer handed out stays good while
    // other entries are added, since std::map does not move its nodes.
    IBitmapMediaEntry* AcquireBitmap(const QString& name, uint32_t) override {
        auto it = entries.find(name);
        if (it == entries.end()) return nullptr;
        ++it->second.refs;
        return &it->second;
    }
    // The index is the position in the map's key order, not in order of insertion: with the
    // entries of SetUp, big.bmp is 0, small.bmp 1 and texts.txt 2.
    int IndexOfBitmap(const IBitmapMediaEntry* e) const override {
        int i = 0;
        for (const auto& [name, entry] : entries) {
            if (static_cast<const IBitmapMediaEntry*>(&entry) == e) return i;
            ++i;
        }
        return -1;
    }
    ITextMediaEntry* AcquireText(const QString& name, uint32_t) override {
        auto it = entries.find(name);
        if (it == entries.end()) return nullptr;
        ++it->second.refs;
        return &it->second;
    }
    int IndexOfText(const ITextMediaEntry*) const override { return 0; }
};

// Both getters hand out the same set, so a name is found whether it is asked for as a picture or
// as a text.
class MediaContext : public FakeItemContext {
public:
    FakeMedia media;
    IBitmapMediaSet* BitmapMedia() override { return &media; }
    ITextMediaSet* TextMedia() override { return &media; }
};

class GraphAlarmTest : public ::testing::Test {
protected:
    // Load makes its items through CreateItemByKind, so the kinds have to be registered before a
    // test reads a record. The two pictures are sized so that neither is the larger both ways:
    // big.bmp is wider, 40 against 10, and small.bmp is taller, 50 against 30.
    void SetUp() override {
        RegisterTransformDynamics();
        RegisterCommandLists();
        RegisterShapeForms();
        ctx.painter.SetDC(&ctx.dc);
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.media.entries[QStringLiteral("big.bmp")].image = QImage(40, 30, QImage::Format_RGB32);
        ctx.media.entries[QStringLiteral("small.bmp")].image = QImage(10, 50, QImage::Format_RGB32);
        ctx.media.entries[QStringLiteral("texts.txt")].text = QStringLiteral("Pump stopped");
    }
    static FontRecord Font(uint16_t color, uint16_t justification = 0) {
        FontRecord f;
        f.font.lfHeight = -12;
        f.color = color;
        f.justification = justification;
        return f;
    }
    // The common text form: "Low" from 0 to 10 in colour 40 and "High" from 10 to 20 in colour 41.
    // The two colours differ so that a test can tell from the colour alone which state is shown.
    std::unique_ptr<CGraphAlarmCtl> TextForm(uint16_t mode) {
        auto form = std::make_unique<CGraphAlarmCtl>(mode, &ctx);
        form->SetItemRect(CRect(0, 0, 100, 20));
        form->SetTextStates({{QStringLiteral("Low"), 0, 10}, {QStringLiteral("High"), 10, 20}},
                            {Font(40), Font(41, 2)});
        return form;
    }
    // The record starts with the 16-bit kind, which Load below takes off before it hands the rest
    // to the item.
    QByteArray Save(const CSkvItem& form, const RecordFormat& f = Format(false)) {
        BinaryWriter w(f);
        form.Save(w, form.GetKind());
        return w.Take();
    }
    // Reads the kind, lets the factory make the item and gives it the remaining bytes. The AtEnd
    // check catches a reader that takes too few bytes even when the fields it did read look right.
    // An item of another class comes back as null.
    std::unique_ptr<CGraphAlarmCtl> Load(const QByteArray& bytes,
                                         const RecordFormat& f = Format(false)) {
        BinaryReader r(bytes, QStringLiteral("node.dbg"), f);
        auto form = CreateItemByKind(r.U16(), &ctx);
        form->Load(r);
        EXPECT_TRUE(r.AtEnd());
        return std::unique_ptr<CGraphAlarmCtl>(dynamic_cast<CGraphAlarmCtl*>(form.release()));
    }
    // SetValue takes raw 32-bit values, so the float travels as its bit pattern and is not
    // converted to an integer.
    static void Value(CCtl& form, float v) { form.SetValue(std::bit_cast<uint32_t>(v), 0); }

    // Forms keep a pointer to this context and give their media entries back when they are
    // destroyed. They are locals of the test bodies, so they go before this member does.
    MediaContext ctx;
};

}  // namespace

TEST_F(GraphAlarmTest, StateOfAValue) {
    // The threshold itself still belongs to state 0: 50.0 gives 0 and 50.01 gives 1. In the bit
    // test rows 0.4 gives 1 although it lies below 50, so there the threshold does not decide. A
    // range holds its lower limit but not its upper one: 10 falls in the second range, and 20 in
    // neither, which gives -1.
    struct Case {
        uint16_t mode;
        float value;
        int state;
    } cases[] = {
        {0x8004, 50.0f, 0}, {0x8004, 50.01f, 1},  // threshold 50
        {0xC004, 0.4f, 1},  {0xC004, -1.0f, 0},   // bit test
        {8, 10.0f, 1},      {8, 20.0f, -1},      {8, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.value);
        auto form = TextForm(c.mode);
        form->SetThreshold(50);
        EXPECT_EQ(form->EvaluateState(c.value), c.state);
    }
}

TEST_F(GraphAlarmTest, RecordsOfEveryModeRoundTrip) {
    std::vector<std::unique_ptr<CGraphAlarmCtl>> forms;
    forms.push_back(TextForm(8));
    // Blinking on one state only, so that the record carries differing blink data for its two
    // states.
    forms.back()->SetBlink(1, true, 77);
    forms.push_back(TextForm(0x8008));
    forms.back()->SetThreshold(12.5f);
    {
        auto pictures = std::make_unique<CGraphAlarmCtl>(CGraphAlarmCtl::kModePicture, &ctx);
        std::vector<CGraphAlarmCtl::MediaState> states(3);
        states[0].source = QStringLiteral("big.bmp");
        states[1].source = QStringLiteral("small.bmp");
        states[1].key = 7;
        states[2].source = QStringLiteral("missing.bmp");  // kept by name
        pictures->SetMediaStates(std::move(states));
        forms.push_back(std::move(pictures));
    }
    {
        // Both states name the same entry and differ only in their key, so a record that lost the
        // keys would no longer match.
        auto texts = std::make_unique<CGraphAlarmCtl>(0x8004, &ctx);
        std::vector<CGraphAlarmCtl::MediaState> states(2);
        states[0].source = QStringLiteral("texts.txt");
        states[0].key = 3;
        states[1].source = QStringLiteral("texts.txt");
        states[1].key = 4;
        texts->SetMediaStates(std::move(states), {Font(5, 1), Font(6)});
        forms.push_back(std::move(texts));
    }
    // A form without states covers the record whose state count is zero.
    forms.push_back(std::make_unique<CGraphAlarmCtl>(1, &ctx));  // no states
    for (const bool utf16 : {false, true}) {
        for (const auto& form : forms) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << form->Mode() << (utf16 ? " UTF-16" : ""));
            // The first record is the reference. The form read from it, and a clone of that form,
            // are saved again in the same format and must give the same bytes, so a saved field
            // lost by Load or by Clone shows up as a difference. Spaced hex keeps a failure
            // readable.
            const QByteArray bytes = Save(*form, Format(utf16));
            auto read = Load(bytes, Format(utf16));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->Mode(), form->Mode());
            EXPECT_EQ(read->StateCount(), form->StateCount());
            EXPECT_EQ(Save(*read, Format(utf16)).toHex(' '), bytes.toHex(' '));
            EXPECT_EQ(Save(*read->Clone(), Format(utf16)).toHex(' '), bytes.toHex(' '));
        }
    }
}

TEST_F(GraphAlarmTest, MediaEntriesAreHeldByCountedReference) {
    // The reference into the map stays valid for the whole test, past the block in which the forms
    // live.
    FakeEntry& big = ctx.media.entries[QStringLiteral("big.bmp")];
    {
        auto form = std::make_unique<CGraphAlarmCtl>(CGraphAlarmCtl::kModePicture, &ctx);
        std::vector<CGraphAlarmCtl::MediaState> states(1);
        states[0].source = QStringLiteral("big.bmp");
        form->SetMediaStates(std::move(states));
        EXPECT_EQ(big.refs, 1);
        // A clone takes a reference of its own and does not share the one its source holds.
        auto copy = form->Clone();
        EXPECT_EQ(big.refs, 2);
        // The record carries the name of the entry, so the form read back acquires it anew from
        // the context, making three holders. All three are destroyed at the end of the block, and
        // the count must then be back at zero.
        auto read = Load(Save(*form));
        EXPECT_EQ(big.refs, 3);
    }
    EXPECT_EQ(big.refs, 0);
}

TEST_F(GraphAlarmTest, PictureFormIsPlacedWithOneClickAtItsLargestPicture) {
    CGraphAlarmCtl form(CGraphAlarmCtl::kModePicture | CGraphAlarmCtl::kModeTwoStates, &ctx);
    std::vector<CGraphAlarmCtl::MediaState> states(2);
    states[0].source = QStringLiteral("big.bmp");
    states[1].source = QStringLiteral("small.bmp");
    form.SetMediaStates(std::move(states));
    // One click is enough because the size comes from the pictures: the largest width, 40, and the
    // largest height, 50, are taken separately, so the form reaches from (100, 200) to (140, 250)
    // though no single picture has that size.
    EXPECT_EQ(form.BeginCreate(100, 200, 7), 1);
    EXPECT_EQ(form.EditState(), CSkvItem::kEditIdle);
    EXPECT_EQ(form.ItemRect(), CRect(100, 200, 140, 250));
    // A text form takes a second corner, normalised.
    auto text = TextForm(8);
    EXPECT_EQ(text->BeginCreate(50, 50, 7), 2);
    EXPECT_EQ(text->SetEndPoint(10, 20), 1);
    EXPECT_EQ(text->ItemRect(), CRect(10, 20, 50, 50));
}

TEST_F(GraphAlarmTest, OlderRecordsShareOneFontWithTheForegroundColour) {
    auto form = TextForm(8);
    // Colour 33 differs from the state colours 40 and 41 and from the colour 0 of the shared font
    // written below, so finding it in both fonts shows that it came from the form's foreground.
    form->SetColorIndex(true, 33, false);
    form->SetBinding({1, 2, 3, 0}, false);
    // The mask is chosen to be easy to find: it is stored low byte first, as ef be, and is
    // searched for below in order to cut it out.
    form->SetMask(0xBEEF);
    QByteArray bytes = Save(*form);
    // Rebuilt in the layout of version 0x5003: no mask, one font record
    // (64 bytes) before the states, none per state, no blink data.
    BinaryWriter head(Format(false));
    // The qualified call writes the base class part alone. Its length tells where the fields of
    // the graphic alarm begin in the full record.
    form->CCtl::Save(head, kKindGraphicAlarms);
    const qsizetype ctlEnd = head.Data().size();
    QByteArray old = bytes.left(ctlEnd);
    const qsizetype maskAt = old.indexOf(QByteArray::fromHex("efbe"));
    ASSERT_GT(maskAt, 0);
    old.remove(maskAt, 2);
    old += bytes.mid(ctlEnd, 6);  // mode, threshold
    BinaryWriter font(Format(false));
    WriteFontRecord(font, Font(0));
    old += font.Data();
    qsizetype at = ctlEnd + 6;
    old += bytes.mid(at, 4);  // count
    at += 4;
    for (int s = 0; s < 2; ++s) {
        // A text is a four-byte length and its characters; reading only the low byte of the length
        // is enough for these short texts. "Low" takes 4 + 3 = 7 bytes, then 68 bytes are left
        // out, the 64 of the font record and 4 more, and the 8 bytes after them are kept. The next
        // state starts 7 + 68 + 8 = 83 bytes on.
        const qsizetype text = 4 + qsizetype(uint8_t(bytes[at]));
        old += bytes.mid(at, text);
        old += bytes.mid(at + text + 68, 8);
        at += text + 68 + 8;
    }
    auto read = Load(old, Format(false, 0x5003));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Fonts().size(), 2u);
    EXPECT_EQ(read->Fonts()[0].color, 33);
    EXPECT_EQ(read->Fonts()[1].color, 33);
    EXPECT_TRUE(read->BlinkFlags().empty());
    EXPECT_EQ(read->TextRanges()[1].text, QStringLiteral("High"));
    // Saved in the current layout it reads back whole.
    EXPECT_EQ(Load(Save(*read))->StateCount(), 2);
}

TEST_F(GraphAlarmTest, BrokenRecordsAreRefused) {
    auto form = TextForm(8);
    QByteArray bytes = Save(*form);
    // Starting at 2 leaves the kind whole, so the item can be made and the error has to come from
    // its Load. The loop stops short of the full size, as the whole record is valid.
    for (qsizetype n = 2; n < bytes.size(); n += 3) {
        BinaryReader r(bytes.left(n), QStringLiteral("cut.dbg"), Format(false));
        auto cut = CreateItemByKind(r.U16(), &ctx);
        EXPECT_THROW(cut->Load(r), ReadError) << n;
    }
    BinaryWriter head(Format(false));
    form->CCtl::Save(head, kKindGraphicAlarms);
    const qsizetype ctlEnd = head.Data().size();
    {
        QByteArray huge = bytes;
        // The state count follows the two bytes of the mode and the four of the threshold. These
        // bytes make it 0x7fffffff, far more states than the record has bytes for.
        huge.replace(ctlEnd + 6, 4, QByteArray::fromHex("ffffff7f"));
        BinaryReader r(huge, QStringLiteral("huge.dbg"), Format(false));
        auto bad = CreateItemByKind(r.U16(), &ctx);
        EXPECT_THROW(bad->Load(r), ReadError);
    }
    {
        QByteArray mode = bytes;
        // Only the low byte of the mode is changed; the high byte of mode 8 is zero, so the mode
        // becomes 2.
        mode[ctlEnd] = 2;  // no such mode
        BinaryReader r(mode, QStringLiteral("mode.dbg"), Format(false));
        auto bad = CreateItemByKind(r.U16(), &ctx);
        EXPECT_THROW(bad->Load(r), ReadError);
    }
}

TEST_F(GraphAlarmTest, OverlongStateTextIsNotTakenAndTheRestStaysInStep) {
    auto form = TextForm(8);
    form->SetTextStates({{QString(300, QChar(u'x')), 0, 10}, {QStringLiteral("High"), 10, 20}},
                        {Font(40), Font(41)});
    // The first text comes back empty, but the text and colour of the second state must be right,
    // which they would not be if reading went on from a wrong place after the first.
    auto read = Load(Save(*form));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->TextRanges()[0].text.isEmpty());
    EXPECT_EQ(read->TextRanges()[1].text, QStringLiteral("High"));
    EXPECT_EQ(read->Fonts()[1].color, 41);
}

TEST_F(GraphAlarmTest, BlinkingTextAlternatesUntilAcknowledged) {
    auto form = TextForm(8);
    form->SetBlink(1, true, 77);
    std::vector<ItemValueRef> animated;
    // The form puts itself on the list of animated items because one of its states blinks.
    form->RegisterAnimation(animated, 0);
    EXPECT_EQ(animated.size(), 1u);
    ctx.emulating = true;
    // Window 7 is the one the ticks below are given for.
    form->SetEmulation(true, 7, true);
    ctx.painter.SetDrawingMode(2);
    // 15 lies in the second range, the one set to blink. The tests read the current state only
    // after the Draw that follows a new value.
    Value(*form, 15);
    form->Draw(&ctx.dc, nullptr);
    ASSERT_EQ(form->CurrentState(), 1);
    EXPECT_TRUE(form->IsBlinking());
    EXPECT_EQ(form->GetColorIndex(true), 41);
    std::vector<int> colours;
    // The colour changes on the sixth tick and again six ticks later: indexes 0 to 4 show the
    // state's own 41, 5 to 10 the blink colour 77, and 11 is back at 41. The checks sit on both
    // sides of the changes.
    for (int tick = 0; tick < 12; ++tick) {
        form->AnimateTick(&ctx.dc, 7);
        colours.push_back(form->GetColorIndex(true));
    }
    EXPECT_EQ(colours[4], 41);
    EXPECT_EQ(colours[5], 77);
    EXPECT_EQ(colours[10], 77);
    EXPECT_EQ(colours[11], 41);
    form->Acknowledge(false);
    for (int tick = 0; tick < 12; ++tick) form->AnimateTick(&ctx.dc, 7);
    EXPECT_EQ(form->GetColorIndex(true), 41);
    // Until the state changes.
    Value(*form, 5);
    form->Draw(&ctx.dc, nullptr);
    EXPECT_EQ(form->CurrentState(), 0);
    EXPECT_EQ(form->GetColorIndex(true), 40);
}

TEST_F(GraphAlarmTest, TextStateIsDrawnInItsColourAndRangeGapsFillTheBackground) {
    auto form = TextForm(8);
    // A background colour is set so that there is something to fill when no range holds the value.
    form->SetColorIndex(false, 9, false);
    ctx.emulating = true;
    form->SetEmulation(true, 7, true);
    ctx.painter.SetDrawingMode(2);
    Value(*form, 12);
    // Dropping the earlier calls makes sure that what is found below comes from this Draw alone.
    ctx.dc.Clear();
    form->Draw(&ctx.dc, nullptr);
    bool drewHigh = false;
    for (const DrawCall& c : ctx.dc.Calls())
        if (c.op == "TextOut" && c.text == QStringLiteral("High")) drewHigh = true;
    EXPECT_TRUE(drewHigh);
    // No range holds 20: the background alone.
    Value(*form, 20);
    ctx.dc.Clear();
    form->Draw(&ctx.dc, nullptr);
    bool filled = false, text = false;
    for (const DrawCall& c : ctx.dc.Calls()) {
        filled |= c.op == "FillRect";
        text |= c.op == "TextOut";
    }
    EXPECT_TRUE(filled);
    EXPECT_FALSE(text);
    EXPECT_EQ(form->CurrentState(), -1);
}

TEST_F(GraphAlarmTest, XmlOfATextRangeForm) {
    auto form = TextForm(8);
    form->SetItemId(5);
    XmlOut out;
    // The 100 is the height from which the vertical position is turned over: the form's lower edge
    // is at 20, so Y becomes 100 - 20 = 80. States are numbered from 1 in the attribute names.
    form->WriteXml(out, 100, true);
    const QByteArray xml = out.Data();
    EXPECT_TRUE(xml.startsWith("<CIN X=\"0\" Y=\"80\" CX=\"100\" CY=\"20\" "));
    EXPECT_TRUE(xml.contains("TYPE=\"8\" "));
    EXPECT_TRUE(xml.contains("CNT=\"2\" STR1=\"Low\" VMIN1=\"0.000000\" VMAX1=\"10.000000\" "));
    EXPECT_TRUE(xml.contains("<TXTAT2 "));
    EXPECT_TRUE(xml.endsWith("</CIN> "));
}

TEST_F(GraphAlarmTest, TurnedTextRunsAlongTheTurnedBaselineInsideTheForm) {
    auto form = TextForm(8);
    form->EnsureGeometry().m_angle = 0.5f;
    // The centre of the 100 by 20 form, so the text turns in place.
    form->EnsureGeometry().m_rotationCentre = CPoint(50, 10);
    form->Draw(&ctx.dc, nullptr);  // full paint, current state 0
    const DrawCall* text = nullptr;
    for (const DrawCall& c : ctx.dc.Calls())
        if (c.op == "TextOut") text = &c;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, QStringLiteral("Low"));
    // 0.5 rad is about 28.65 degrees, so 286 in whole tenths. The sign depends on the direction of
    // turning and is left out of the check.
    EXPECT_EQ(std::abs(text->font.lfEscapement), 286);  // 0.5 rad in tenths of a degree
    // TA_BASELINE consists of more than one bit and shares one with TA_BOTTOM, so the masked value
    // is compared as a whole and not just tested for being nonzero.
    EXPECT_EQ(text->textAlign & TA_BASELINE, TA_BASELINE);
    // hasClip is what the call recorded when the text was drawn, while HasClip below asks for the
    // state the device context was left in.
    EXPECT_TRUE(text->hasClip);
    EXPECT_FALSE(ctx.dc.HasClip());  // taken off afterwards
}
