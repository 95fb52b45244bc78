// The ActiveX Controls form's record: its parts by option, its control's
// state with and without the component, and a graphic base whose component
// is missing.

#include <gtest/gtest.h>

#include "../../blocks/widgettest.h"
#include "forms/commandlist.h"
#include "forms/hosted/activexctl.h"
#include "forms/hosted/compoundfile.h"
#include "forms/movectl.h"
#include "forms/transctl.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/loadnotes.h"
#include "items/objectctl.h"
#include "project/documentfilestate.h"
#include "project/graphicbase.h"
#include "project/node.h"
#include "project/screen.h"
#include "tests/forms/hosted/fakehosted.h"

namespace {

// The tests' component folder must not register this class: a record carrying it has to load
// without a control.
const CLSID kMissing = MakeGuid("{55446CE6-1D98-4205-A7F7-F885CE2C12FB}");

// Text encoding is the one thing set. A test that needs another runtime takes this format and sets
// the flag itself, as the small-device test does with ceRuntime.
RecordFormat Utf16() {
    RecordFormat f;
    f.encoding = FileEncoding::Utf16;
    return f;
}

// A state as another program wrote it: a class the editor does not have,
// streams and a storage it knows nothing of.
QByteArray ForeignState() {
    // The root carries the same class id as the record around it. Callers build the state a second
    // time and compare the bytes, which works because writing one tree twice gives the same bytes.
    CompoundStorage root;
    root.clsid = kMissing;
    root.SetStream(QStringLiteral("Contents"), QByteArray("\x10\x20\x30\x40", 4));
    root.SetStream(QStringLiteral("\x02OlePres000"), QByteArray(700, '\x5A'));
    CompoundStorage sub;
    sub.SetStream(QStringLiteral("Data"), QByteArray("kept"));
    root.AddStorage(QStringLiteral("Extra"), sub);
    return compoundfile::Write(root);
}

// The two channels are equal but the attributes differ, 3 for receiving and 4 for sending, so a
// reader or writer that swaps the two directions shows up in the byte comparison.
ControlBindingRec Record(int32_t property, uint16_t channel, uint16_t flags) {
    ControlBindingRec r;
    r.property = property;
    r.receiveChannel = channel;
    r.receiveAttribute = 3;
    r.sendChannel = channel;
    r.sendAttribute = 4;
    r.flags = flags;
    // Nonzero, because bytes left at zero would compare equal even if the form dropped them on the
    // way through.
    r.kept1[0] = 0xAB;  // bytes the editor only keeps
    r.kept5[1] = 0xCD;
    return r;
}

// The kind word comes from the form itself and stands first in the result, where Read() below
// takes it off again.
QByteArray Saved(const CSkvItem& form, const RecordFormat& format = Utf16()) {
    BinaryWriter w(format);
    form.Save(w, form.GetKind());
    return w.Take();
}

// Undoes Saved(): the kind word is read here because Load() starts behind it. The check for the
// end of the record catches a Load() that stops short and would leave a real document out of step
// for the next form. The checks are EXPECT and not ASSERT, since a fatal gtest assertion cannot be
// used in a function that returns a value.
std::unique_ptr<CActiveXCtl> Read(const QByteArray& record, IItemContext* ctx,
                                  const RecordFormat& format = Utf16()) {
    BinaryReader r(record, QStringLiteral("t.dbg"), format);
    EXPECT_EQ(r.U16(), CActiveXCtl::kKind);
    auto form = std::make_unique<CActiveXCtl>(ctx);
    form->Load(r);
    EXPECT_TRUE(r.AtEnd());
    return form;
}

// A record whose state is the foreign one: read through the form, so that
// it has no control.
QByteArray MissingRecord(uint32_t options, const std::vector<ControlBindingRec>& a1 = {},
                         const std::vector<ControlBindingRec>& a2 = {}) {
    // Built field by field and not by saving a CActiveXCtl, so that the expected layout is
    // independent of the writer under test. The order is the common header, 16 bytes of class id,
    // 4 bytes of options, the nested record if its option is set, array 1, array 2 and last the
    // framed state.
    BinaryWriter w(Utf16());
    CLineItem header;  // any form's common part
    header.SetItemRect(CRect(10, 200, 110, 120));
    header.SetColorIndex(true, 9, false);
    // The qualified call bypasses the virtual one, so only the part common to the forms is written
    // and nothing that belongs to a line.
    static_cast<CSkvItem&>(header).CSkvItem::Save(w, CActiveXCtl::kKind);
    const auto id = kMissing.ToBytes();
    w.Write(id.data(), 16);
    w.U32(options);
    // The nested record is a whole CCtl with a header of its own. It repeats the outer rectangle,
    // so the two headers agree on the form's place until a test makes them differ.
    if (options & CActiveXCtl::kOptOwnBinding) {
        CCtl own;
        own.SetItemRect(CRect(10, 200, 110, 120));
        own.SetItemId(42);
        own.SetChannel(20);
        own.SetAttribute(3);
        own.SetValueFlags(1);
        own.Save(w, CActiveXCtl::kKind);
    }
    // Comparing the loop pointer with &a1 picks the option bit for the array. An array whose bit
    // is clear is left out altogether, without even a zero count, so callers can pass both arrays
    // for every option value.
    for (const auto* array : {&a1, &a2}) {
        if (!(options & (array == &a1 ? CActiveXCtl::kOptArray1 : CActiveXCtl::kOptArray2)))
            continue;
        w.U32(uint32_t(array->size()));
        // The records go out as they lie in memory, right after their count: the layout of
        // ControlBindingRec is the layout in the file, and changing a member changes the format.
        w.Write(array->data(), qint64(array->size() * sizeof(ControlBindingRec)));
    }
    ControlStateFrame frame;
    // A number the tests can find again after a load and a save.
    frame.itemNumber = 3;
    frame.state = ForeignState();
    WriteControlState(w, frame);
    return w.Take();
}

class ActiveXRecordTest : public ::testing::Test {
protected:
    // The context is a member of the fixture, so its registry has already scanned the plugin
    // folder when this runs. Forms are made only in the test bodies, after the application object
    // and the registrations are there.
    void SetUp() override {
        EnsureApp();
        RegisterItemForms();
        RegisterHostedForms();
    }
    FakeHostedContext m_ctx;
};

}  // namespace

