// Applying the style bar to forms kind by kind (headless, against the
// in-memory style source), the emulation accelerator table, and the
// frame's editing and frame commands in the running editor.

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <set>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "forms/commandlist.h"
#include "forms/hideshowcommand.h"
#include "items/bitmapitem.h"
#include "items/ctl.h"
#include "items/frameitem.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/metafileitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "platform/io/binarywriter.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/treerules.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/emulationmenu.h"
#include "shell/joindlg.h"
#include "shell/stylesource.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

// A channel-bound form of any kind code, for kinds whose classes the
// shell does not know.
class KindCtl : public CCtl {
public:
    // Tests that only dispatch styles pass a null context; a form that goes into a screen gets the
    // context of that screen's root, as AddCtl does.
    KindCtl(IItemContext* ctx, ItemKind kind) : CCtl(ctx), m_kind(kind) {}
    ItemKind GetKind() const override { return m_kind; }
    // The kind has to go through the constructor: CopyFrom is not overridden here and the base
    // class has no access to m_kind. Without it a copied form would lose the code by which styles
    // and pasting tell it apart.
    std::unique_ptr<CSkvItem> Clone() const override {
        auto copy = std::make_unique<KindCtl>(&Context(), m_kind);
        copy->CopyFrom(*this);
        return copy;
    }

private:
    ItemKind m_kind;
};

// Block applications, form questions and form steps in one log.
class RecordingSource : public CMemoryStyleSource {
public:
    // RecordingSteps holds a reference to this same vector, so blocks, questions and steps end up
    // in one sequence and a test can check their order against each other.
    std::vector<std::string> log;
    // The base class runs first because it adds the entry that is read back here. The entry
    // carries the argument where there is one, as in "BarFill(1)" for kind 205 against plain
    // "BarFill" for kind 201.
    void ApplyToItem(StyleBlock block, CSkvItem& form, int argument) override {
        CMemoryStyleSource::ApplyToItem(block, form, argument);
        log.push_back(Applied().back().toStdString());
    }
    // The binding has a call of its own, so it is logged under a fixed word; kinds that apply it
    // twice show two "Binding" entries.
    void ApplyBinding(CSkvItem& form) override {
        CMemoryStyleSource::ApplyBinding(form);
        log.push_back("Binding");
    }
};

// Answers the dispatcher's questions from a set and notes each question and step without touching
// the form. This lets a bare KindCtl stand for kinds whose real steps would need their own class.
class RecordingSteps : public IFormStyleSteps {
public:
    // The log is borrowed, so the source that owns it must outlive this object; the tests declare
    // the source first for that reason.
    explicit RecordingSteps(std::vector<std::string>& log) : m_log(log) {}
    // Questions in this set are answered with true and the others with false, so an empty set
    // takes the negative branch everywhere.
    std::set<FormQuery> yes;
    // The question is logged whatever the answer, so the expected lists show a question such as
    // "TextMode?" even where no step follows from it.
    bool Ask(FormQuery q, const CSkvItem&) override {
        m_log.push_back(FormQueryName(q));
        return yes.count(q) > 0;
    }
    void Run(FormStep s, CSkvItem&, IStyleSource&) override { m_log.push_back(FormStepName(s)); }

private:
    std::vector<std::string>& m_log;
};

using Log = std::vector<std::string>;

// The pen value joins two choices: the pen gives the low digit and the line end the high one. Pen
// 502 gives 2 and line end 3132 adds 0x10, which makes 0x12; pen 501 gives 0 and 3133 adds 0x20.
TEST(StyleChoices, PopupChoicesGiveTheirStyleValues) {
    struct Case {
        uint16_t pen, lineEnd;
        uint8_t style;
    } pens[] = {{501, 3131, 0},    {502, 3131, 2},    {503, 3131, 1}, {504, 3131, 3},
                {502, 3132, 0x12}, {501, 3133, 0x20}, {500, 3133, 0}};
    // The last case has a pen choice just below the range. It gives 0 as a whole, so the line end
    // 3133 does not leave its 0x20 behind.
    for (const Case& c : pens) EXPECT_EQ(PenStyleOfChoice(c.pen, c.lineEnd), c.style) << c.pen;
    // Two separate runs of choices make up the widths: 507 gives 3 and 3042 carries on with 4, up
    // to 3050 for 12. The neighbours 508 and 3051 lie outside both runs and give 0.
    const std::pair<uint16_t, uint8_t> widths[] = {{505, 1},   {507, 3}, {3042, 4},
                                                   {3050, 12}, {508, 0}, {3051, 0}};
    for (const auto& [choice, width] : widths) EXPECT_EQ(LineWidthOfChoice(choice), width);
    // Fill 8 does not follow 517 in number but has the code 1036; 518, the number after 517, is no
    // fill choice and falls back to 0.
    const std::pair<uint16_t, uint8_t> fills[] = {{510, 0}, {517, 7}, {1036, 8}, {518, 0}};
    for (const auto& [choice, fill] : fills) EXPECT_EQ(FillStyleOfChoice(choice), fill);
    // The choices do not run left, centre, right in the order tested: 520 is left, 521 centre and
    // 522 right.
    EXPECT_EQ(TextJustifyOfChoice(520), kJustifyLeft);
    EXPECT_EQ(TextJustifyOfChoice(522), kJustifyRight);
    EXPECT_EQ(TextJustifyOfChoice(521), kJustifyCentre);
}

