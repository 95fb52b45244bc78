// The Button form: its record, XML, its window and face, printing, and what
// pressing its window does in emulation.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "forms/buttonctl.h"
#include "forms/buttonforms.h"
#include "forms/sendvaluecommand.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/rawitem.h"
#include "items/xmlout.h"
#include "platform/gdi/painterdc.h"
#include "platform/io/recordstrings.h"
#include "tests/forms/commandfixtures.h"
#include "tests/forms/fakechildwindows.h"

namespace {

constexpr WindowId kView = 7;
// Items count y upward and child windows count it downward, so the height turns one into the
// other: item y 100 is window y 400 - 100 = 300.
constexpr int kViewHeight = 400;

// Counts references without ever deleting itself, because the object is a plain member of
// FakeBitmaps and lives as long as the context.
class FakeBitmap : public IBitmapMediaEntry {
public:
    explicit FakeBitmap(QImage image) : m_image(std::move(image)) {}
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    QImage Image() const override { return m_image; }
    int refs = 0;

private:
    QImage m_image;
};

class FakeBitmaps : public IBitmapMediaSet {
public:
    FakeBitmap pump{[] {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    }()};
    std::vector<std::pair<QString, uint32_t>> asked;

    IBitmapMediaEntry* AcquireBitmap(const QString& name, uint32_t id) override {
        asked.emplace_back(name, id);
        // Name and id must both match. Any other pair gives null, which is how the tests get a
        // missing picture.
        if (name != QStringLiteral("pump.bmp") || id != 7) return nullptr;
        // The reference is counted here on behalf of the caller, who gives it back through
        // Release.
        pump.AddRef();
        return &pump;
    }
    int IndexOfBitmap(const IBitmapMediaEntry* entry) const override {
        // Index 4 is the number the XML test expects in RSIND.
        return entry == &pump ? 4 : -1;
    }
};

// A command context that also offers child windows and bitmaps. A CButtonWin reaches both through
// the context it was constructed with, so a test steers the form by changing these fakes.
class ButtonContext : public CommandContext {
public:
    FakeChildWindows children;
    FakeBitmaps bitmaps;
    IChildWindows* ChildWindows() override { return &children; }
    IBitmapMediaSet* BitmapMedia() override { return &bitmaps; }
};

// Maps a page like a screen view of 200 x kViewHeight: screen units, y up.
void ScreenMappingForTest(CDC& dc) {
    // The order matters: the extents only count in a scalable mapping mode, and an isotropic mode
    // wants the window extent before the viewport extent. The negative viewport height flips y
    // around the origin at the bottom, so y 100 lands on device row 300.
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(200, kViewHeight);
    dc.SetViewportOrg(0, kViewHeight);
    dc.SetViewportExt(200, -kViewHeight);
}

// Chooses how strings are stored and which file version a record claims to have. The same layout
// has to be used for writing and reading unless a test wants them to differ.
RecordFormat Layout(bool utf16, uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    f.version = version;
    return f;
}

// Faces are rendered with real fonts, which need a QGuiApplication; it
// lives until exit.
void EnsureGuiApp() {
    // Qt allows one application object per process, so an existing one is kept. The arguments are
    // static because QGuiApplication goes on referring to argc and argv after the constructor
    // returns.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_forms_buttons";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Fixture for a Button in a screen view 400 units high. The helpers build a form, save it, read it
// back and look up its fake window; the context records what the form drew, wrote to channels and
// asked of its window.
class ButtonTest : public ::testing::Test {
protected:
    CommandListFactory factory;
    ButtonContext ctx;

    void SetUp() override {
        EnsureGuiApp();
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.children.ownerHeights[kView] = kViewHeight;
        ctx.painter.SetDC(&ctx.dc);
    }

    // No text (nullopt) and an empty text are different states here: they are stored differently,
    // and copying treats a missing text in its own way.
    std::unique_ptr<CButtonWin> Button(uint8_t type = CButtonWin::kTypeText,
                                       std::optional<QString> text = QStringLiteral("Start")) {
        auto b = std::make_unique<CButtonWin>(&ctx);
        b->SetType(type);
        b->SetWindowText(std::move(text));
        b->SetItemRect(CRect(20, 100, 100, 60));  // 80 x 40, upper edge at 100
        LOGFONT font;
        // A negative height asks GDI for a character height, here 12 units; the XML test expects
        // it as FSZ="12".
        font.lfHeight = -12;
        font.SetFaceName(QStringLiteral("DejaVu Sans"));
        b->SetWindowFont(font);
        return b;
    }
    // Saves under the form's own kind, which becomes the first two bytes of the record. Read takes
    // them off again.
    QByteArray Saved(const CSkvItem& form, const RecordFormat& f = RecordFormat()) {
        BinaryWriter w(f);
        form.Save(w, form.GetKind());
        return w.Take();
    }
    // The kind is read first because Load starts right after it. The check for the end of the data
    // catches a Load that leaves bytes behind, which would put the next record in a screen out of
    // step.
    std::unique_ptr<CButtonWin> Read(const QByteArray& record,
                                     const RecordFormat& f = RecordFormat()) {
        BinaryReader r(record, QStringLiteral("node.dbg"), f);
        EXPECT_EQ(r.U16(), kKindButton);
        auto form = std::make_unique<CButtonWin>(&ctx);
        form->Load(r);
        EXPECT_TRUE(r.AtEnd());
        return form;
    }
    // A Send Value of operand on channel 4, attribute 0.
    static std::unique_ptr<CCommandList> SendList(uint32_t operand, uint16_t flags = 0,
                                                  bool restore = false) {
        // The flags decide when the list runs: with 0 a click runs it, with kOnPress the press
        // does. With restore set, the send command also puts the old value back on release.
        auto list = std::make_unique<CCommandList>();
        list->SetFlags(flags);
        auto send = std::make_unique<CSendValueCommand>(uint32_t(kCmdSendValue) |
                                                        (restore ? CCommand::kRestoreValue : 0));
        send->SetOperand(operand);
        send->SetChannel(4);
        send->SetAttribute(0);
        list->Append(std::move(send));
        return list;
    }
    // Returns a reference into the fake, so a test can hold it and watch later moves, checks and
    // hiding without looking the window up again.
    FakeChildWindows::Window& WindowOf(const CButtonWin& b) {
        return ctx.children.At(b.ChildWindow());
    }
};

TEST_F(ButtonTest, TypesNameTheButton) {
    // Type 9 is no known type and shares the name of type 3.
    const std::pair<uint8_t, uint16_t> cases[] = {{0, 532}, {1, 533}, {2, 534}, {3, 535}, {9, 535}};
    for (const auto& [type, name] : cases) {
        CButtonWin b(&ctx);
        b.SetType(type);
        EXPECT_EQ(b.DisplayNameId(), name) << int(type);
    }
    EXPECT_TRUE(CButtonWin::IsMomentaryType(2));
    EXPECT_FALSE(CButtonWin::IsMomentaryType(1));
    EXPECT_TRUE(CButtonWin::IsImageType(3));
    // The way back from a name to a type: 534 gives 2, and an id that names no Button type gives
    // 0.
    EXPECT_EQ(CButtonWin::TypeOfChoice(534), 2);
    EXPECT_EQ(CButtonWin::TypeOfChoice(200), 0);
    // Has to run before CreateItemByKind, which can only make a CButtonWin for kind 203 once the
    // forms are registered.
    RegisterButtonForms();
    EXPECT_NE(dynamic_cast<CButtonWin*>(CreateItemByKind(203, &ctx).get()), nullptr);
}

// The window form's part and the Button's, after the channel-bound part,
// as a record built by hand.
TEST_F(ButtonTest, RecordReadsAndWritesBackByteForByte) {
    for (const bool utf16 : {false, true}) {
        const RecordFormat f = Layout(utf16);
        // A plain CCtl saved under the Button's kind supplies the common front part, so only the
        // bytes that follow it are built by hand.
        CCtl head(&ctx);
        head.SetItemRect(CRect(0, 50, 60, 10));
        BinaryWriter w(f);
        head.Save(w, kKindButton);
        // A string is a 32-bit count that includes the closing null, then the characters, one or
        // two bytes each. "Go" is stored as 3, 'G', 'o', 0; the loop tests for the null only after
        // writing it.
        const auto chars = [&](const char* s) {
            w.U32(uint32_t(qstrlen(s) + 1));
            for (const char* c = s;; ++c) {
                if (utf16)
                    w.U16(uint8_t(*c));
                else
                    w.U8(uint8_t(*c));
                if (!*c) break;
            }
        };
        chars("Go");
        // The order of the writes is the format: window text, font, type byte, picture name,
        // picture id.
        LOGFONT font;
        font.lfHeight = -14;
        font.lfWeight = 700;
        font.SetFaceName(QStringLiteral("Arial"));
        WriteLogFont(w, font);
        w.U8(3);
        chars("pump.bmp");
        w.U32(7);
        const QByteArray record = w.Take();

        const auto b = Read(record, f);
        ASSERT_TRUE(b->WindowText());
        EXPECT_EQ(*b->WindowText(), QStringLiteral("Go"));
        EXPECT_EQ(b->WindowFont(), font);
        EXPECT_EQ(b->Type(), 3);
        // Load looks the picture up by name and id, so the form ends up with the very entry the
        // set holds.
        EXPECT_EQ(b->Picture(), &ctx.bitmaps.pump);
        // Writing must reproduce the hand-built bytes; comparing two saves alone would miss an
        // error made alike in reading and writing.
        EXPECT_EQ(ToHex(Saved(*b, f)), ToHex(record)) << utf16;
    }
}

// Files before 0x5005 leave the Button's colour unset: it is black. Their
// channel-bound part has no mask yet.
TEST_F(ButtonTest, OlderFilesGiveTheButtonABlackText) {
    auto b = Button();
    b->SetColorIndex(true, 5, false);
    const QByteArray current = Saved(*b);
    BinaryWriter head;
    // The qualified call writes the base class's part alone, only to measure where the
    // channel-bound part begins.
    b->CSkvItem::Save(head, kKindButton);
    // After the identifier, source, channel, attribute and value flags.
    const qsizetype maskAt = head.Data().size() + 4 + 2 + 2 + 1 + 2;
    // Cutting out the two mask bytes, which start 4 + 2 + 2 + 1 + 2 = 11 bytes into the
    // channel-bound part, leaves the layout that older files have.
    const QByteArray older = QByteArray(current).remove(maskAt, 2);
    const auto back = Read(older, Layout(false, 0x5000));
    EXPECT_EQ(back->GetColorIndex(true), 0);
    EXPECT_EQ(back->WindowText(), b->WindowText());
    // The uncut record read as the current version keeps index 5, so the black above comes from
    // the version and not from a colour lost in saving.
    EXPECT_EQ(Read(current)->GetColorIndex(true), 5);
}

TEST_F(ButtonTest, ButtonsReadBackAsTheyWereWritten) {
    // The cases cover a missing text, an empty text, a picture and a command list, as each changes
    // the shape of the record.
    auto plain = Button(CButtonWin::kTypeTextLatching, std::nullopt);
    auto empty = Button(CButtonWin::kTypeText, QString());
    auto image = Button(CButtonWin::kTypeImage, std::nullopt);
    image->SetPicture(QStringLiteral("pump.bmp"), 7);
    auto commands = Button();
    commands->SetCommands(SendList(1, CCommandList::kOnPress));
    for (const CButtonWin* b : {plain.get(), empty.get(), image.get(), commands.get()}) {
        for (const bool utf16 : {false, true}) {
            const QByteArray saved = Saved(*b, Layout(utf16));
            const auto back = Read(saved, Layout(utf16));
            // Comparing the optionals keeps a missing text apart from an empty one, which a
            // comparison of plain strings would not.
            EXPECT_EQ(back->WindowText(), b->WindowText());
            EXPECT_EQ(ToHex(Saved(*back, Layout(utf16))), ToHex(saved));
        }
    }
    // No window text: a zero length and no characters.
    const QByteArray withText = Saved(*empty);
    const QByteArray without = Saved(*Button(CButtonWin::kTypeText, std::nullopt));
    // The empty text still stores its closing null, with a count of 1, so it is one byte longer in
    // the default one-byte encoding.
    EXPECT_EQ(withText.size(), without.size() + 1);
}

// In a screen the Button is read into a live form, no longer kept as bytes.
TEST_F(ButtonTest, ScreenWithAButtonReadsItLiveAndWritesItBack) {
    // Registering comes first, as reading a screen creates its children by kind.
    RegisterButtonForms();
    for (const bool utf16 : {false, true}) {
        CObjectCtl root(&ctx);
        auto b = Button(CButtonWin::kTypeTextLatching);
        b->SetCommands(SendList(1));
        // The root takes over the Button, so b is empty from here on.
        root.AddChild(std::move(b));
        BinaryWriter w(Layout(utf16));
        root.WriteBody(w, false);
        const QByteArray bytes = w.Take();

        CObjectCtl read(&ctx);
        BinaryReader r(bytes, QStringLiteral("node.dbg"), Layout(utf16));
        read.ReadBody(r);
        EXPECT_TRUE(r.AtEnd());
        ASSERT_EQ(read.DynamicChildren().size(), 1u);
        const auto* back = dynamic_cast<const CButtonWin*>(read.DynamicChildren()[0].get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Type(), CButtonWin::kTypeTextLatching);
        // A form that reads back correctly must not leave a warning either.
        EXPECT_TRUE(ctx.warnings.empty());
        BinaryWriter again(Layout(utf16));
        read.WriteBody(again, false);
        EXPECT_EQ(ToHex(again.Data()), ToHex(bytes)) << utf16;
    }
}

TEST_F(ButtonTest, MissingPictureLoadsQuietlyAndKeepsItsReference) {
    auto image = Button(CButtonWin::kTypeImage, std::nullopt);
    // The call reports failure yet keeps the name and id, so saving the form does not lose the
    // reference.
    EXPECT_FALSE(image->SetPicture(QStringLiteral("gone.bmp"), 3));
    const QByteArray saved = Saved(*image);
    const auto back = Read(saved);
    EXPECT_EQ(back->Picture(), nullptr);
    EXPECT_EQ(back->PictureName(), QStringLiteral("gone.bmp"));
    EXPECT_TRUE(ctx.warnings.empty());
    EXPECT_EQ(ToHex(Saved(*back)), ToHex(saved));
    // Its window shows an empty face.
    ASSERT_EQ(back->SetOwnerWnd(kView), 1);
    const QImage face = WindowOf(*back).image;
    ASSERT_FALSE(face.isNull());
    const COLORREF btnFace = GetSysColor(COLOR_BTNFACE);
    // The pixel is the centre of the 80 x 40 face. It has the plain button colour, so nothing was
    // drawn in place of the picture.
    EXPECT_EQ(face.pixelColor(40, 20),
              QColor(GetRValue(btnFace), GetGValue(btnFace), GetBValue(btnFace)));
    // An image button without a picture stores a zero length and id.
    const QByteArray none = Saved(*Button(CButtonWin::kTypeImage, std::nullopt));
    // The last eight bytes are the name's length and the id, four bytes each.
    EXPECT_EQ(ToHex(none.right(8)), ToHex(Hex("00 00 00 00 00 00 00 00")));
}

TEST_F(ButtonTest, BadRecordsAreRefused) {
    auto b = Button(CButtonWin::kTypeImage);
    // An image type makes the record end with a picture name and id, so the cuts below also fall
    // inside those fields.
    b->SetPicture(QStringLiteral("pump.bmp"), 7);
    const QByteArray good = Saved(*b);
    // Starts at 2 so that the kind can still be read outside the expected throw, and stops short
    // of the full size, where the record is whole. Every cut in between must raise ReadError.
    for (qsizetype n = 2; n < good.size(); ++n) {
        BinaryReader r(good.left(n), QStringLiteral("cut.dbg"));
        r.U16();
        CButtonWin back(&ctx);
        EXPECT_THROW(back.Load(r), ReadError) << n;
    }
    // The window text's length, and the picture name's, past what fits.
    const qsizetype textAt = good.indexOf(QByteArray("\x06\0\0\0Start", 9));
    // The sizes are given because the patterns contain nulls, at which a C string would end. The
    // count 9 is the eight characters of "pump.bmp" plus the closing null.
    const qsizetype nameAt = good.indexOf(QByteArray("\x09\0\0\0pump", 8));
    ASSERT_GT(textAt, 0);
    ASSERT_GT(nameAt, textAt);
    for (const auto& [at, value] : {std::pair{textAt, 0xFFFFFFF0u}, std::pair{nameAt, 261u}}) {
        QByteArray bad = good;
        // Overwrites the count with the low byte first, as the record stores it: 261 becomes 05 01
        // 00 00.
        for (int i = 0; i < 4; ++i) bad[at + i] = char((value >> (8 * i)) & 0xFF);
        BinaryReader r(bad, QStringLiteral("bad.dbg"));
        r.U16();
        CButtonWin back(&ctx);
        try {
            back.Load(r);
            FAIL() << "read a length of " << value;
        } catch (const ReadError& e) {
            // The error has to point at the count itself, not at the characters after it, so the
            // length is judged where it is read.
            EXPECT_EQ(e.Position(), at);
        }
    }
}

TEST_F(ButtonTest, XmlHasTheWindowAttributesAndThePicture) {
    // The XML has to come out complete with no DC in the painter.
    ctx.painter.SetDC(nullptr);
    auto text = Button();
    text->SetItemId(5);
    XmlOut out;
    text->WriteXml(out, 600, false);
    const std::string xml = out.Take().toStdString();
    EXPECT_EQ(xml.rfind("<BTN ID2=", 0), 0u) << xml;
    // The upper edge is turned over against the height passed to WriteXml: 600 - 100 = 500. The
    // size stays 80 by 40.
    EXPECT_NE(xml.find("X=\"20\" Y=\"500\" CX=\"80\" CY=\"40\" "), std::string::npos) << xml;
    // Without commands the element has no content and closes itself.
    EXPECT_NE(xml.find("ID=\"5\" NAME=\"Start\" FNM=\"DejaVu Sans\" FSZ=\"12\" />"),
              std::string::npos)
        << xml;

    auto image = Button(CButtonWin::kTypeImageLatching, std::nullopt);
    image->SetPicture(QStringLiteral("pump.bmp"), 7);
    image->SetCommands(SendList(1));
    XmlOut out2;
    image->WriteXml(out2, 600, false);
    const std::string xml2 = out2.Take().toStdString();
    EXPECT_EQ(xml2.find("NAME="), std::string::npos) << xml2;
    // RSIND is the index the bitmap set gives for the picture, 4 in the fake.
    EXPECT_NE(xml2.find("RSIND=\"4\" ACCS="), std::string::npos) << xml2;
    // The command list is written inside the element, so this one needs an end tag.
    EXPECT_NE(xml2.find("</BTN> "), std::string::npos) << xml2;
}

TEST_F(ButtonTest, WindowIsMadeOverTheFormAndMovedThereAfter) {
    auto b = Button(CButtonWin::kTypeTextLatching);
    // Without an owner no window can be made, and the result is 0. Below, 1 reports a window made
    // and 2 that the form already had one.
    EXPECT_EQ(b->SetOwnerWnd(0), 0);
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    FakeChildWindows::Window& w = WindowOf(*b);
    EXPECT_EQ(w.owner, kView);
    EXPECT_TRUE(w.style.latching);
    // The edges are turned over against the view height: 400 - 100 = 300 at the top and 400 - 60 =
    // 340 at the bottom.
    EXPECT_EQ(w.rect, CRect(20, 300, 100, 340));
    EXPECT_TRUE(w.shown);
    EXPECT_EQ(w.text, QStringLiteral("Start"));
    EXPECT_EQ(w.image.size(), QSize(80, 40));
    EXPECT_EQ(b->GetChildHwnd(), b->ChildWindow());

    b->Offset(5, -10);
    // Moving the item by -10 lowers it, so the window's y grows by 10, from 300 to 310.
    EXPECT_EQ(w.rect, CRect(25, 310, 105, 350));
    EXPECT_EQ(b->SetOwnerWnd(kView), 2);

    // Kept before detaching, because the form no longer knows the window afterwards.
    const WindowId id = b->ChildWindow();
    b->DetachWnd();
    EXPECT_EQ(ctx.children.destroyed, std::vector<WindowId>{id});
    EXPECT_EQ(b->GetChildHwnd(), 0u);
    // A window that cannot be made leaves the form without one.
    ctx.children.failCreate = true;
    EXPECT_EQ(b->SetOwnerWnd(kView), 0);
}

TEST_F(ButtonTest, DrawingOutAButtonMakesItsWindowAtTheEnd) {
    CButtonWin b(&ctx);
    b.SetWindowText(QStringLiteral("Go"));
    EXPECT_EQ(b.BeginCreate(10, 50, kView), 2);
    // While the form is still being drawn out, SetOwnerWnd succeeds but leaves the window until
    // the end point is known.
    EXPECT_EQ(b.SetOwnerWnd(kView), 1);
    EXPECT_TRUE(ctx.children.windows.empty());
    EXPECT_EQ(b.SetEndPoint(70, 20), 1);
    ASSERT_EQ(ctx.children.windows.size(), 1u);
    // The corners (10, 50) and (70, 20) give y from 400 - 50 = 350 to 400 - 20 = 380.
    EXPECT_EQ(WindowOf(b).rect, CRect(10, 350, 70, 380));

    CButtonWin refused(&ctx);
    ctx.children.failCreate = true;
    refused.BeginCreate(10, 50, kView);
    refused.SetOwnerWnd(kView);
    // The window is made only at the end point, so a failure can show no earlier than here, as -1.
    EXPECT_EQ(refused.SetEndPoint(70, 20), -1);
}

TEST_F(ButtonTest, WindowFollowsTheFormOutsideTheFullPaint) {
    auto b = Button();
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    FakeChildWindows::Window& w = WindowOf(*b);
    b->SetItemRect(CRect(40, 100, 120, 60));
    // Changing the rectangle does not move the window by itself. The repaint state marks the form,
    // and a later Draw brings the window into place.
    b->SetState(b->State() | CSkvItem::kStateRepaint);
    ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    b->Draw(&ctx.dc, nullptr);
    // A full paint leaves the window at its old left edge, 20.
    EXPECT_EQ(w.rect.left, 20);
    // Set again, so the update pass finds the mark whatever the full paint did with it.
    b->SetState(b->State() | CSkvItem::kStateRepaint);
    ctx.painter.SetDrawingMode(2);
    b->Draw(&ctx.dc, nullptr);
    EXPECT_EQ(w.rect.left, 40);
    // The update pass uses up the mark, so the window is not moved again without cause.
    EXPECT_FALSE(b->State() & CSkvItem::kStateRepaint);
    // In the view the window shows the form: nothing is drawn into the DC.
    EXPECT_TRUE(ctx.dc.Calls().empty()) << ctx.dc.Dump().toStdString();
}

TEST_F(ButtonTest, PrintingDrawsTheWindowUprightAndRendersTheFaceTwice) {
    auto b = Button();
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    // Counted before printing, because making the window has already built the face; the test
    // looks only at the increase.
    const int builds = b->FaceBuilds();
    // A page mapped like a view: y up, screen units.
    QImage page(200, kViewHeight, QImage::Format_RGB32);
    page.fill(Qt::black);
    {
        PainterDC paper(&page);
        paper.SetPrinting(true);
        ScreenMappingForTest(paper);
        b->Draw(&paper, nullptr);
    }
    // The face is built anew for paper and then again for the screen, as each rendering suits one
    // kind of DC.
    EXPECT_EQ(b->FaceBuilds(), builds + 1);
    EXPECT_TRUE(b->FaceIsForPrinting());
    // Printing takes its picture from the window itself, in a single grab.
    EXPECT_EQ(ctx.children.grabs, 1);
    // The window's top row (red in the grab) is the upper edge on paper.
    EXPECT_EQ(page.pixelColor(50, kViewHeight - 100), QColor(Qt::red));
    // The Button covers y 60 to 100, which is rows 300 to 339 on the page. Row 339 is its last;
    // row 341, checked next, is still the black of the page.
    EXPECT_EQ(page.pixelColor(50, kViewHeight - 61), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(50, kViewHeight - 59), QColor(Qt::black));
    ctx.dc.Clear();
    // Drawing for the screen has to replace the printing face, or the window would go on showing
    // it.
    b->Draw(&ctx.dc, nullptr);
    EXPECT_EQ(b->FaceBuilds(), builds + 2);
    EXPECT_FALSE(b->FaceIsForPrinting());
}

TEST_F(ButtonTest, TextFaceIsCentredInTheFormsSize) {
    auto b = Button();
    // The form stores a palette index, and the DC's palette turns it into a colour: entry 3 is
    // RGB(200, 0, 0).
    b->SetColorIndex(true, 3, false);
    auto palette = std::make_shared<CPalette>();
    palette->colors = {RGB(0, 0, 0), RGB(1, 1, 1), RGB(2, 2, 2), RGB(200, 0, 0)};
    RecordingDC dc;
    dc.SelectPalette(palette);
    b->DrawTextFace(dc, 80, 40);
    const std::vector<DrawCall>& calls = dc.Calls();
    ASSERT_EQ(calls.size(), 2u) << dc.Dump().toStdString();
    EXPECT_EQ(calls[0].op, QStringLiteral("FillRect"));
    EXPECT_EQ(calls[0].rect, CRect(0, 0, 80, 40));
    EXPECT_EQ(calls[0].brush.color, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(calls[1].op, QStringLiteral("TextOut"));
    EXPECT_EQ(calls[1].text, QStringLiteral("Start"));
    EXPECT_EQ(calls[1].textColor, RGB(200, 0, 0));
    // Half of the width 80: the line is placed by its middle and not by its left edge.
    EXPECT_EQ(calls[1].points[0].x, 40);
    // One line of the nominal 12-unit cell: (40 - 12) / 2 down.
    EXPECT_EQ(calls[1].points[0].y, 14);
    EXPECT_EQ(calls[1].bkMode, TRANSPARENT);

    // Words that do not fit go onto lines of their own.
    RecordingDC narrow;
    b->SetWindowText(QStringLiteral("Pump on now"));
    // At a width of 30 no two of the three words fit side by side, so each gets a TextOut of its
    // own, in reading order.
    b->DrawTextFace(narrow, 30, 40);
    std::vector<QString> lines;
    for (const DrawCall& c : narrow.Calls())
        if (c.op == QStringLiteral("TextOut")) lines.push_back(c.text);
    EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("Pump"), QStringLiteral("on"),
                                           QStringLiteral("now")}));
}