TEST_F(ActiveXRecordTest, RecordsOfEveryOptionReadAndWriteBackByteForByte) {
    // Two records against one, with different properties and channels, so that reading the arrays
    // in the wrong order fails on the sizes as well as on the bytes.
    const std::vector<ControlBindingRec> two = {Record(5, 20, 0x3), Record(6, 21, 0x15)};
    const std::vector<ControlBindingRec> one = {Record(7, 22, 0x5)};
    struct Case {
        const char* what;
        uint32_t options;
    } cases[] = {
        {"state only", 0},
        {"own binding", CActiveXCtl::kOptOwnBinding},
        {"array 1", CActiveXCtl::kOptArray1},
        {"array 2", CActiveXCtl::kOptArray2},
        {"all three",
         CActiveXCtl::kOptOwnBinding | CActiveXCtl::kOptArray1 | CActiveXCtl::kOptArray2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray record = MissingRecord(c.options, two, one);
        auto form = Read(record, &m_ctx);
        EXPECT_FALSE(form->HasControl());
        EXPECT_EQ(form->ClassId(), kMissing);
        EXPECT_EQ(form->Options(), c.options);
        // Both arrays are passed in each case, yet a clear bit must give an empty array: with
        // "array 2" alone the sizes are 0 and 1.
        EXPECT_EQ(form->Array1().size(), (c.options & CActiveXCtl::kOptArray1) ? 2u : 0u);
        EXPECT_EQ(form->Array2().size(), (c.options & CActiveXCtl::kOptArray2) ? 1u : 0u);
        if (c.options & CActiveXCtl::kOptOwnBinding) {
            EXPECT_EQ(form->Channel(), 20);
            EXPECT_EQ(form->ItemId(), 42);
        }
        EXPECT_EQ(form->Item().Frame().state, ForeignState());
        // Hex text with spaces in place of raw bytes, so that a failure prints something in which
        // the differing byte can be found.
        EXPECT_EQ(Saved(*form).toHex(' '), record.toHex(' '));
        // A copy keeps the class, the options, the records and the state.
        const std::unique_ptr<CSkvItem> clone = form->Clone();
        auto* copy = dynamic_cast<CActiveXCtl*>(clone.get());
        ASSERT_NE(copy, nullptr);
        // The copy is judged by what it writes and not by its members, and field by field rather
        // than by the whole record, since a copy may carry an item number of its own.
        auto copyRead = Read(Saved(*copy), &m_ctx);
        EXPECT_EQ(copyRead->ClassId(), kMissing);
        EXPECT_EQ(copyRead->Options(), c.options);
        EXPECT_EQ(copyRead->Array1().size(), form->Array1().size());
        EXPECT_EQ(copyRead->Item().Frame().state, ForeignState());
    }
}

TEST_F(ActiveXRecordTest, TheOwnBindingIsASecondRecordWithItsOwnKindWord) {
    const QByteArray record = MissingRecord(CActiveXCtl::kOptOwnBinding);
    // kind, reserved, style, state, pen, colours, rectangle (no name): 30
    // bytes; then the class id and the options.
    constexpr int kHeader = 30;
    EXPECT_EQ(record.mid(kHeader, 16),
              QByteArray(reinterpret_cast<const char*>(kMissing.ToBytes().data()), 16));
    // The class id fills bytes 30 to 45 and the options 46 to 49, so the nested record begins at
    // 30 + 20 = 50. Its kind word is 240 with the low byte first: 240, then 0.
    EXPECT_EQ(uint8_t(record[kHeader + 20]), 240);
    EXPECT_EQ(uint8_t(record[kHeader + 21]), 0);
}

TEST_F(ActiveXRecordTest, ALoadedFormThatChangedIsWrittenFromItsFieldsWithItsStateKept) {
    // The first header says another line width than the nested one: both
    // are kept while the form is left alone.
    QByteArray record = MissingRecord(CActiveXCtl::kOptOwnBinding);
    // Only the outer header is touched. The form cannot rebuild two differing widths from one set
    // of fields, so equal bytes below show that an unchanged form writes what it read.
    record[9] = 7;
    auto form = Read(record, &m_ctx);
    EXPECT_EQ(Saved(*form), record);

    // Any real change ends the writing back of the old bytes. The rectangle (10, 200, 110, 120)
    // moves by (5, -5) to (15, 195, 115, 115), while the state and item number 3 must come through
    // although no component is there to save them anew.
    form->Offset(5, -5);
    const QByteArray moved = Saved(*form);
    EXPECT_NE(moved, record);
    auto again = Read(moved, &m_ctx);
    EXPECT_EQ(again->ItemRect(), CRect(15, 195, 115, 115));
    EXPECT_EQ(again->Item().Frame().state, ForeignState());
    EXPECT_EQ(again->Item().Frame().itemNumber, 3u);
}

TEST_F(ActiveXRecordTest, AControlOfARegisteredClassKeepsItsStateAcrossSaveAndLoad) {
    CActiveXCtl form(&m_ctx);
    form.SetClassId(testcomponent::FormKeptClsid());
    form.SetItemRect(CRect(0, 50, 80, 0));
    // The class id has to be set first, as it decides which component is created.
    ASSERT_TRUE(form.CreateControl()) << form.MissingReason().toStdString();
    // Without the suite's binding interface the form keeps the bindings.
    EXPECT_FALSE(form.ControlKeepsBindings());
    // Creating the control has switched on the option for array 1, as the bindings need a place in
    // the form's own record.
    EXPECT_TRUE(form.Options() & CActiveXCtl::kOptArray1);
    // Set on the component and not on the form, so the value can only reach the file through the
    // component's own state.
    form.Item().Control()->Object()->setProperty("Setting", QStringLiteral("tuned"));

    const QByteArray record = Saved(form);
    auto read = Read(record, &m_ctx);
    ASSERT_TRUE(read->HasControl()) << read->MissingReason().toStdString();
    EXPECT_EQ(read->Item().Control()->Object()->property("Setting").toString(),
              QStringLiteral("tuned"));
    // The state names the class a second time in its root storage, and it has to agree with the
    // class id in the form's record.
    EXPECT_EQ(compoundfile::ReadClassId(read->Item().Frame().state), form.ClassId());
    // Unchanged, the state is written as it was read.
    EXPECT_EQ(Saved(*read), record);
    // A changed state is saved anew.
    read->Item().Control()->Object()->setProperty("Setting", QStringLiteral("retuned"));
    auto third = Read(Saved(*read), &m_ctx);
    EXPECT_EQ(third->Item().Control()->Object()->property("Setting").toString(),
              QStringLiteral("retuned"));
    // Item numbers read raise the document's next one.
    EXPECT_GT(m_ctx.NewItemNumber(), read->Item().Frame().itemNumber);
}

// A copy is a new item of the document; a form that takes a copy's state
// back, as an undone change does, stays the item it was and is written as
// it was read.
TEST_F(ActiveXRecordTest, AFormTakingBackTheStateOfItsCopyStaysTheSameItem) {
    CActiveXCtl made(&m_ctx);
    made.SetClassId(testcomponent::FormKeptClsid());
    ASSERT_TRUE(made.CreateControl());
    auto form = Read(Saved(made), &m_ctx);
    ASSERT_TRUE(form->HasControl());
    const QByteArray record = Saved(*form);
    const uint32_t number = form->Item().Frame().itemNumber;
    // Zero would make the comparisons below meaningless, as a form without a number could also
    // yield it.
    ASSERT_NE(number, 0u);

    const std::unique_ptr<CSkvItem> clone = form->Clone();
    auto* copy = dynamic_cast<CActiveXCtl*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Item().Frame().itemNumber, number);
    // The clone was taken before the move, so CopyFrom() has to bring back the old rectangle too.
    // The bytes match the first record only if everything but the item number came from the copy.
    form->Offset(5, -5);
    form->CopyFrom(*copy);
    EXPECT_EQ(form->Item().Frame().itemNumber, number);
    EXPECT_EQ(Saved(*form).toHex(' '), record.toHex(' '));
}