// Checks the exact order of blocks, questions and steps for each listed kind. The order is part of
// the expectation, since the logs are compared as whole lists.
TEST(StyleDispatch, EachKindRunsItsBlocksAndFormSteps) {
    using Q = FormQuery;
    // A case pairs a kind with the questions answered yes. Kind 206 appears twice: with both
    // answers yes it takes "ConditionEx" and the two outline steps, with none it takes "Condition"
    // and goes straight on to the closing "Binding" and "Mask".
    struct Case {
        ItemKind kind;
        std::set<FormQuery> yes;
        Log expected;
    } cases[] = {
        {201, {}, {"Binding", "BarFill", "ScaleRange", "UpdateBarScale", "Binding", "Mask"}},
        {241, {}, {"MultiBar", "ScaleRange"}},  // no binding of its own
        {205, {}, {"Binding", "BarFill(1)", "ScaleRange", "UpdateFreeBarScale", "Binding", "Mask"}},
        {206,
         {Q::ExtendedCondition, Q::HasOutline},
         {"Binding", "ExtendedCondition?", "ConditionEx", "Actions", "HasOutline?",
          "AlarmColorsToOutline", "UpdateShapeColors", "Binding", "Mask"}},
        {206,
         {},
         {"Binding", "ExtendedCondition?", "Condition", "Actions", "HasOutline?", "Binding",
          "Mask"}},
        {207,
         {Q::HasOutline},
         {"HasOutline?", "CurrentColorsToOutline", "Binding", "MultiAlarm", "Actions",
          "UpdateShapeColors", "Binding", "Mask"}},
        {208,
         {Q::ThresholdMode, Q::TextMode},
         {"Binding", "ThresholdMode?", "Threshold", "Actions", "TextMode?", "Binding", "Mask"}},
        {208,
         {},
         {"Binding", "ThresholdMode?", "Ranges", "Actions", "TextMode?", "FitToPictures", "Binding",
          "Mask"}},
        {203, {Q::TextButton}, {"TextButton?", "SetTextFromBlock", "Actions", "Binding", "Mask"}},
        {203, {}, {"TextButton?", "SetPictureFromBlock", "Actions", "Binding", "Mask"}},
        {202, {}, {"Trend", "TrendCurves(1)", "RefreshTrend"}},
        {213, {}, {"ScreenRef", "FitToScreenSize", "Binding", "Mask"}},
        {211, {}, {"RunningLine", "Binding", "Mask"}},
        {212, {}, {"Video", "Binding", "Mask"}},
        {200, {}, {"BlinkColor", "Actions", "Binding", "Mask"}},
        {239, {}, {"Binding", "Mask"}},  // a kind without a first step
    };
    for (const Case& c : cases) {
        // A new source for each case starts with an empty log, so no entry of the previous kind
        // can slip into the comparison.
        RecordingSource source;
        RecordingSteps steps(source.log);
        steps.yes = c.yes;
        int views = 0;
        StyleApplyHost host;
        host.formSteps = &steps;
        // Counts the redraws the dispatcher asks for. The lambda refers to the local counter,
        // which is fine as the host is used only within this pass of the loop.
        host.invalidateView = [&] { ++views; };
        KindCtl form(nullptr, c.kind);
        ApplyStyleToForm(source, host, &form);
        EXPECT_EQ(source.log, c.expected) << c.kind;
        // Kind 213 takes its size from the screen it refers to, and it is the one kind in the
        // table that must ask for the view to be redrawn, exactly once.
        EXPECT_EQ(views, c.kind == 213 ? 1 : 0) << c.kind;
    }
    // Forms the shell knows: their own block, no binding for static forms;
    // the dynamics block when it has a window.
    struct Known {
        std::unique_ptr<CSkvItem> form;
        bool dynamics;
        Log expected;
    };
    // A plain array is used because each entry owns its form through a unique_ptr; a vector filled
    // from a braced list would have to copy the entries, which does not compile.
    Known known[] = {
        {std::make_unique<CText>(), false, {"Orientation"}},
        {std::make_unique<CFrameItem>(), false, {"Bevel"}},
        {std::make_unique<CVolumeItem>(), false, {"Volume"}},
        {std::make_unique<CObjectCtl>(), false, {"ObjectSelection", "Binding", "Mask"}},
        {std::make_unique<CLineItem>(), false, {}},
        {std::make_unique<CLineItem>(), true, {"Dynamics"}},
    };
    for (Known& k : known) {
        RecordingSource source;
        // The two CLineItem entries differ in this flag alone: without the dynamics block nothing
        // is logged, with it the single entry "Dynamics".
        source.dynamicsBlock = k.dynamics;
        // The host is empty here, with neither form steps nor callbacks, so the dispatcher has to
        // manage without them for these forms.
        ApplyStyleToForm(source, {}, k.form.get());
        EXPECT_EQ(source.log, k.expected) << k.form->GetKind();
    }
    ApplyStyleToForm(*std::make_unique<RecordingSource>(), {}, nullptr);  // nothing to do
}

// Both ways into the Actions step must end alike: a form that had commands loses them, a form
// without a list gets an empty one.
TEST(StyleDispatch, ActionsEmptyTheCommandListOrMakeOne) {
    CMemoryStyleSource source;
    // Kinds 206 and 208 both run the "Actions" step. The first gets a list holding one command
    // below, the second keeps no list at all.
    KindCtl withList(nullptr, 206), without(nullptr, 208);
    auto list = std::make_unique<CCommandList>();
    list->Append(std::make_unique<CHideShowCommand>());
    withList.SetCommands(std::move(list));
    ApplyStyleToForm(source, {}, &withList);
    ApplyStyleToForm(source, {}, &without);
    for (const KindCtl* f : {&withList, &without}) {
        // The list must exist and be of the concrete class; the assertion also guards the Count
        // call on the next line against a null pointer.
        ASSERT_NE(dynamic_cast<CCommandList*>(f->Commands()), nullptr) << f->GetKind();
        EXPECT_EQ(f->Commands()->Count(), 0u);
    }
}

