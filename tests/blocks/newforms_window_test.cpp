// Forms made with their tools take what their blocks hold (layers, ranges,
// state texts, commands, scale, the grid's prototype, orientation): each tool
// armed with its button and variant, its block filled through its own
// buttons and dialogs, the form drawn out (or its figure clicked) on the
// view; the new form holds what the block showed.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "../shell/linkwindow.h"
#include "blocks/actiondlgs.h"
#include "blocks/blinkcolorblock.h"
#include "blocks/colorbutton.h"
#include "blocks/dynformblocks.h"
#include "blocks/multialarmblock.h"
#include "blocks/multibarblock.h"
#include "blocks/propertygrid.h"
#include "blocks/propgridblock.h"
#include "blocks/rangesblock.h"
#include "blocks/scaleblocks.h"
#include "blocks/thresholdblock.h"
#include "editorwindow.h"
#include "forms/commandlist.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "forms/multibarctl.h"
#include "items/ctl.h"
#include "items/frameitem.h"
#include "items/textitem.h"
#include "shell/applink.h"
#include "tests/common/palettecolour.h"

namespace {

// Palette indices and channel numbers. Two of them share the value 10 but have nothing to do with
// each other; the channel numbers must match the ones written in BeforeStart.
constexpr uint16_t kBlueIndex = 12;
constexpr uint16_t kGreenIndex = 10;
constexpr uint16_t kTemp = 10;
constexpr uint16_t kLevel = 20;

// Fixture for forms made from scratch: a small channel base with fixed values, an emptied screen,
// and helpers that fill the blocks through their controls and dialogs. The screen is emptied
// because some tests count pixels, where a neighbouring form would disturb the result.
class NewFormsWindowTest : public EditorWindowTest {
protected:
    // Values that stay as they are written.
    void BeforeStart() override {
        // Names and numbers here are what the tests pick and expect: "Level" is channel 20 of
        // object 2, "Temp" channel 10 of object 1. Both start at 0, so a reading in emulation can
        // only come from a test's own write.
        WriteChannelBase(
            QStringLiteral("object 1 \"Boiler\"\n"
                           "channel 10 \"Temp\" analog value=0\n"
                           "channel 11 \"Pump\" discrete value=0\n"
                           "object 2 \"Tank\"\n"
                           "channel 20 \"Level\" analog value=0\n"));
    }
    void SetUp() override {
        EditorWindowTest::SetUp();
        // A fatal failure in the base set-up returns to this point without stopping this method,
        // and the application or the view may then not exist.
        if (HasFatalFailure()) return;
        // An empty screen, so that each form shows on its own.
        m_app->Router().Dispatch(kCmdSelectAll);
        m_app->Router().Dispatch(kCmdDeleteSelected);
        m_view->RedrawImage();
    }
    void TearDown() override {
        // The command toggles emulation, so it is sent only while emulation runs; sent otherwise
        // it would start it. The check of m_app covers a set-up that failed early. It has to
        // happen before the base class takes the application down.
        if (m_app && m_app->State().emulation) m_app->Router().Dispatch(CAppLink::kCmdEmulation);
        EditorWindowTest::TearDown();
    }
    static constexpr CommandId kCmdSelectAll = 32917;
    static constexpr CommandId kCmdDeleteSelected = 32877;