// A failed CreateControl() must leave no half-made control behind, which is why HasControl() is
// asked as well as the result.
TEST_F(ActiveXRecordTest, AControlThatCannotReadItsStateBackIsRefused) {
    CActiveXCtl broken(&m_ctx);
    broken.SetClassId(testcomponent::BrokenClsid());
    EXPECT_FALSE(broken.CreateControl());
    EXPECT_FALSE(broken.HasControl());
    CActiveXCtl none(&m_ctx);  // an all-zero class, as an empty choice leaves it
    EXPECT_FALSE(none.CreateControl());
}

TEST_F(ActiveXRecordTest, ForTheSmallDevicesTheControlWritesItsOwnStream) {
    CActiveXCtl form(&m_ctx);
    form.SetClassId(testcomponent::FormKeptClsid());
    ASSERT_TRUE(form.CreateControl());
    // The same form is saved with the runtime flag on; nothing in the form itself selects this way
    // of writing.
    RecordFormat ce = Utf16();
    ce.ceRuntime = true;
    const QByteArray record = Saved(form, ce);
    QByteArray stream;
    ComPtr<IPersistComponent> persist = form.Item().ControlAs<IPersistComponent>();
    // The control's stream is fetched directly as the expected value, and the interface must be
    // there before it is called.
    ASSERT_TRUE(persist);
    persist->SaveStream(&stream);
    EXPECT_TRUE(record.endsWith(stream));
    // The compound file signature may not occur anywhere: the plain stream replaces the compound
    // file and is not added to it.
    EXPECT_FALSE(record.contains(QByteArray::fromHex("d0cf11e0a1b11ae1")));
}