// With these choices the expected values are: pen 502 with line end 3132 gives style 0x12, width
// 3043 gives 5 and fill 513 gives 3. The colours 40 and 50 are used as they are.
TEST(StyleValues, ShownBlocksDecideWhatTheStaticFormsTake) {
    CMemoryStyleSource source;
    source.penChoice = 502;
    source.lineEndChoice = 3132;
    source.widthChoice = 3043;
    source.fillChoice = 513;
    source.penColor = 40;
    source.fillColor = 50;

    // A rectangle takes its colours only from the shown blocks.
    CRectItem rect;
    // True addresses the line colour and false the fill colour. 7 and 8 differ from the source's
    // 40 and 50, so an unwanted change would show in the first check.
    rect.SetColorIndex(true, 7, false);
    rect.SetColorIndex(false, 8, false);
    ApplyStyleToForm(source, {}, &rect);
    EXPECT_EQ(rect.GetColorIndex(true), 7);
    EXPECT_EQ(rect.GetColorIndex(false), 8);
    // The shown blocks are bits of one mask, so line and fill can be switched on together or one
    // at a time, as for the polyline below.
    source.shownBlocks = IStyleSource::kLineBlock | IStyleSource::kFillBlock;
    ApplyStyleToForm(source, {}, &rect);
    EXPECT_EQ(rect.LineStyle(), 0x12);
    EXPECT_EQ(rect.LineWidth(), 5);
    EXPECT_EQ(rect.GetColorIndex(true), 40);
    EXPECT_EQ(rect.GetColorIndex(false), 50);
    EXPECT_EQ(rect.FillStyle(), 3);

    // A line takes both colours whatever is shown; a polyline its fill style.
    source.shownBlocks = 0;
    CLineItem line;
    // The mask is 0 at this point, so colours 40 and 50 can only have come by a path that does not
    // look at the shown blocks.
    ApplyStyleToForm(source, {}, &line);
    EXPECT_EQ(line.GetColorIndex(true), 40);
    EXPECT_EQ(line.GetColorIndex(false), 50);
    CPolylineItem poly;
    source.shownBlocks = IStyleSource::kFillBlock;
    ApplyStyleToForm(source, {}, &poly);
    EXPECT_EQ(poly.FillStyle(), 3);

    // A frame keeps the 3-D frame block's colours.
    source.shownBlocks = 0;
    CFrameItem frame;
    // Convex off and filling on must give the wide bevel and filling flags and no others, as the
    // flags are compared for equality.
    source.bevel.convex = false;
    source.bevel.filling = true;
    source.bevel.width = 4;
    source.bevel.fleck = 3;
    source.bevel.filler = 4;
    source.bevel.shadow = 5;
    ApplyStyleToForm(source, {}, &frame);
    EXPECT_EQ(frame.FrameFlags(), CFrameItem::kFlagWideBevel | CFrameItem::kFlagFilling);
    EXPECT_EQ(frame.LineWidth(), 4);
    // The three bevel colours go to different places: fleck becomes the line colour, filler the
    // fill colour and shadow has its own accessor. The pen and fill colours 40 and 50 set above
    // must not get through.
    EXPECT_EQ(frame.GetColorIndex(true), 3);
    EXPECT_EQ(frame.GetColorIndex(false), 4);
    EXPECT_EQ(frame.ShadowColor(), 5);
}

// One source is carried through a text, a bitmap and a metafile, so each part sets only what it
// adds and relies on the settings before it.
TEST(StyleValues, TextTooltipPicturesAndTheScreenSize) {
    CMemoryStyleSource source;
    source.justifyChoice = 521;
    // In the Windows font convention a negative height means the height of the characters and not
    // of the line cell, so the sign has to survive the transfer.
    source.font.lfHeight = -21;
    source.font.SetFaceName(QStringLiteral("Courier"));
    source.text = QStringLiteral("Pump 1");
    source.vertical = true;
    source.tooltip = QStringLiteral("Feed pump");
    int recomputed = 0;
    StyleApplyHost host;
    // Lets the test see that a text asks for the selection to be worked out again. The count is
    // checked right after the text, before the pictures use the same host.
    host.recomputeSelection = [&] { ++recomputed; };
    host.selectedScreenSize = CSize(1024, 768);

    CText text;
    ApplyStyleToForm(source, host, &text);
    EXPECT_EQ(text.Justification(), kJustifyCentre);
    EXPECT_EQ(text.Font().lfHeight, -21);
    EXPECT_EQ(text.Font().FaceName(), QStringLiteral("Courier"));
    EXPECT_EQ(text.Text(), QStringLiteral("Pump 1"));
    EXPECT_TRUE(text.Style() & CSkvItem::kStyleVertical);
    EXPECT_EQ(text.Name(), QStringLiteral("Feed pump"));
    // Several properties of the text change in one application, yet the selection is recomputed
    // once and not once for each property.
    EXPECT_EQ(recomputed, 1);

    // Without a chosen entry a picture keeps its own, which it is stored by.
    CBitmapItem bitmap;
    bitmap.SetSource(QStringLiteral("valve.bmp"), 0);
    ApplyStyleToForm(source, host, &bitmap);
    EXPECT_EQ(bitmap.SourceName(), QStringLiteral("valve.bmp"));
    // The choices are kept by media kind, so setting the bitmap entry leaves the metafile entry
    // empty until it is filled further down.
    source.media[int(MediaKind::Bitmap)] = MediaChoice{QStringLiteral("pump.bmp"), 0};
    ApplyStyleToForm(source, host, &bitmap);
    EXPECT_EQ(bitmap.SourceName(), QStringLiteral("pump.bmp"));

    CEmfRefItem metafile;
    metafile.SetItemRect({10, 10, 50, 50});
    source.media[int(MediaKind::Metafile)] = MediaChoice{QStringLiteral("plant.emf"), 0};
    ApplyStyleToForm(source, host, &metafile);
    EXPECT_EQ(metafile.ItemRect().right, 50);  // not asked for the screen size
    source.metafileToScreenSize = true;
    ApplyStyleToForm(source, host, &metafile);
    EXPECT_EQ(metafile.SourceName(), QStringLiteral("plant.emf"));
    // Fitting replaces the whole rectangle and not just its size: the corner moves from 10, 10 to
    // 0, 0.
    EXPECT_EQ(metafile.ItemRect(), CRect(0, 0, 1024, 768));
    host.selectedScreenSize.reset();
    // The small rectangle is put back first; otherwise the form would still measure 1024 by 768
    // and the next check could not tell whether it had been fitted again.
    metafile.SetItemRect({10, 10, 50, 50});
    ApplyStyleToForm(source, host, &metafile);
    EXPECT_EQ(metafile.ItemRect().right, 50);  // no screen selected
}