    // The combo box moved down with the keys to the entry.
    static void Pick(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        box->setFocus();
        // Home gives a known start, then Down is pressed until the text matches. The number of
        // presses is limited by the number of entries, so a missing text ends the loop and fails
        // the final check instead of looping for ever.
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != text; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), text);
    }
    // "+" of the Multilevel bar block, the layer's object, channel and
    // colour chosen in the "Layer parameters" dialog, then OK.
    void AddLayer(const QString& object, const QString& channel, uint16_t colour) {
        // Both handlers are registered before the button is clicked, since the dialogs open inside
        // that click. The colour dialog is answered directly through its record, whereas the layer
        // dialog is really run and worked with keys and mouse.
        m_prompts.OnDialog(QStringLiteral("CSelectColorDlg"), [colour](IModalDialog& d) {
            static_cast<CSelectColorDlg&>(d).Record().selected = colour;
            return true;
        });
        // The handler refers to this method's arguments by reference, so it may only fire while
        // AddLayer is running. The click on the add button further down is what fires it.
        m_prompts.OnDialog(QStringLiteral("CLayerDlg"), [&](IModalDialog& d) {
            QTimer timer;
            // Set up before ExecWidget, which does not return until the dialog is closed: the
            // steps inside run from the timer once the dialog is up, and the click on OK is what
            // ends it.
            WhenModal(timer, [&](QWidget* modal) {
                // The object comes before its channel, because a channel belongs to one object of
                // the base: "Level" exists only under "Tank".
                Pick(modal->findChild<QComboBox*>(QStringLiteral("1006")), object);
                Pick(modal->findChild<QComboBox*>(QStringLiteral("2244")), channel);
                auto* swatch = modal->findChild<QPushButton*>(QStringLiteral("1024"));
                ASSERT_NE(swatch, nullptr);
                // Opens the colour dialog from within the layer dialog; the handler registered
                // first answers it with the wanted colour.
                QTest::mouseClick(swatch, Qt::LeftButton);
                ClickButton(modal, QDialogButtonBox::Ok);
            });
            return d.ExecWidget(&Frame());
        });
        CMultiBarBlock& block = m_bar->DynFormBlocks().MultiBar();
        ASSERT_TRUE(block.HasControls());
        auto* list = Child<QTreeWidget>(&block, CMultiBarBlock::kList);
        ASSERT_NE(list, nullptr);
        const int before = list->topLevelItemCount();
        QTest::mouseClick(block.Button(CMultiBarBlock::kAdd), Qt::LeftButton);
        // One more row shows that the dialog was accepted and its layer taken. A failed step
        // inside the nested handler ends only that handler, so this is where the calling method
        // notices.
        ASSERT_EQ(list->topLevelItemCount(), before + 1);
    }
    // A range typed in the range dialog of the ranges block.
    void AddTextRange(const QString& text, const QString& low, const QString& high) {
        CRangesBlock& ranges = m_bar->DynFormBlocks().Ranges();
        ASSERT_TRUE(ranges.HasControls());
        QTest::mouseClick(Child<QWidget>(&ranges, CRangesBlock::kDirect), Qt::LeftButton);
        // Fills the dialog's state without showing it. The texts are captured by value, so the
        // handler does not depend on the arguments of this call. The limits are given as text, and
        // TakeLimits has to come after both are set.
        m_prompts.OnDialog(QStringLiteral("CRangeSetupDlg"), [=](IModalDialog& d) {
            auto& s = static_cast<CRangeSetupDlg&>(d).State();
            s.entry.text = text;
            s.minimumText = low;
            s.maximumText = high;
            s.TakeLimits();
            return true;
        });
        const int before = ranges.State().Count();
        QTest::mouseClick(ranges.Button(CRangesBlock::kAdd), Qt::LeftButton);
        // Ranges are appended, so calling this twice gives the order in which the form's text
        // ranges are checked later.
        ASSERT_EQ(ranges.State().Count(), before + 1);
    }
    void Type(CStyleBlock& block, int id, const QString& text) {
        auto* edit = Child<QLineEdit>(&block, id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // Selecting the old content first makes the typed keys replace it; otherwise the new text
        // would be mixed into the default.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Lists the types of a form's commands in their order. A form that is no control, or has no
    // command list, gives an empty result, which fails a comparison with an expected command
    // without any special case.
    static std::vector<uint16_t> CommandTypes(const CSkvItem& form) {
        std::vector<uint16_t> out;
        const auto* ctl = dynamic_cast<const CCtl*>(&form);
        const auto* list = ctl ? dynamic_cast<const CCommandList*>(ctl->Commands()) : nullptr;
        if (!list) return out;
        for (size_t i = 0; i < list->Count(); ++i) out.push_back(uint16_t(list->At(i)->Type()));
        return out;
    }
    // Writes through the server's own interface with the session of the logged-in user. The value
    // travels as the raw bits of the float and is not converted to an integer: 30.0f goes out as
    // 0x41F00000.
    void WriteChannel(uint16_t channel, float value) {
        IChannelValue* values = m_app->ChannelLink().Link().Values();
        ASSERT_NE(values, nullptr);
        ASSERT_TRUE(ServerSucceeded(values->WriteValue(m_app->State().loginSession, channel, 0,
                                                       std::bit_cast<uint32_t>(value))));
    }
    // The pixels of the form's rectangle on screen in the palette colour.
    int PixelsOf(const CSkvItem& form, uint16_t colour) {
        // Grabbed anew on each call, so that repeated calls from WaitFor see the view as it is
        // repainted.
        const QImage shown = m_view->viewport()->grab().toImage();
        const QRgb rgb = ShownPaletteColour(m_node, colour);
        // The form's rectangle is turned into view pixels and cut to the grabbed image, so no
        // pixel is read outside it; a form out of view counts 0. QRect's right and bottom lie
        // inside the rectangle, hence the loops that run up to and including them.
        const QRect r =
            m_view->Mapping().ScreenToClient(form.ItemRect().Normalized()) & shown.rect();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += shown.pixel(x, y) == rgb;
        return n;
    }
};

// Each tool whose blocks hold what the form is made of: the blocks filled,
// the form drawn out (or, for the shape forms, its figure clicked), the
// form checked.
TEST_F(NewFormsWindowTest, AFormDrawnWithItsToolHoldsWhatItsBlocksShow) {
    // One row of the table: how to arm the tool, how to fill its blocks, and what the finished
    // form must hold. A row that leaves out both flags describes a dynamic form made by dragging.
    struct Case {
        const char* name;
        CommandId tool;
        uint16_t variant;  // 0: a tool without variants
        std::function<void()> fill;
        std::function<void(const CSkvItem&)> check;
        // Set for a tool that works by clicking an existing figure; the loop then draws a
        // rectangle for it first.
        bool onFigure = false;
        // Tells which list of the screen the new form must turn up in, static or dynamic.
        bool isStatic = false;
    };
    // The functions capture by reference and run in the loop below, while the fixture and the
    // table still exist. An ASSERT in one of them leaves that function only, so the loop carries
    // on with the case.
    const Case cases[] = {
        {"Static Text", kToolStaticText, 0,
         [&] {
             QTest::mouseClick(m_bar->OrientBlock().Button(COrientBlock::kVertical),
                               Qt::LeftButton);
         },
         [&](const CSkvItem& form) {
             EXPECT_EQ(form.GetKind(), kKindStaticText);
             // The vertical style is one bit among others, so it is masked out rather than
             // compared as a whole.
             EXPECT_TRUE(form.Style() & CSkvItem::kStyleVertical);
         },
         false, true},
        {"3-D frame", kToolRectangle, kVariantFrameBevel,
         [&] {
             ASSERT_TRUE(m_bar->BevelBlock().HasControls());
             QTest::mouseClick(m_bar->BevelBlock().Button(CBevelBlock::kConcave), Qt::LeftButton);
         },
         [&](const CSkvItem& form) {
             const auto* frame = dynamic_cast<const CFrameItem*>(&form);
             ASSERT_NE(frame, nullptr);
             // The concave button has to clear the convex flag, while the wide bevel comes from
             // the chosen variant and must stay set.
             EXPECT_FALSE(frame->FrameFlags() & CFrameItem::kFlagConvex);
             EXPECT_TRUE(frame->FrameFlags() & CFrameItem::kFlagWideBevel);
         },
         false, true},
        {"Multilevel bar", kToolBarForms, kVariantMultilevelBar,
         [&] {
             // The layers are added in the opposite order to the objects in the base. Their order
             // on the form must be that of the adding: source 2 first, then source 1.
             AddLayer(QStringLiteral("Tank"), QStringLiteral("Level"), kBlueIndex);
             AddLayer(QStringLiteral("Boiler"), QStringLiteral("Temp"), kGreenIndex);
         },
         [&](const CSkvItem& form) {
             const auto* bar = dynamic_cast<const CMultiBarCtl*>(&form);
             ASSERT_NE(bar, nullptr);
             ASSERT_EQ(bar->Layers().size(), 2u);
             EXPECT_EQ(bar->Layers()[0].source, 2);
             EXPECT_EQ(bar->Layers()[0].channel, kLevel);
             EXPECT_EQ(bar->Layers()[0].colour, kBlueIndex);
             EXPECT_EQ(bar->Layers()[1].source, 1);
             EXPECT_EQ(bar->Layers()[1].channel, kTemp);
             EXPECT_EQ(bar->Layers()[1].colour, kGreenIndex);
         }},
        {"Dynamic Text", kToolDynamicText, 0,
         [&] {
             // One click turns the option on from its initial state, which the flag on the
             // finished text confirms.
             QTest::mouseClick(
                 Child<QCheckBox>(&m_bar->BlinkColorBlock(), CBlinkColorBlock::kTransparent),
                 Qt::LeftButton);
             AddActionByMenu(actionids::kComment);
         },
         [&](const CSkvItem& form) {
             const auto* text = dynamic_cast<const CCtlText*>(&form);
             ASSERT_NE(text, nullptr);
             EXPECT_TRUE(text->Flags() & CCtlText::kFlagTransparent);
             EXPECT_EQ(CommandTypes(form), std::vector<uint16_t>{kCmdComment});
         }},
        {"Bars", kToolBarForms, kVariantRectangleBar,
         [&] {
             CScaleRangeBlock& scale = m_bar->ScaleRangeBlock();
             ASSERT_TRUE(scale.HasControls());
             // Both limits differ from zero, and one is negative, so the sign has to survive the
             // way from the edit box to the form. -50 and 150 are exact as floats, which allows a
             // plain comparison.
             Type(scale, CScaleRangeBlock::kMinEdit, QStringLiteral("-50"));
             Type(scale, CScaleRangeBlock::kMaxEdit, QStringLiteral("150"));
         },
         [&](const CSkvItem& form) {
             const auto* bar = dynamic_cast<const CCtl*>(&form);
             ASSERT_NE(bar, nullptr);
             EXPECT_EQ(bar->Minimum(), -50.0f);
             EXPECT_EQ(bar->Maximum(), 150.0f);
         }},
        {"Button", kToolButton, 532, [&] { AddActionByMenu(actionids::kComment); },
         [&](const CSkvItem& form) {
             EXPECT_EQ(CommandTypes(form), std::vector<uint16_t>{kCmdComment});
         }},
        {"Range Text Alarm", kToolGraphicAlarms, 3012,
         [&] {
             AddTextRange(QStringLiteral("Cold"), QStringLiteral("0"), QStringLiteral("50"));
             // Starts where the first range ends: 0 to 50, then 50 to 100. A shared limit must be
             // accepted as it is, without merging the two.
             AddTextRange(QStringLiteral("Hot"), QStringLiteral("50"), QStringLiteral("100"));
             AddActionByMenu(actionids::kComment);
         },
         [&](const CSkvItem& form) {
             const auto* alarm = dynamic_cast<const CGraphAlarmCtl*>(&form);
             ASSERT_NE(alarm, nullptr);
             ASSERT_EQ(alarm->TextRanges().size(), 2u);
             EXPECT_EQ(alarm->TextRanges()[0].text, QStringLiteral("Cold"));
             EXPECT_EQ(alarm->TextRanges()[1].text, QStringLiteral("Hot"));
             EXPECT_EQ(alarm->TextRanges()[1].maximum, 100.0f);
             EXPECT_EQ(CommandTypes(form), std::vector<uint16_t>{kCmdComment});
         }},
        {"Threshold Text Alarm", kToolGraphicAlarms, 3009,
         [&] {
             CThresholdBlock& block = m_bar->DynFormBlocks().Threshold();
             ASSERT_TRUE(block.HasControls());
             // 7.5 is exact as a float and has a fraction, so a threshold cut to a whole number
             // would be noticed.
             Type(block, CThresholdBlock::kThreshold, QStringLiteral("7.5"));
             Type(block, CThresholdBlock::kTextEdit, QStringLiteral("cold"));
             AddActionByMenu(actionids::kComment);
         },
         [&](const CSkvItem& form) {
             const auto* alarm = dynamic_cast<const CGraphAlarmCtl*>(&form);
             ASSERT_NE(alarm, nullptr);
             EXPECT_EQ(alarm->Threshold(), 7.5f);
             ASSERT_FALSE(alarm->TextRanges().empty());
             EXPECT_EQ(alarm->TextRanges()[0].text, QStringLiteral("cold"));
             EXPECT_EQ(CommandTypes(form), std::vector<uint16_t>{kCmdComment});
         }},
        {"Slider", kToolDevices, kVariantSlider,
         [&] {
             // The grid edits the bar's form for new Devices forms.
             CPropsBlock& grid = m_bar->PropsBlock();
             // The editors of the grid appear some time after the tool is armed, so the test waits
             // for the one it needs instead of asking once.
             ASSERT_TRUE(WaitFor([&] { return grid.Grid() && grid.Grid()->Editor(100); }));
             auto* vertical = qobject_cast<QCheckBox*>(grid.Grid()->Editor(100));
             ASSERT_NE(vertical, nullptr);
             // The starting state matters because the space key only toggles: from checked, one
             // press gives the horizontal slider that the check expects.
             ASSERT_TRUE(vertical->isChecked());
             vertical->setFocus();
             QTest::keyClick(vertical, Qt::Key_Space);
             ASSERT_FALSE(vertical->isChecked());
         },
         [&](const CSkvItem& form) {
             const auto* device = dynamic_cast<const CDeviceCtl*>(&form);
             ASSERT_NE(device, nullptr);
             EXPECT_FALSE(device->IsVertical());
         }},
        {"Multicolor Alarms", kToolColorAlarms, 707,
         [&] {
             CMultiAlarmBlock& block = m_bar->DynFormBlocks().MultiAlarm();
             ASSERT_TRUE(block.HasControls());
             m_prompts.OnDialog(QStringLiteral("CSetRangeDlg"), [](IModalDialog& d) {
                 auto& s = static_cast<CSetRangeDlg&>(d).State();
                 // Accept takes the limits as text along with the colour, and its result is also
                 // the dialog's: refused input would count as a cancel and leave the alarm without
                 // a range.
                 return s.Accept(QStringLiteral("0"), QStringLiteral("40"), kBlueIndex, false);
             });
             QTest::mouseClick(block.Button(CMultiAlarmBlock::kAdd), Qt::LeftButton);
         },
         [&](const CSkvItem& form) {
             const auto* alarm = dynamic_cast<const CMultiAlarmCtl*>(&form);
             ASSERT_NE(alarm, nullptr);
             ASSERT_EQ(alarm->Ranges().size(), 1u);
             EXPECT_EQ(alarm->Ranges()[0].maximum, 40.0f);
             EXPECT_EQ(alarm->Ranges()[0].color, kBlueIndex);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on an empty screen, so a form or figure left by the case before cannot
        // lie under the next drag or click.
        m_app->Router().Dispatch(kCmdSelectAll);
        m_app->Router().Dispatch(kCmdDeleteSelected);
        if (c.onFigure) {
            // The figure the shape tool turns into its form.
            ChooseVariant(kToolRectangle, kVariantRectangle);
            Drag(QPoint(100, 100), QPoint(260, 180));
            // The rectangle is deselected so that the blocks go back to serving new forms before
            // the next tool is armed.
            m_view->SelectForm(nullptr);
        }
        if (c.variant)
            ChooseVariant(c.tool, c.variant);
        else
            ClickTool(c.tool);
        // Checked before the blocks are filled, since they show the settings of the armed tool;
        // with another tool the failures would turn up much later.
        ASSERT_EQ(Frame().CurrentTool(), int(c.tool));
        c.fill();
        // A reference to the screen's own list, not a copy: it grows when the form is made, while
        // the size taken next stays as the number from before.
        const auto& list =
            c.isStatic ? m_screen->Root().StaticChildren() : m_screen->Root().DynamicChildren();
        const size_t before = list.size();
        // The rectangle spans x 100 to 260 and y 100 to 180, so this point lies on its left edge,
        // halfway down.
        if (c.onFigure)
            Click(QPoint(100, 140));  // on the figure's edge
        else
            Drag(QPoint(100, 100), QPoint(160, 300));
        // Exactly one new form, and it stands last in its list, which is why the check is given
        // the last entry.
        ASSERT_EQ(list.size(), before + 1);
        c.check(*list.back());
    }
}

// The bar drawn with its layers stacks them in emulation.
TEST_F(NewFormsWindowTest, AMultilevelBarDrawnWithItsToolDrawsItsLayersInEmulation) {
    ChooseVariant(kToolBarForms, kVariantMultilevelBar);
    AddLayer(QStringLiteral("Tank"), QStringLiteral("Level"), kBlueIndex);
    AddLayer(QStringLiteral("Boiler"), QStringLiteral("Temp"), kGreenIndex);
    Drag(QPoint(100, 100), QPoint(160, 300));
    ASSERT_FALSE(m_screen->Root().DynamicChildren().empty());
    const CSkvItem& bar = *LastDynamic();
    ASSERT_EQ(bar.GetKind(), CMultiBarCtl::kKind);
    // Back to the selection tool with nothing selected, so that no marks of an armed tool or a
    // selection cover the pixels counted below.
    m_app->Router().Dispatch(kToolSelectItem);
    m_view->ClearSelection(false);

    linkwindow::StartEmulation(*m_app);
    // The values are chosen so that stacking shows in the areas. One above the other, the layers
    // cover about 30 and 20 percent of the bar; if both started at the bottom, the second would
    // hide part of the first and leave it only about 10 percent.
    WriteChannel(kLevel, 30.0f);
    WriteChannel(kTemp, 20.0f);
    // A fifth of the bar in the temperature's colour over a third in the
    // level's.
    const int area = bar.ItemRect().Normalized().Width() * bar.ItemRect().Normalized().Height();
    // A quarter is asked for where about 30 percent is expected, and a sixth, about 17 percent,
    // where 20 is expected. That leaves room for edges and rounding, yet a first layer partly
    // hidden by the second would stay well below its limit.
    EXPECT_TRUE(WaitFor([&] { return PixelsOf(bar, kBlueIndex) > area / 4; }))
        << PixelsOf(bar, kBlueIndex) << " of " << area;
    EXPECT_GT(PixelsOf(bar, kGreenIndex), area / 6);
}

// The bar drawn with its layers is bound through them alone: saved, unloaded
// and loaded again it keeps them, and the load finds no binding of its own
// to a channel the base lacks.
TEST_F(NewFormsWindowTest, AMultilevelBarDrawnWithItsToolLoadsAgainWithoutMissingChannels) {
    // Only one layer is added, and nothing binds the bar itself to a channel. A binding of its
    // own, written by the save, would come up as a message during the load.
    ChooseVariant(kToolBarForms, kVariantMultilevelBar);
    AddLayer(QStringLiteral("Tank"), QStringLiteral("Level"), kBlueIndex);
    Drag(QPoint(100, 100), QPoint(160, 300));
    ASSERT_FALSE(m_screen->Root().DynamicChildren().empty());
    ASSERT_EQ(LastDynamic()->GetKind(), CMultiBarCtl::kKind);
    m_app->Router().Dispatch(kToolSelectItem);
    SaveNode(m_node);
    // A fatal failure in a helper does not stop the caller, and unloading a node that was not
    // saved would make the rest meaningless.
    if (HasFatalFailure()) return;
    // The unload command works on the node selected in the tree, so the selection comes first.
    ASSERT_TRUE(Tree().SelectNode(m_node));
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdUnload));
    // Taken after the save and the unload, so only messages shown by the load are counted. Each
    // one is reported with its text, which tells more than a wrong number would.
    const size_t shown = m_prompts.ShownMessages().size();
    LoadNode(m_node);
    if (HasFatalFailure()) return;
    for (size_t i = shown; i < m_prompts.ShownMessages().size(); ++i)
        ADD_FAILURE() << m_prompts.ShownMessages()[i].text.toStdString();
    // The earlier pointer belonged to the unloaded content; the screen has to be fetched again
    // from the loaded node before anything is read from it.
    m_screen = m_node->Groups()[0].screens[0].get();
    ASSERT_FALSE(m_screen->Root().DynamicChildren().empty());
    const auto* bar = dynamic_cast<const CMultiBarCtl*>(LastDynamic());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->Layers().size(), 1u);
    EXPECT_EQ(bar->Layers()[0].channel, kLevel);
}