TEST_F(ButtonTest, WithoutAWindowTheButtonDrawsAPictureOfItself) {
    auto b = Button();
    b->Draw(&ctx.dc, nullptr);
    const QString dump = ctx.dc.Dump();
    // Unlike a child window's rectangle, this one stays in item units: y runs from 60 to 100 and
    // is not turned over.
    EXPECT_TRUE(dump.startsWith(QStringLiteral("FillRect(20,60,100,100)"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("\"Start\""))) << dump.toStdString();
}

TEST_F(ButtonTest, PressingRunsTheCommandsOnlyInEmulation) {
    ctx.channels.channels[4].valueFlags = 1;
    auto b = Button();
    b->SetCommands(SendList(1));
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    b->OnWindowEvent(CWinCtl::WindowEvent::Pressed);
    b->OnWindowEvent(CWinCtl::WindowEvent::Clicked);
    // Outside emulation press and click are ignored, so a Button can be handled while editing
    // without sending anything.
    EXPECT_TRUE(ctx.channels.writes.empty());
    // The view never takes a click on the Button, and never hits it in emulation.
    ctx.emulating = true;
    EXPECT_FALSE(b->OnLButtonUp(kView, 50, 80, nullptr, 0));
    // The child window gets the mouse itself. If the view also reacted to the point, one click
    // could count twice.
    EXPECT_EQ(b->HitTest(50, 80, true, nullptr), nullptr);
    b->OnWindowEvent(CWinCtl::WindowEvent::Pressed);
    // The list has no kOnPress flag, so the press alone writes nothing and the commands wait for
    // the click.
    EXPECT_TRUE(ctx.channels.writes.empty());
    b->OnWindowEvent(CWinCtl::WindowEvent::Released);
    b->OnWindowEvent(CWinCtl::WindowEvent::Clicked);
    ASSERT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.channels.writes[0].raw, 1u);
    EXPECT_TRUE(WindowOf(*b).focused);
    // Without the operator's rights: a beep and nothing written.
    ctx.operatorRights = 0;
    b->OnWindowEvent(CWinCtl::WindowEvent::Clicked);
    // Still the one write from before, so the refused click has not reached the channel.
    EXPECT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.beeps, 1);
}