// A command is 5000 plus the entry's index: index 0 gives 5000 and 999 gives 5999. The modifier
// value 0x7 stands for Ctrl, Alt and Shift together.
TEST(EmulationKeys, EntriesGiveOneVirtualKeyAcceleratorEach) {
    const std::vector<UserMenuEntry> entries = {
        {QStringLiteral("Start"), UserMenuEntry::kCtrl, 0x41, 0},
        {QStringLiteral("Stop"), UserMenuEntry::kAlt | UserMenuEntry::kShift, 0x70, 1},
        {QStringLiteral("Reset"), 0, 0x74, 2},
        {QStringLiteral("All"), 0x7, 0x31, 999},
    };
    const std::vector<AccelEntry> table = BuildEmulationAccelerators(entries);
    const std::vector<AccelEntry> expected = {
        {AccelEntry::kVirtKey | AccelEntry::kControl, 0x41, 5000},
        {AccelEntry::kVirtKey | AccelEntry::kAlt | AccelEntry::kShift, 0x70, 5001},
        {AccelEntry::kVirtKey, 0x74, 5002},
        {AccelEntry::kVirtKey | AccelEntry::kAlt | AccelEntry::kShift | AccelEntry::kControl, 0x31,
         5999},
    };
    EXPECT_EQ(table, expected);
    EXPECT_TRUE(BuildEmulationAccelerators({}).empty());
    // The index must lie within 0 to 999. Values on either side give command 0, which the presses
    // below also use for no match.
    EXPECT_EQ(UserMenuCommand(1000), 0u);
    EXPECT_EQ(UserMenuCommand(-1), 0u);

    struct Press {
        int key;
        bool shift, ctrl, alt;
        CommandId command;
    } presses[] = {
        {Qt::Key_A, false, true, false, 5000},  // Ctrl+A
        {Qt::Key_A, false, false, false, 0},    // A alone is not Ctrl+A
        {Qt::Key_A, true, true, false, 0},      // nor is Ctrl+Shift+A
        {Qt::Key_F1, true, false, true, 5001},
        {Qt::Key_F5, false, false, false, 5002},  // the key itself
        {Qt::Key_T, false, false, false, 0},      // not the character of its code
        {Qt::Key_1, true, true, true, 5999},
    };
    // Each press goes the full way: the Qt key is turned into a virtual key and then looked up
    // with its exact modifiers. 0x74 is the virtual key of F5 but also the character code of a
    // small t, hence the separate case for Key_T.
    for (const Press& p : presses)
        EXPECT_EQ(MatchAccelerator(table, VirtualKeyOfQtKey(p.key, false), p.shift, p.ctrl, p.alt),
                  p.command)
            << p.key;
    // The second argument tells that the key was on the numeric keypad; the 5 there has virtual
    // key 0x65, unlike the 5 of the main row.
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_5, true), 0x65);
    // An entry whose key is 0 must not match a press whose code is 0, or a key with no code could
    // start a command.
    EXPECT_EQ(MatchAccelerator({{AccelEntry::kVirtKey, 0, 5000}}, 0, false, false, false), 0u);

    // 200 characters exceed the limit and are cut to exactly kMaxUserMenuText; the short text in
    // the next check passes unchanged.
    EXPECT_EQ(UserMenuItemText(QString(200, u'x')).size(), kMaxUserMenuText);
    EXPECT_EQ(UserMenuItemText(QStringLiteral("Open valve")), QStringLiteral("Open valve"));
}

// ----- the running editor -----