// A Dynamic Text drawn before any other was ever selected takes the format
// its block shows, and shows its value in emulation.
TEST_F(NewFormsWindowTest, ADynamicTextDrawnWithItsToolShowsItsValueInTheFormatItsBlockShows) {
    // No text has been selected before this click, so the format in the block is the one it starts
    // with and not one taken over from another form.
    ClickTool(kToolDynamicText);
    auto* format = Child<QComboBox>(&m_bar->BlinkColorBlock(), CBlinkColorBlock::kFormatCombo);
    ASSERT_NE(format, nullptr);
    // Without this check an empty box and an empty descriptor would agree, and the comparison
    // below would pass with no format at all.
    ASSERT_FALSE(format->currentText().isEmpty());
    Drag(QPoint(100, 100), QPoint(260, 140));
    ASSERT_FALSE(m_screen->Root().DynamicChildren().empty());
    const auto* text = dynamic_cast<const CCtlText*>(LastDynamic());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QString::fromLatin1(text->Descriptor()), format->currentText());
    m_app->Router().Dispatch(kToolSelectItem);
    m_view->ClearSelection(false);

    linkwindow::StartEmulation(*m_app);
    WriteChannel(kTemp, 88.0f);
    // Ink on the form's background, inside its edges: the value's glyphs.
    const QRect inside =
        m_view->Mapping().ScreenToClient(text->ItemRect().Normalized()).adjusted(2, 2, -2, -2);
    // The form's own background entry from the palette, as the view shows it, is what ink is told
    // apart from.
    const QRgb background = ShownPaletteColour(m_node, text->GetColorIndex(false));
    // Counts the pixels inside the edges that differ from the background, on a fresh grab each
    // time, so that the wait below can follow the repaint after the write.
    const auto ink = [&] {
        const QImage shown = m_view->viewport()->grab().toImage();
        int n = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                n += shown.pixel(x, y) != background;
        return n;
    };
    // The limit of ten pixels keeps a few stray ones from passing as drawn text.
    EXPECT_TRUE(WaitFor([&] { return ink() > 10; })) << "no text drawn";
}

}  // namespace