TEST_F(ButtonTest, OnPressCommandsRunDownAndWriteBackOnRelease) {
    ctx.channels.channels[4].valueFlags = 1;
    // The value to be put back on release, chosen to differ from the 1 that is sent.
    ctx.channels.channels[4].values[0] = 5;
    ctx.emulating = true;
    auto b = Button();
    b->SetCommands(SendList(1, CCommandList::kOnPress, true));
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    // A double click: press, release, click, and the second release alone.
    b->OnWindowEvent(CWinCtl::WindowEvent::Pressed);
    // The press has already run the list; the click that follows must not run it again.
    ASSERT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.channels.channels[4].values[0], 1u);
    b->OnWindowEvent(CWinCtl::WindowEvent::Released);
    b->OnWindowEvent(CWinCtl::WindowEvent::Clicked);
    b->OnWindowEvent(CWinCtl::WindowEvent::Released);
    // Two writes in all: 1 on the press and 5 on the first release. The click and the second
    // release add none, so the old value is written back only once.
    EXPECT_EQ(ctx.channels.writes.size(), 2u);
    EXPECT_EQ(ctx.channels.channels[4].values[0], 5u);
}

TEST_F(ButtonTest, LatchingButtonFollowsItsChannel) {
    ctx.channels.channels[4].valueFlags = 1;
    ctx.emulating = true;
    auto b = Button(CButtonWin::kTypeTextLatching);
    // The form shows the same channel its command writes to, which is why a click can read its own
    // result back.
    b->SetChannel(4);
    b->SetValueFlags(1);
    b->SetCommands(SendList(1));
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    FakeChildWindows::Window& w = WindowOf(*b);
    // A click sends 1 and reads it back: pressed.
    b->OnWindowEvent(CWinCtl::WindowEvent::Clicked);
    EXPECT_TRUE(w.checked);
    // A new value arrives: released on the next update pass, not in a full paint.
    b->SetValue(0, 0);
    ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    b->Draw(&ctx.dc, nullptr);
    // The value is already 0, but a full paint does not touch the window's state.
    EXPECT_TRUE(w.checked);
    ctx.painter.SetDrawingMode(2);
    b->Draw(&ctx.dc, nullptr);
    // The update pass carries the value over: 0 releases the button, and 1 presses it again below.
    EXPECT_FALSE(w.checked);
    b->SetValue(1, 0);
    b->Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(w.checked);
    // Emulation stops: released; a failed read leaves the click's state.
    ctx.emulating = false;
    // Stopping emulation releases the button although the last value was 1, and the window stays
    // visible for editing.
    b->SetEmulation(false, kView, true);
    EXPECT_FALSE(w.checked);
    EXPECT_TRUE(w.shown);
}