TEST_F(ActiveXRecordTest, AGraphicBaseWhoseComponentIsMissingLoadsKeepsItsFormsAndSavesUnchanged) {
    CNode node(&m_ctx);
    CScreenGroup& group = node.AddGroup(QStringLiteral("G"));
    CScreen& screen = node.AddScreen(group, std::make_unique<CScreen>(&m_ctx));
    screen.SetNumber(1);
    auto line = std::make_unique<CLineItem>(&m_ctx);
    line->SetItemRect(CRect(1, 1, 50, 50));
    // The line goes in with true and the two forms below with false; only the latter are expected
    // among the dynamic children, hence the count of 2 after the load.
    screen.Root().AddChild(std::move(line), true);
    // One form with a nested record and one without, so both record shapes pass through the whole
    // file.
    for (uint32_t options : {uint32_t(CActiveXCtl::kOptOwnBinding), 0u}) {
        QByteArray record = MissingRecord(options);
        record[9] = 2;
        screen.Root().AddChild(Read(record, &m_ctx), false);
    }
    DocumentFileState doc;
    const QByteArray file = CGraphicBase::Write(node, doc, false);

    CNode read(&m_ctx);
    // Must be open before the read, because it collects the notes that loading leaves.
    LoadNotes::Scope notes;
    DocumentFileState readDoc;
    CGraphicBase::Read(read, file, QStringLiteral("plant.dbg"), readDoc);
    // One notice for the load, naming the class once.
    EXPECT_EQ(notes.UnloadableControls(), QStringList{kMissing.ToString()});
    const auto& dynamics = read.Groups()[0].screens[0]->Root().DynamicChildren();
    ASSERT_EQ(dynamics.size(), 2u);
    for (const auto& form : dynamics) {
        auto* activeX = dynamic_cast<CActiveXCtl*>(form.get());
        ASSERT_NE(activeX, nullptr);
        EXPECT_FALSE(activeX->HasControl());
        EXPECT_FALSE(activeX->MissingReason().isEmpty());
    }
    // A fresh state for writing, apart from the one filled by reading, so the equality rests on
    // what the node kept.
    DocumentFileState writeDoc;
    EXPECT_EQ(CGraphicBase::Write(read, writeDoc, false).toHex(' '), file.toHex(' '));
}