class FrameEditTest : public ::testing::Test {
protected:
    // Writes the example project into a temporary folder, starts the application on it, then loads
    // the "Boiler" node and opens its first screen. The order matters: commands act on the tree's
    // selection, and the screens are read from the node only after loading.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        // The profile lies in the temporary folder too, so each test starts from its own settings
        // and leaves none for the next.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        Tree().SelectNode(m_node);
        // Loading goes through the command router as it would from the menu, which is why the node
        // was selected just before.
        Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
        m_screen = m_node->Groups()[0].screens[0].get();
        Tree().SelectScreen(m_screen);
        Dispatch(CPrjView::kCmdOpen);
        m_view = Frame().ActiveView();
        ASSERT_NE(m_view, nullptr);
        // Clears what loading and opening may have set, so a modified flag seen by a test comes
        // from the test's own actions.
        m_node->SetModified(false);
        Frame().SetStyleSource(&m_style);
        FocusView();
    }
    // Keys reach the frame's shortcuts only while its window is active and
    // the view has the focus; a dialog run in between may have taken either.
    void FocusView() {
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        m_view->setFocus();
        // Focus arrives through the event loop, so it is polled up to 100 times with 10 ms
        // between, about one second, before the assertion decides.
        for (int i = 0; i < 100 && !m_view->hasFocus(); ++i) QTest::qWait(10);
        ASSERT_TRUE(m_view->hasFocus());
    }
    // The application goes first. m_style is declared after m_app and would otherwise be destroyed
    // before it, while the frame was still pointing to it.
    void TearDown() override { m_app.reset(); }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    bool Dispatch(CommandId id) { return m_app->Router().Dispatch(id); }
    // Asks for the command's state through the same router that dispatches it, so the answer does
    // not depend on whether a menu or button has been refreshed.
    bool Enabled(CommandId id) { return m_app->Router().Update(id).Enabled(); }
    // Writes the content of the screen's root into memory. Tests compare two such snapshots to
    // show that an edit changed something or that an undo restored it byte for byte.
    QByteArray Bytes() {
        BinaryWriter w;
        m_screen->Root().WriteBody(w, false);
        return w.Take();
    }
    // The screen's root takes ownership and the returned pointer is only borrowed. The cast back
    // is valid because the object just added is a KindCtl, which derives from CCtl.
    CCtl* AddCtl(ItemKind kind, const CRect& r) {
        auto f = std::make_unique<KindCtl>(&m_screen->Root().Context(), kind);
        f->SetItemRect(r);
        auto* added = static_cast<CCtl*>(m_screen->Root().AddChild(std::move(f), false, m_screen));
        added->SetOwnerWnd(m_view->Id());
        return added;
    }
    // Needs a screen with at least one static form. The form is looked up afresh on every call, so
    // after a delete or an undo the caller gets the current first one and not an old pointer.
    CSkvItem* FirstStatic() { return m_screen->Root().StaticChildren().front().get(); }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    // This and the next two pointers are borrowed from the application and are valid only until
    // TearDown resets it.
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
    CMemoryStyleSource m_style;
};

TEST_F(FrameEditTest, ApplyIsOneUndoStepOverTheSelection) {
    const QByteArray start = Bytes();
    CSkvItem* form = FirstStatic();
    m_view->SelectForm(form);
    ASSERT_EQ(m_view->Selection().Count(), 1);
    // The history is compared relative to this count, so the test does not depend on its length
    // after opening.
    const int steps = m_screen->UndoList().Count();
    m_style.penColor = 77;
    m_style.fillColor = 78;
    // The colours are taken only from shown blocks for some forms, as for a rectangle, so both
    // blocks are switched on before applying.
    m_style.shownBlocks = IStyleSource::kLineBlock | IStyleSource::kFillBlock;
    m_style.modified = true;
    Frame().ApplyStyleToSelection();
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    EXPECT_EQ(form->GetColorIndex(true), 77);
    EXPECT_TRUE(m_node->IsModified());
    // Applying must also clear the source's own modified flag, the sign that its settings have
    // been used.
    EXPECT_FALSE(m_style.modified);
    EXPECT_NE(Bytes(), start);

    // Undo is refused while the style bar shows, then puts the form back.
    m_style.visible = true;
    EXPECT_FALSE(Enabled(CSvFrame::kCmdUndo));
    m_style.visible = false;
    ASSERT_TRUE(Enabled(CSvFrame::kCmdUndo));
    Dispatch(CSvFrame::kCmdUndo);
    EXPECT_EQ(Bytes(), start);
    EXPECT_TRUE(m_view->Selection().Empty());  // the selection was flushed

    // With nothing selected: no step, but the node and the blocks are done.
    for (int i = 0; i < 200 && Frame().IsUndoGuardSet(); ++i) QTest::qWait(5);
    // The loop above lets the undo guard run out, at most 200 times 5 ms. Only then are both flags
    // set up again, so that the checks below see the effect of this second application alone.
    m_node->SetModified(false);
    m_style.modified = true;
    const int before = m_screen->UndoList().Count();
    Frame().ApplyStyleToSelection();
    EXPECT_EQ(m_screen->UndoList().Count(), before);
    EXPECT_TRUE(m_node->IsModified());
    EXPECT_FALSE(m_style.modified);
}