TEST_F(ButtonTest, HiddenAtStartHidesTheWindowInEmulation) {
    auto b = Button();
    // With the show state cleared the form starts hidden, but only emulation acts on it; in
    // editing the window must stay visible or the Button could not be found.
    b->SetState(b->State() & ~CSkvItem::kStateShow);
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    ctx.emulating = true;
    // The context is switched before the form, so the form finds the same mode there as in the
    // argument.
    b->SetEmulation(true, kView, true);
    EXPECT_FALSE(WindowOf(*b).shown);
    ctx.emulating = false;
    b->SetEmulation(false, kView, true);
    EXPECT_TRUE(WindowOf(*b).shown);
    // Also when emulation stops without a view.
    ctx.emulating = true;
    b->SetEmulation(true, kView, true);
    EXPECT_FALSE(WindowOf(*b).shown);
    ctx.emulating = false;
    b->SetEmulation(false, 0, true);
    // Owner 0 names no view, yet the window must come back, or it would stay hidden after
    // emulation.
    EXPECT_TRUE(WindowOf(*b).shown);
}

TEST_F(ButtonTest, TooltipIsTheNameOverTheWindowOnly) {
    auto b = Button();
    b->SetName(QStringLiteral("Feed pump"));
    QString text;
    EXPECT_FALSE(b->ChildWindowToolTip(text));  // no window yet
    ASSERT_EQ(b->SetOwnerWnd(kView), 1);
    EXPECT_TRUE(b->ChildWindowToolTip(text));
    EXPECT_EQ(text, QStringLiteral("Feed pump"));
    // The point lies inside the form, but the view gives no tooltip there, since the child window
    // supplies it.
    EXPECT_FALSE(b->GetToolTip(kView, text, 50, 80, nullptr));
}