TEST_F(ActiveXRecordTest, AFormWithoutItsComponentDrawsALabelledPlaceholder) {
    auto form = Read(MissingRecord(0), &m_ctx);
    RecordingDC dc;
    form->Draw(&dc, nullptr);
    // The order of drawing is left open: each flag is set by any one matching call, however many
    // other calls there are.
    bool frame = false, label = false;
    for (const DrawCall& c : dc.Calls()) {
        frame |= c.op == QStringLiteral("Rectangle") &&
                 c.rect.Normalized() == form->ItemRect().Normalized();
        label |= c.op == QStringLiteral("TextOut") && c.text == kMissing.ToString();
    }
    EXPECT_TRUE(frame) << dc.Dump().toStdString();
    EXPECT_TRUE(label) << dc.Dump().toStdString();
}

TEST_F(ActiveXRecordTest, AControlReadWithALibraryIsNotConnectedToTheServer) {
    CActiveXCtl form(&m_ctx);
    form.SetClassId(testcomponent::SingleClsid());
    ASSERT_TRUE(form.CreateControl());
    const QByteArray record = Saved(form);
    // The same bytes are read twice and only the library flag of the scope differs, so the login
    // in the control's log can depend on nothing else.
    for (bool library : {false, true}) {
        SCOPED_TRACE(library);
        const LoadNotes::Scope load(library);
        auto read = Read(record, &m_ctx);
        ASSERT_TRUE(read->HasControl());
        const QStringList log = read->Item().Control()->Object()->property("Log").toStringList();
        // A control is there in both cases; for a library it merely must not have been given the
        // operator's login.
        EXPECT_EQ(log.contains(QStringLiteral("SetLogin chief 255 255")), !library)
            << log.join(u'|').toStdString();
    }
}

TEST_F(ActiveXRecordTest, TheNestedRecordsDynamicsReplaceTheFirstOnes) {
    // Needed before the record is read back, as the move dynamic has to be known by then.
    RegisterTransformDynamics();
    auto form = Read(MissingRecord(CActiveXCtl::kOptOwnBinding), &m_ctx);
    auto move = std::make_unique<CMoveCtl>(&m_ctx);
    form->AddDynamic(std::move(move));
    // Both headers carry the dynamic; read back, the form has it once.
    const QByteArray record = Saved(*form);
    auto read = Read(record, &m_ctx);
    // Adding the nested header's dynamics to those of the first would give 2 here, and one more
    // copy with each further save and load.
    EXPECT_EQ(read->Dynamics().size(), 1u);
    EXPECT_EQ(Saved(*read), record);
}