// A command names its targets by item id. After pasting, the copied command has to point to the
// copied target and not to the original.
TEST_F(FrameEditTest, CopyPasteRetargetsCommandsAndCopyReplacesTheList) {
    CCtl* button = AddCtl(203, {600, 500, 640, 520});
    CCtl* target = AddCtl(200, {650, 500, 690, 520});
    auto commands = std::make_unique<CCommandList>();
    auto hide = std::make_unique<CHideShowCommand>();
    hide->SetTargets({target->ItemId()});
    commands->Append(std::move(hide));
    button->SetCommands(std::move(commands));
    // The rectangle from 590, 490 to 700, 530 encloses both forms, which span 600 to 690 across,
    // so the button and its target are copied together.
    m_view->SelectInRect({590, 490, 700, 530});
    ASSERT_EQ(m_view->Selection().Count(), 2);
    ASSERT_TRUE(Enabled(CSvView::kCmdCopy));
    // Qt does not fire the shortcut of a disabled action, so the actions must learn of the new
    // selection before Ctrl+C is pressed.
    Frame().Actions()->UpdateAll();  // what the idle update does
    QTest::keyClick(m_view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(Frame().CopyList().Items().size(), 2u);
    EXPECT_EQ(Frame().CopyList().SourceView(), m_view->Id());
    ASSERT_TRUE(Enabled(CSvView::kCmdPaste));
    Dispatch(CSvView::kCmdPaste);
    const auto& dyn = m_screen->Root().DynamicChildren();
    // At least the two originals and their two copies must be there; this also makes the indexing
    // from the end below valid.
    ASSERT_GE(dyn.size(), 4u);
    // Pasted forms are added at the end in their copied order, so the button is the last but one
    // and its target the last.
    auto* pastedButton = dynamic_cast<CCtl*>(dyn[dyn.size() - 2].get());
    auto* pastedTarget = dynamic_cast<CCtl*>(dyn.back().get());
    // The pasted target needs an id of its own; were it the same as the original's, the comparison
    // of targets below would prove nothing.
    ASSERT_NE(pastedTarget->ItemId(), target->ItemId());
    auto* list = dynamic_cast<CCommandList*>(pastedButton->Commands());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dynamic_cast<CHideShowCommand*>(list->At(0))->Targets(),
              std::vector<int32_t>{pastedTarget->ItemId()});

    // A second copy leaves only its own clones.
    m_view->SelectForm(FirstStatic());
    Dispatch(CSvView::kCmdCopy);
    // The list held two items before, so a count of 1 shows that the copy replaced them instead of
    // adding a third.
    ASSERT_EQ(Frame().CopyList().Items().size(), 1u);
    EXPECT_EQ(Frame().CopyList().Items()[0]->GetKind(), FirstStatic()->GetKind());
}

// Pasting depends on what was copied and on where it goes: the same copied reference of kind 213
// is accepted by a screen and refused once a library object is the active view.
TEST_F(FrameEditTest, AScreensReferenceIsNotPastedIntoALibraryObject) {
    m_view->SelectForm(AddCtl(213, {600, 500, 640, 520}));
    Dispatch(CSvView::kCmdCopy);
    EXPECT_TRUE(Frame().CanPaste());

    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    // Index 1 is the library tab. It has to be current before the object is selected, so that the
    // open command acts on the library tree and not on the nodes.
    Tree().setCurrentIndex(1);
    QStandardItem* item = Tree().ItemOf(library.Objects()[0].get());
    ASSERT_NE(item, nullptr);
    Tree().LibraryTreeView()->setCurrentIndex(item->index());
    Dispatch(CPrjView::kCmdOpen);
    ASSERT_EQ(Frame().ActiveView()->Screen(), library.Objects()[0].get());
    EXPECT_FALSE(Frame().CanPaste());
    EXPECT_FALSE(Enabled(CSvView::kCmdPaste));
    const size_t count = library.Objects()[0]->Root().DynamicChildren().size();
    // The command is dispatched although it is disabled, and the number of forms must stay the
    // same: the refusal holds for the command itself and not only for its menu entry.
    Dispatch(CSvView::kCmdPaste);
    EXPECT_EQ(library.Objects()[0]->Root().DynamicChildren().size(), count);

    // Other forms paste there.
    m_view->SelectForm(FirstStatic());
    Frame().CopyList().Clear();
    EXPECT_FALSE(Frame().CanPaste());
}

TEST_F(FrameEditTest, EditingCommandsAreOffInEmulation) {
    m_view->SelectForm(FirstStatic());
    // The copy fills the list so that Paste is enabled as well; otherwise the first loop would
    // fail for a reason that has nothing to do with emulation.
    Dispatch(CSvView::kCmdCopy);
    const CommandId ids[] = {CSvView::kCmdCopy,           CSvView::kCmdCut,
                             CSvView::kCmdPaste,          CSvView::kCmdDelete,
                             CSvView::kCmdSelectAll,      CSvView::kCmdSelectStatics,
                             CSvView::kCmdSelectDynamics, CSvView::kCmdFlushSelection};
    for (CommandId id : ids) EXPECT_TRUE(Enabled(id)) << id;
    // Only the state flag is set, without the frame's own switch to emulation, which shows that
    // the enabling is read from the flag.
    m_app->State().emulation = true;
    for (CommandId id : ids) EXPECT_FALSE(Enabled(id)) << id;
    // Delete and Cut are dispatched while a form is still selected, so unchanged bytes show that
    // they were refused and not merely short of work.
    const QByteArray start = Bytes();
    Dispatch(CSvView::kCmdDelete);
    Dispatch(CSvView::kCmdCut);
    EXPECT_EQ(Bytes(), start);
    m_app->State().emulation = false;
}