TEST_F(ButtonTest, CopiesTakeTypeTextFontAndPicture) {
    auto b = Button(CButtonWin::kTypeImageLatching, QStringLiteral("Go"));
    b->SetPicture(QStringLiteral("pump.bmp"), 7);
    const std::unique_ptr<CSkvItem> clone = b->Clone();
    auto* copy = dynamic_cast<CButtonWin*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // 3 is the value of kTypeImageLatching.
    EXPECT_EQ(copy->Type(), 3);
    // The copy refers to the same entry in the bitmap set; the picture is not duplicated.
    EXPECT_EQ(copy->Picture(), &ctx.bitmaps.pump);
    EXPECT_EQ(copy->WindowText(), b->WindowText());
    EXPECT_EQ(copy->WindowFont(), b->WindowFont());
    EXPECT_EQ(ToHex(Saved(*copy)), ToHex(Saved(*b)));
    // A source without window text leaves the copy's own.
    CButtonWin target(&ctx);
    target.SetWindowText(QStringLiteral("Mine"));
    // A missing text is not copied over the target's, whereas the first part of the test shows a
    // present one is.
    target.CopyFrom(*Button(CButtonWin::kTypeText, std::nullopt));
    EXPECT_EQ(target.WindowText(), std::optional<QString>(QStringLiteral("Mine")));
}

TEST_F(ButtonTest, PropertiesOfAPictureButton) {
    auto text = Button();
    auto image = Button(CButtonWin::kTypeImage, std::nullopt);
    image->SetPicture(QStringLiteral("pump.bmp"), 7);
    for (const uint32_t kind : {1u, 2u, 3u, 12u, 17u, 18u}) {
        bool a = false, b = false;
        // S_OK only says that the question was answered; whether the property is taken is in the
        // flag. That is why refused kinds return S_OK as well.
        EXPECT_EQ(text->SupportsProperty(kind, &a), S_OK);
        EXPECT_EQ(image->SupportsProperty(kind, &b), S_OK);
        // A text button takes kinds 1, 3 and 12, a picture button just 12.
        EXPECT_EQ(a, kind == 1 || kind == 3 || kind == 12) << kind;
        EXPECT_EQ(b, kind == 12) << kind;
    }
    EXPECT_EQ(text->SupportsProperty(1, nullptr), E_POINTER);
}

}  // namespace