TEST_F(FrameEditTest, DeleteHidesTheStyleBarAndRefreshesTheTable) {
    const QByteArray start = Bytes();
    std::vector<CSvView*> refreshed;
    // The hook collects the views it is called with, so both the number of refreshes and the view
    // they were meant for can be checked.
    Frame().SetFormTableRefresh([&](CSvView* v) { refreshed.push_back(v); });
    m_view->SelectForm(FirstStatic());
    m_style.visible = true;
    QTest::keyClick(m_view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_NE(Bytes(), start);
    EXPECT_TRUE(m_view->Selection().Empty());
    EXPECT_EQ(m_style.HideCount(), 1);
    EXPECT_EQ(refreshed, std::vector<CSvView*>{m_view});
    EXPECT_TRUE(m_node->IsModified());
    Dispatch(CSvFrame::kCmdUndo);
    EXPECT_EQ(Bytes(), start);

    // Cut does the same after its copy.
    m_view->SelectForm(FirstStatic());
    Dispatch(CSvView::kCmdCut);
    EXPECT_EQ(Frame().CopyList().Items().size(), 1u);
    EXPECT_NE(Bytes(), start);
    // Delete, the undo (which flushes the selection) and the cut.
    EXPECT_EQ(m_style.HideCount(), 3);
    // The refreshes come from the same three actions as the hides: the delete, the undo and the
    // cut.
    EXPECT_EQ(refreshed.size(), 3u);
}

// The same call takes two courses: with the selection tool active it hides the bar, with a drawing
// tool active it goes back to the selection tool.
TEST_F(FrameEditTest, FlushSelectionHidesTheBarOrReturnsToTheSelectionTool) {
    m_view->SelectForm(FirstStatic());
    ASSERT_TRUE(Enabled(CSvView::kCmdFlushSelection));
    Dispatch(CSvView::kCmdFlushSelection);
    EXPECT_TRUE(m_view->Selection().Empty());
    EXPECT_EQ(m_style.HideCount(), 1);

    Dispatch(157);  // the Rectangle tool
    ASSERT_EQ(Frame().CurrentTool(), 157);
    m_view->SelectForm(FirstStatic());
    // Called directly and not through the command, this must empty the selection and also drop the
    // Rectangle tool, leaving kNoTool.
    Frame().FlushSelection();
    EXPECT_TRUE(m_view->Selection().Empty());
    EXPECT_EQ(Frame().CurrentTool(), kNoTool);
    // Taking the selection tool hides the bar as well.
    EXPECT_EQ(m_style.HideCount(), 2);

    m_app->State().emulation = true;  // nothing in emulation
    m_view->SelectForm(FirstStatic());
    Frame().FlushSelection();
    // The call returns without effect in emulation, so the form selected just before stays
    // selected.
    EXPECT_EQ(m_view->Selection().Count(), 1);
    m_app->State().emulation = false;
}

TEST_F(FrameEditTest, SelectAllCommandsTakeTheirLists) {
    CObjectCtl& root = m_screen->Root();
    // Makes sure there is at least one dynamic form, so that the comparison for the dynamics
    // cannot pass with 0 on both sides.
    AddCtl(200, {600, 500, 640, 520});
    Dispatch(CSvView::kCmdSelectStatics);
    EXPECT_EQ(size_t(m_view->Selection().Count()), root.StaticChildren().size());
    Frame().FlushSelection();
    Dispatch(CSvView::kCmdSelectDynamics);
    EXPECT_EQ(size_t(m_view->Selection().Count()), root.DynamicChildren().size());
    // The dynamics are still selected here. The total must be the plain sum of both lists, so
    // forms already selected are not counted twice.
    Dispatch(CSvView::kCmdSelectAll);
    EXPECT_EQ(size_t(m_view->Selection().Count()),
              root.StaticChildren().size() + root.DynamicChildren().size());
}

// One command serves two cases decided by the tree's selection: with a node selected it adds a
// group, with a screen selected it adds a screen to that screen's group.
TEST_F(FrameEditTest, NewScreenOrGroupAddsAGroupToANodeAndAScreenToAGroup) {
    ASSERT_TRUE(m_node->IsChannelBaseLoaded());
    const size_t groups = m_node->Groups().size();
    const size_t screens = m_node->Groups()[0].screens.size();
    Tree().SelectNode(m_node);
    ASSERT_TRUE(Enabled(treecmd::kNewScreenOrGroup));
    Dispatch(treecmd::kNewScreenOrGroup);
    EXPECT_EQ(m_node->Groups().size(), groups + 1);
    // A new entry opens its label for editing; this is ended before the tree is used again.
    Tree().EndLabelEditNow();

    Tree().SelectScreen(m_screen);
    Dispatch(treecmd::kNewScreenOrGroup);
    EXPECT_EQ(m_node->Groups()[0].screens.size(), screens + 1);
    Tree().EndLabelEditNow();

    m_app->State().emulation = true;
    EXPECT_FALSE(Enabled(treecmd::kNewScreenOrGroup));
    m_app->State().emulation = false;
    Tree().setCurrentIndex(1);  // the library tab
    EXPECT_FALSE(Enabled(treecmd::kNewScreenOrGroup));
}

TEST_F(FrameEditTest, SaveIsEnabledByChangesOfLoadedNodesOutsideEmulation) {
    // The document's own flag is cleared as well, so that in the next steps the node's flag alone
    // decides whether saving is enabled.
    m_app->Doc()->SetModified(false);
    Tree().SelectNode(m_node);
    EXPECT_FALSE(Enabled(CSvFrame::kCmdFileSave));
    m_node->SetModified(true);
    EXPECT_TRUE(Enabled(CSvFrame::kCmdFileSave));
    m_app->State().emulation = true;
    EXPECT_FALSE(Enabled(CSvFrame::kCmdFileSave));
    m_app->State().emulation = false;
    // A selected node that is not loaded holds nothing to save.
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (!e.node->IsLoaded()) {
            Tree().SelectNode(e.node.get());
            EXPECT_FALSE(Enabled(CSvFrame::kCmdFileSave));
            break;
        }
}

TEST_F(FrameEditTest, JoinWithAsksForAProjectFile) {
    EXPECT_TRUE(Enabled(32921));  // the project view joins
    std::vector<QString> joined;
    // Collects the paths passed on and reports success, so the test sees what the command hands
    // over without joining anything.
    Frame().SetJoinProjectHandler([&](const QString& path) {
        joined.push_back(path);
        return true;
    });
    ASSERT_TRUE(Enabled(32921));
    // No answer has been scripted for the dialog yet, so it counts as cancelled and the handler
    // must not be called.
    Dispatch(32921);  // cancelled
    EXPECT_TRUE(joined.empty());
    const QString other = m_dir.filePath("other.cvl");
    // The answer is registered under the dialog's class name. Returning true stands for OK, and
    // the path set here is what the handler must receive.
    m_prompts.OnDialog(QStringLiteral("CJoinProjectDlg"), [&](IModalDialog& d) {
        auto& join = dynamic_cast<CJoinProjectDlg&>(d);
        EXPECT_EQ(join.Title(), QStringLiteral("Join with"));
        EXPECT_TRUE(join.Filter().contains("*.cvl"));
        join.SetPath(other);
        return true;
    });
    // The accelerator's action takes the new enabling with the next update.
    Frame().Actions()->Update(32921);
    FocusView();
    QTest::keyClick(m_view, Qt::Key_J, Qt::ControlModifier);
    // Exactly one path is expected: the cancelled attempt left none and the shortcut ran the
    // command once.
    EXPECT_EQ(joined, std::vector<QString>{other});
    m_app->State().emulation = true;
    EXPECT_FALSE(Enabled(32921));
    m_app->State().emulation = false;
    EXPECT_TRUE(Enabled(32913));  // the resource library editor
}

TEST_F(FrameEditTest, EmulationBuildsTheCommandsMenuAndItsKeysFromTheUserMenu) {
    // The menu hook reads this vector by reference, so clearing it near the end is enough to give
    // the next run an empty menu.
    std::vector<UserMenuEntry> entries = {
        {QStringLiteral("Start pump"), UserMenuEntry::kCtrl, 0x41, 0},
        {QStringLiteral("Stop pump"), 0, 0x74, 1},
    };
    std::vector<std::pair<CNode*, int>> runs;
    // The first hook supplies a node's entries, the second runs one by its index. Keys, menu items
    // and commands all have to end in the second.
    Frame().SetUserMenuHooks([&](CNode&) { return entries; },
                             [&](CNode& n, int index) {
                                 runs.push_back({&n, index});
                             });
    Tree().SelectNode(m_node);
    QMenuBar* bar = Frame().menuBar();
    const int menus = bar->actions().size();
    // The popup is inserted at a fixed position. With exactly that many menus present it becomes
    // the last one, which the look at the back of the bar relies on.
    ASSERT_EQ(menus, CEmulationMenu::kMenuPosition);

    m_app->State().emulation = true;
    // The state flag and the frame's mode are separate: the flag is what commands are checked
    // against, and this call builds the popup and its key table.
    Frame().SetEmulationMode(true);
    ASSERT_EQ(bar->actions().size(), menus + 1);
    EXPECT_EQ(bar->actions().back()->text(), QStringLiteral("Commands"));
    QMenu* popup = Frame().EmulationMenu()->Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 2);
    EXPECT_EQ(popup->actions()[1]->text(), QStringLiteral("Stop pump"));
    // Built once per run: leaving full screen adds no second popup.
    Frame().SetupEmulationMenu(true, false);
    EXPECT_EQ(bar->actions().size(), menus + 1);

    // The entry's key wins over the frame's Ctrl+A; F5 is its own key.
    QTest::keyClick(m_view, Qt::Key_A, Qt::ControlModifier);
    // F5 has virtual key 0x74 and so runs entry 1, the same entry that the next line triggers from
    // the popup.
    QTest::keyClick(m_view, Qt::Key_F5);
    popup->actions()[1]->trigger();
    Dispatch(5002);  // beyond the entries
    // Ctrl+A gives index 0, F5 and the popup item give index 1 each. Command 5002 would be index
    // 2, but there are two entries, so it adds no run.
    EXPECT_EQ(runs, (std::vector<std::pair<CNode*, int>>{{m_node, 0}, {m_node, 1}, {m_node, 1}}));
    // Had the frame's own Ctrl+A run as well, forms would now be selected.
    EXPECT_TRUE(m_view->Selection().Empty());

    // Stopping takes the popup and the keys away, whatever node is selected.
    Tree().setCurrentIndex(1);
    m_app->State().emulation = false;
    Frame().SetEmulationMode(false);
    EXPECT_EQ(bar->actions().size(), menus);
    EXPECT_TRUE(Frame().EmulationMenu()->Accelerators().empty());
    // Emptied so that the check after the next F5 sees only what happens once emulation has
    // stopped.
    runs.clear();
    // Goes back to the tab with the nodes, so that F5 fails to run anything because its key is
    // gone and not because no node is selected.
    Tree().setCurrentIndex(0);
    QTest::keyClick(m_view, Qt::Key_F5);
    EXPECT_TRUE(runs.empty());

    // A user menu without entries gives neither.
    entries.clear();
    m_app->State().emulation = true;
    Frame().SetEmulationMode(true);
    // Emulation is on, yet the bar keeps its number of menus: without entries no empty popup is
    // added.
    EXPECT_EQ(bar->actions().size(), menus);
    EXPECT_TRUE(Frame().EmulationMenu()->Accelerators().empty());
    m_app->State().emulation = false;
    Frame().SetEmulationMode(false);
}

}  // namespace
