// The style bar's Apply pressed on forms the user did not change, in the
// running editor with the example project: every form of every screen is
// clicked and applied, the free forms' block is closed with OK, and the node
// is saved through its Save command. The graphic base must come out as it
// went in, but for what applying is meant to bring into line; Ctrl+Z after
// such an Apply leaves the form exactly as it was.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <set>

#include "blocks/bindingblock.h"
#include "blocks/colorbutton.h"
#include "blocks/dynformblocks.h"
#include "blocks/freeformsblock.h"
#include "blocks/lineblocks.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/objselblock.h"
#include "blocks/propgridblock.h"
#include "blocks/screenrefblock.h"
#include "blocks/stylechoices.h"
#include "editorwindow.h"
#include "forms/coloralarmctl.h"
#include "forms/commandlist.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "forms/multibarctl.h"
#include "forms/runlinectl.h"
#include "forms/sendvaluecommand.h"
#include "forms/trends/trendctl.h"
#include "forms/trends/trendcurve.h"
#include "items/bitmapitem.h"
#include "items/frameitem.h"
#include "items/itempainter.h"
#include "items/textitem.h"
#include "platform/io/binarywriter.h"
#include "project/screen.h"
#include "project/treerules.h"
#include "project/undolist.h"
#include "shell/ctltable.h"
#include "shell/popupgrid.h"

namespace {

// A form's record as the graphic base holds it.
QByteArray RecordOf(const CSkvItem& form) {
    BinaryWriter w;
    w.Format().encoding = FileEncoding::Utf16;
    form.Save(w, form.GetKind());
    return w.Take();
}

class ApplyUnchangedTest : public EditorWindowTest {
protected:
    QString BaseFile(const CNode& node) {
        return m_dir.filePath(plantexample::kProjectFolder + u'/' + node.GraphicBaseFile());
    }
    void Open(CScreen* screen) {
        ASSERT_TRUE(Tree().SelectScreen(screen));
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        ASSERT_EQ(m_view->Screen(), screen);
        m_screen = screen;
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    // A screen point where a click picks the form (another form's child
    // window over the point takes the click); nullopt when other forms
    // cover it everywhere.
    std::optional<CPoint> PointOf(CSkvItem* form) {
        CObjectCtl& root = m_screen->Root();
        // The view's hit test, for the view's window.
        if (CItemPainter* painter = root.Context().Painter()) painter->SetViewWindow(m_view->Id());
        // A windowed Object's own rectangle is that of its window.
        const CRect box = form->ItemRect().Normalized();
        for (int y = box.top - 1; y <= box.bottom + 1; ++y)
            for (int x = box.left - 1; x <= box.right + 1; ++x)
                if (root.HitTest(x, y, false, nullptr) == form) {
                    CSkvItem* window = m_view->WindowFormAt(CPoint(x, y));
                    if (!window || window == form) return CPoint(x, y);
                }
        return std::nullopt;
    }
    // Scrolls the point into the viewport and clicks it.
    void ClickScreenPoint(CPoint p) {
        QScrollBar* h = m_view->horizontalScrollBar();
        QScrollBar* v = m_view->verticalScrollBar();
        const QRect area = m_view->viewport()->rect().adjusted(4, 4, -4, -4);
        if (!area.contains(At(p.x, p.y))) {
            h->setValue(h->value() + At(p.x, p.y).x() - area.center().x());
            v->setValue(v->value() + At(p.x, p.y).y() - area.center().y());
        }
        Click(At(p.x, p.y));
    }
    void Deselect() {
        m_view->setFocus();
        QTest::keyClick(m_view, Qt::Key_Escape);
    }
    // A double click on the form's row of the "Screen contents" pane, as
    // the user selects a form that others cover.
    void SelectFromContents(CSkvItem* form) {
        CCtlTable* table = Frame().FormTable();
        ASSERT_NE(table, nullptr);
        if (auto* splitter = qobject_cast<QSplitter*>(table->parentWidget()))
            splitter->setSizes({200, 600});
        QTableView& list = *table->List();
        CFormRowModel& model = table->Model();
        for (int tab = 0; tab < table->Tabs()->count(); ++tab) {
            QTest::mouseClick(table->Tabs(), Qt::LeftButton, {},
                              table->Tabs()->tabRect(tab).center());
            for (int row = 0; row < model.RowCount(); ++row) {
                if (model.FormAt(row) != form) continue;
                list.scrollTo(model.index(row, 0));
                const QPoint at =
                    list.visualRect(model.index(row, CFormRowModel::kColItem)).center();
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
                return;
            }
        }
        FAIL() << "no row of " << Where(*form);
    }
    void SelectByClick(CSkvItem* form) {
        Deselect();
        if (const std::optional<CPoint> p = PointOf(form))
            ClickScreenPoint(*p);
        else
            SelectFromContents(form);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitFor([&] {
            return m_view->Selection().Items().size() == 1 &&
                   m_view->Selection().Items().front() == form;
        })) << Where(*form);
    }
    // The Apply button the bar shows for the form: its own, or the
    // property grid's; null for the forms that show their own pages.
    QPushButton* ApplyButton() {
        if (m_bar->ApplyButton()) return m_bar->ApplyButton();
        return m_bar->PropsBlock().HasControls() ? m_bar->PropsBlock().ApplyButton() : nullptr;
    }
    void CtrlZ() {
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        m_view->setFocus();
        QTest::keyClick(m_view, Qt::Key_Escape);
        // The frame takes one undo at a time, and none while the bar shows.
        QAction* undo = Frame().Actions()->Action(CSvFrame::kCmdUndo);
        ASSERT_TRUE(WaitFor([&] {
            Frame().Actions()->Update(CSvFrame::kCmdUndo);
            return undo->isEnabled();
        }));
        QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    }
    // The forms a user clicks: the screen root's, free forms aside.
    std::vector<CSkvItem*> Forms() {
        std::vector<CSkvItem*> out;
        for (const auto& f : m_screen->Root().StaticChildren()) out.push_back(f.get());
        for (const auto& f : m_screen->Root().DynamicChildren())
            if (f->GetKind() < kKindFreeFirst || f->GetKind() > kKindFreeLast)
                out.push_back(f.get());
        return out;
    }
    std::string Where(const CSkvItem& form) {
        return QStringLiteral("%1 / %2: kind %3, id %4")
            .arg(m_node->Name(), m_screen->Name())
            .arg(form.GetKind())
            .arg(form.Id())
            .toStdString();
    }

    // The record that an Apply without changes leaves, with the blocks of
    // the form shown: the form's own but for what the system brings into
    // line whenever it applies.
    QByteArray Expected(const CSkvItem& form) {
        std::unique_ptr<CSkvItem> copy = form.Clone();
        // A copy of an Object is a new form of its screen, with an id of its own.
        if (auto* ctl = dynamic_cast<CCtl*>(copy.get()))
            ctl->SetItemId(dynamic_cast<const CCtl&>(form).ItemId());
        const QByteArray unchanged = RecordOf(*copy);
        // The line block has no cell for width 0: it shows, and applies,
        // the thinnest width, 1, which draws the same.
        if ((m_bar->ShownBlocks() & IStyleSource::kLineBlock) && copy->LineWidth() == 0)
            copy->SetLineWidth(1);
        // A Bitmap Image always takes the size of its picture.
        if (auto* bitmap = dynamic_cast<CBitmapItem*>(copy.get())) bitmap->SizeToBitmap();
        // A Color Alarm's own colours are those of its states, the ones of
        // the current state where it colours its outline.
        if (auto* alarm = dynamic_cast<CColorAlarmCtl*>(copy.get()); alarm && alarm->Shape()) {
            alarm->SetColorIndex(true, alarm->StateColor(0), false);
            alarm->SetColorIndex(false, alarm->StateColor(1), false);
            alarm->UpdateShapeColors();
        }
        // A bound form takes the value kind (integer or not) of its channel
        // from the channel base.
        if (auto* ctl = dynamic_cast<CCtl*>(copy.get()); ctl && m_bar->BindBlock().HasControls()) {
            const CBindState& bind = m_bar->BindBlock().State();
            if (bind.CurrentObject() && bind.CurrentObject()->number == ctl->SourceId())
                for (const ObjChannelRec& c : bind.Channels())
                    if (c.channel == ctl->Channel()) ctl->SetValueFlags(c.flags);
        }
        // (A copy of a windowed Object has no window whose size it records.)
        return RecordOf(*copy) == unchanged ? RecordOf(form) : RecordOf(*copy);
    }

    // The form selected with the mouse and applied with its blocks as they
    // came up (undo: and taken back with Ctrl+Z); what it then holds is
    // checked against what it held.
    void ApplyUnchanged(CSkvItem* form, bool undo = false, bool dialogs = false) {
        const QByteArray before = RecordOf(*form);
        const size_t messages = m_prompts.ShownMessages().size();
        SelectByClick(form);
        if (HasFatalFailure()) return;
        QPushButton* apply = ApplyButton();
        if (!apply) {
            // A hosted control shows its own pages instead.
            EXPECT_EQ(form->GetKind(), 240) << Where(*form);
            EXPECT_EQ(RecordOf(*form), before) << Where(*form);
            return;
        }
        const QByteArray expected = undo ? before : Expected(*form);
        if (dialogs) OpenTheBlocksDialogs();
        CScreen* screen = m_screen;
        const int done = screen->UndoList().DoneCount();
        QTest::mouseClick(apply, Qt::LeftButton);
        // The bar's Apply records a step; the grid's only for what it
        // changes. (Each step is undone before the next Apply, so the
        // history's depth does not hide a step.)
        if (undo && apply == m_bar->ApplyButton()) {
            EXPECT_EQ(screen->UndoList().DoneCount(), done + 1) << Where(*form);
        }
        if (undo && screen->UndoList().DoneCount() > done) {
            CtrlZ();
            // The undo runs once the frame's guard lets it.
            WaitFor([&] { return RecordOf(*form) == before; });
        }
        EXPECT_EQ(Difference(RecordOf(*form), expected), "") << Where(*form);
        // Nothing asked, nothing refused.
        EXPECT_EQ(m_prompts.ShownMessages().size(), messages) << Where(*form);
    }

    // Every dialog the blocks open shows for real and is closed with OK
    // as it came up; the names of those shown are counted.
    void OkEveryDialog() {
        for (const char* name :
             {"CSendChanDlg", "CScreenJumpDlg", "CRunProgDlg", "CUserMsgDlg", "CAckDlg",
              "CAccessRightsDlg", "CSelectColorDlg", "CFontDialog", "CSetRangeDlg", "CLayerDlg",
              "CRangeSetupDlg", "CRangeFrameDlg", "CFramePickDlg", "CSelScreensDlg",
              "CTrendCurveDlg", "CLinksDlg", "CScreenSettingsDlg"})
            m_prompts.OnDialog(QString::fromLatin1(name), [this, name](IModalDialog& d) {
                ++m_okayed[name];
                QTimer::singleShot(0, [] {
                    QWidget* modal = QApplication::activeModalWidget();
                    if (!modal) return;
                    if (auto* box = modal->findChild<QDialogButtonBox*>();
                        box && box->button(QDialogButtonBox::Ok))
                        box->button(QDialogButtonBox::Ok)->click();
                    else if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1")))
                        ok->click();
                });
                return d.ExecWidget(m_view);
            });
    }
    // The shown blocks' buttons that open a dialog on what the block holds,
    // each pressed (for every row of a list), as the bar shows them.
    void OpenTheBlocksDialogs() {
        for (CStyleBlock* block : m_bar->PlacedBlocks()) {
            const auto press = [&](const QString& id) {
                for (QPushButton* b : block->findChildren<QPushButton*>(id))
                    if (b->isVisible() && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
            };
            // A list's rows, each edited.
            for (QListWidget* list : block->findChildren<QListWidget*>())
                for (int row = 0; row < list->count(); ++row) {
                    list->setCurrentRow(row);
                    press(QStringLiteral("1038"));  // "..." / "Edit"
                    press(QStringLiteral("2057"));  // the curves' "Edit"
                }
            for (QTreeWidget* list : block->findChildren<QTreeWidget*>())
                for (int row = 0; row < list->topLevelItemCount(); ++row) {
                    list->setCurrentItem(list->topLevelItem(row));
                    press(QStringLiteral("1038"));
                }
            press(QStringLiteral("2052"));  // "Access Rights.."
            press(QStringLiteral("2268"));  // "Change" (the frame picker)
            press(QStringLiteral("2103"));  // "Links"
            if (block == &m_bar->DynFormBlocks().ScreenRef()) press(QStringLiteral("1037"));
            if (block == &m_bar->PenBlock()) press(QStringLiteral("404"));  // the font
            if (block == &m_bar->MediaObjectBlocks().ObjectBlock())
                press(QStringLiteral("2148"));  // "Background"
            for (CStyleColorButton* colour : block->findChildren<CStyleColorButton*>())
                if (colour->isVisible() && colour->isEnabled())
                    QTest::mouseClick(colour, Qt::LeftButton);
        }
        Frame().activateWindow();
        (void)QTest::qWaitForWindowActive(&Frame());
    }
    std::map<std::string, int> m_okayed;

    // Every form of the node's screens selected with the mouse and applied
    // unchanged; undo: each Apply taken back with Ctrl+Z. The records
    // changed on the way, as (before, after).
    std::vector<std::pair<QByteArray, QByteArray>> ApplyEverywhere(CNode* node, bool undo,
                                                                   bool dialogs = false) {
        std::vector<std::pair<QByteArray, QByteArray>> changed;
        for (CScreen* screen : node->AllScreens()) {
            Open(screen);
            if (HasFatalFailure()) return changed;
            for (CSkvItem* form : Forms()) {
                const QByteArray before = RecordOf(*form);
                ApplyUnchanged(form, undo, dialogs);
                if (HasFatalFailure()) return changed;
                if (before != RecordOf(*form)) changed.emplace_back(before, RecordOf(*form));
            }
            Deselect();
        }
        return changed;
    }
    // The free forms' block of each variant closed with OK as it came up.
    void OkTheFreeForms(CScreen* screen) {
        Open(screen);
        CFreeFormsBlock& block = m_bar->DynFormBlocks().FreeForms();
        for (uint16_t variant : {kVariantOpenClose, uint16_t(kVariantOpenClose + 1)}) {
            Frame().Actions()->UpdateAll();
            ChooseVariant(kToolFreeForms, variant);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(WaitFor([&] { return block.HasControls(); }));
            auto* ok = block.findChild<QPushButton*>(QString::number(CFreeFormsBlock::kOk));
            ASSERT_NE(ok, nullptr);
            ASSERT_TRUE(WaitFor([&] { return ok->isEnabled(); }));
            QTest::mouseClick(ok, Qt::LeftButton);
            // Back to selecting.
            ASSERT_TRUE(WaitFor([&] { return !block.HasControls(); }));
        }
    }
};

TEST_F(ApplyUnchangedTest, ApplyOnEveryFormOfTheExampleLeavesTheGraphicBasesAsTheyWere) {
    for (const QString& name : {QStringLiteral("Boiler"), QStringLiteral("Tanks")}) {
        CNode* node = Node(name);
        ASSERT_NE(node, nullptr);
        LoadNode(node);
        m_node = node;
        // What saving writes of itself is the file before: a windowed Object
        // records the size its window has, so every screen is open.
        for (CScreen* screen : node->AllScreens()) Open(screen);
        SaveNode(node);
        QByteArray expected = Read(BaseFile(*node));
        ASSERT_FALSE(expected.isEmpty());
        const auto changed = ApplyEverywhere(node, false);
        if (HasFatalFailure()) return;
        if (name == QStringLiteral("Tanks")) {
            for (CScreen* screen : node->AllScreens())
                if (screen->Name() == QStringLiteral("Gauges")) OkTheFreeForms(screen);
            if (HasFatalFailure()) return;
        }
        SaveNode(node);
        // The records brought into line; alike forms of several screens
        // are brought into line alike.
        std::set<QByteArray> done;
        for (const auto& [before, after] : changed) {
            if (!done.insert(before).second) continue;
            ASSERT_TRUE(expected.contains(before))
                << name.toStdString() << ": " << before.toHex(' ').toStdString();
            expected.replace(before, after);
        }
        EXPECT_EQ(Difference(Read(BaseFile(*node)), expected), "") << name.toStdString();
    }
}

TEST_F(ApplyUnchangedTest, CtrlZAfterApplyOnEveryFormOfTheExampleGivesBackTheGraphicBases) {
    for (const QString& name : {QStringLiteral("Boiler"), QStringLiteral("Tanks")}) {
        CNode* node = Node(name);
        ASSERT_NE(node, nullptr);
        LoadNode(node);
        m_node = node;
        for (CScreen* screen : node->AllScreens()) Open(screen);
        SaveNode(node);
        const QByteArray before = Read(BaseFile(*node));
        const auto changed = ApplyEverywhere(node, true);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(changed.empty());
        SaveNode(node);
        EXPECT_TRUE(Read(BaseFile(*node)) == before) << name.toStdString();
    }
}

// The same with every dialog of the shown blocks opened on what the block
// holds and closed with OK: value and jump commands, access rights, colours,
// ranges, the frame picker, the screen list, trend curves, Object links.
TEST_F(ApplyUnchangedTest, DialogsOfTheBlocksClosedWithOkChangeNothing) {
    OkEveryDialog();
    for (const QString& name : {QStringLiteral("Boiler"), QStringLiteral("Tanks")}) {
        CNode* node = Node(name);
        ASSERT_NE(node, nullptr);
        LoadNode(node);
        m_node = node;
        (void)ApplyEverywhere(node, false, true);
        if (HasFatalFailure()) return;
    }
    for (const char* dialog :
         {"CScreenJumpDlg", "CAccessRightsDlg", "CSelectColorDlg", "CSetRangeDlg", "CRangeSetupDlg",
          "CSelScreensDlg", "CTrendCurveDlg"})
        EXPECT_GT(m_okayed[dialog], 0) << dialog;
}

// A kind the example does not hold: a Multilevel bar of two layers on
// their channels, applied unchanged, with its layer dialog closed with OK.
TEST_F(ApplyUnchangedTest, AMultilevelBarAppliedUnchangedKeepsItsLayers) {
    OkEveryDialog();
    auto made = std::make_unique<CMultiBarCtl>(&m_screen->Root().Context());
    made->SetItemRect(CRect(600, 300, 640, 200));
    made->SetRange(-12.5f, 1234.5678f);
    made->SetColorIndex(false, 14, false);
    for (const auto& [channel, colour] : {std::pair<uint16_t, uint16_t>{20, 12}, {10, 13}}) {
        CMultiBarLayer layer;
        layer.colour = colour;
        layer.fillStyle = 3;
        layer.source = channel == 20 ? 2 : 1;
        layer.channel = channel;
        made->Layers().push_back(layer);
    }
    auto* bar =
        static_cast<CMultiBarCtl*>(m_screen->Root().AddChild(std::move(made), false, m_screen));
    bar->SetItemId(99);
    bar->SetOwnerWnd(m_view->Id());
    m_view->RedrawImage();
    const QByteArray before = RecordOf(*bar);
    ApplyUnchanged(bar, false, true);
    EXPECT_EQ(m_okayed["CLayerDlg"], 2);
    EXPECT_EQ(Difference(RecordOf(*bar), before), "");
}

// A Color Alarm that colours only the filling of its outline leaves the
// outline's line in the shape's own colour when it is applied unchanged.
TEST_F(ApplyUnchangedTest, AColorAlarmKeepsTheOutlineColourItDoesNotAnimate) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_NE(tanks, nullptr);
    LoadNode(tanks);
    m_node = tanks;
    for (CScreen* screen : tanks->AllScreens())
        if (screen->Name() == QStringLiteral("Alarms")) Open(screen);
    ASSERT_EQ(m_screen->Name(), QStringLiteral("Alarms"));
    int checked = 0;
    for (CSkvItem* f : Forms()) {
        auto* alarm = dynamic_cast<CColorAlarmCtl*>(f);
        if (!alarm || !alarm->Shape() || alarm->Options() != CColorAlarmCtl::kColorFilling)
            continue;
        const uint16_t line = alarm->Shape()->GetColorIndex(true);
        ASSERT_EQ(line, alarm->KeptShapeColor(true));
        ApplyUnchanged(alarm);
        if (HasFatalFailure()) return;
        EXPECT_EQ(alarm->Shape()->GetColorIndex(true), line);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Stored values the block's widgets cannot show as they are (a width no
// cell or spin box offers, a number that "%g" would round) survive an
// Apply that changes nothing.
TEST_F(ApplyUnchangedTest, ValuesBeyondWhatTheBlocksShowSurviveAnUnchangedApply) {
    const auto find = [this](ItemKind kind) -> CSkvItem* {
        for (CSkvItem* f : Forms())
            if (f->GetKind() == kind) return f;
        return nullptr;
    };
    // A line wider than the widest cell, a frame wider than its spin box.
    auto* line = find(130);
    auto* frame = dynamic_cast<CFrameItem*>(find(133));
    ASSERT_TRUE(line && frame);
    line->SetLineWidth(20);
    frame->SetLineWidth(150);
    for (CSkvItem* form : {line, static_cast<CSkvItem*>(frame)}) {
        ApplyUnchanged(form);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(line->LineWidth(), 20);
    EXPECT_EQ(frame->LineWidth(), 150);
    // A width the line block shows is still taken from the form.
    line->SetLineWidth(2);
    ApplyUnchanged(line);
    EXPECT_EQ(line->LineWidth(), 2);

    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_NE(tanks, nullptr);
    LoadNode(tanks);
    m_node = tanks;
    CScreen* alarms = nullptr;
    CScreen* levels = nullptr;
    for (CScreen* screen : tanks->AllScreens()) {
        if (screen->Name() == QStringLiteral("Alarms")) alarms = screen;
        if (screen->Name() == QStringLiteral("Levels")) levels = screen;
    }
    ASSERT_TRUE(alarms && levels);
    Open(alarms);
    if (HasFatalFailure()) return;
    // Numbers with more digits than "%g" shows, a running line longer and
    // a ratio larger than the spin boxes go.
    auto* trigger = dynamic_cast<CColorAlarmCtl*>(find(206));
    auto* run = dynamic_cast<CRunLineCtl*>(find(211));
    CGraphAlarmCtl* twoStates = nullptr;
    for (CSkvItem* f : Forms())
        if (auto* g = dynamic_cast<CGraphAlarmCtl*>(f);
            g && (g->Mode() & CGraphAlarmCtl::kModeTwoStates))
            twoStates = g;
    ASSERT_TRUE(trigger && run && twoStates);
    ASSERT_EQ(trigger->AlarmKind(), CColorAlarmCtl::kTrigger);
    trigger->SetThreshold(1234.5678f);
    twoStates->SetThreshold(0.1234567f);
    run->SetPattern(40000, 65535);
    for (CSkvItem* form : {static_cast<CSkvItem*>(trigger), static_cast<CSkvItem*>(twoStates),
                           static_cast<CSkvItem*>(run)}) {
        ApplyUnchanged(form);
        if (HasFatalFailure()) return;
    }
    // Range limits with as many digits, through their dialogs closed with OK.
    OkEveryDialog();
    CGraphAlarmCtl* words = nullptr;
    CMultiAlarmCtl* multi = nullptr;
    for (CSkvItem* f : Forms()) {
        if (auto* g = dynamic_cast<CGraphAlarmCtl*>(f);
            g && !(g->Mode() & CGraphAlarmCtl::kModeTwoStates))
            words = g;
        if (auto* m = dynamic_cast<CMultiAlarmCtl*>(f)) multi = m;
    }
    ASSERT_TRUE(words && multi);
    std::vector<CTextRange> texts = words->TextRanges();
    ASSERT_FALSE(texts.empty());
    texts[0].maximum = 0.1234567f;
    words->SetTextStates(texts, words->Fonts());
    std::vector<ColorRange> ranges = multi->Ranges();
    ASSERT_FALSE(ranges.empty());
    ranges[0].maximum = 1234.5678f;
    multi->SetRanges(ranges);
    for (CSkvItem* form : {static_cast<CSkvItem*>(words), static_cast<CSkvItem*>(multi)}) {
        ApplyUnchanged(form, false, true);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(m_okayed["CRangeSetupDlg"], 0);
    EXPECT_GT(m_okayed["CSetRangeDlg"], 0);
    EXPECT_EQ(words->TextRanges()[0].maximum, 0.1234567f);
    EXPECT_EQ(multi->Ranges()[0].maximum, 1234.5678f);
    EXPECT_EQ(trigger->Threshold(), 1234.5678f);
    // A title in a semi-bold font of a cell height (positive), through the
    // font dialog closed with OK.
    auto* title = dynamic_cast<CText*>(find(132));
    ASSERT_NE(title, nullptr);
    LOGFONT font = *title->GetFontRecord();
    font.lfWeight = 600;
    font.lfHeight = 18;
    title->SetFont(font);
    ApplyUnchanged(title, false, true);
    EXPECT_GT(m_okayed["CFontDialog"], 0);
    EXPECT_EQ(title->GetFontRecord()->lfWeight, 600);
    EXPECT_EQ(title->GetFontRecord()->lfHeight, 18);
    EXPECT_EQ(twoStates->Threshold(), 0.1234567f);
    EXPECT_EQ(run->UnitLength(), 40000);
    EXPECT_EQ(run->Ratio(), 65535);

    Open(levels);
    if (HasFatalFailure()) return;
    auto* bar = dynamic_cast<CCtl*>(find(201));
    ASSERT_NE(bar, nullptr);
    bar->SetRange(-0.3333333f, 1234.5678f);
    ApplyUnchanged(bar);
    EXPECT_EQ(bar->Minimum(), -0.3333333f);
    EXPECT_EQ(bar->Maximum(), 1234.5678f);

    // A value command whose value has more digits than "%g" shows, through
    // its dialog closed with OK.
    auto* button = dynamic_cast<CCtl*>(find(203));
    ASSERT_TRUE(button && button->Commands());
    auto* jump = dynamic_cast<CCommandList*>(button->Commands());
    ASSERT_TRUE(jump && jump->Count() == 1);
    auto commands = std::make_unique<CCommandList>();
    auto send = std::make_unique<CSendValueCommand>();
    send->SetSourceId(1);
    send->SetChannel(10);
    send->SetOperand(std::bit_cast<uint32_t>(1234.5678f));
    commands->Append(std::move(send));
    commands->Append(jump->At(0)->Clone());  // the jump stays last
    button->SetCommands(std::move(commands));
    ApplyUnchanged(button, false, true);
    EXPECT_GT(m_okayed["CSendChanDlg"], 0);
    const auto* applied = dynamic_cast<const CCommandList*>(button->Commands());
    ASSERT_TRUE(applied && applied->Count() == 2);
    const auto* sent = dynamic_cast<const CSendValueCommand*>(applied->At(0));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(std::bit_cast<float>(sent->Operand()), 1234.5678f);

    // A trend curve wider than the widest cell, through its dialog.
    CScreen* trends = nullptr;
    for (CScreen* screen : tanks->AllScreens())
        if (screen->Name() == QStringLiteral("Trends")) trends = screen;
    ASSERT_NE(trends, nullptr);
    Open(trends);
    if (HasFatalFailure()) return;
    auto* trend = dynamic_cast<CTrendCtl*>(find(202));
    ASSERT_TRUE(trend && !trend->Curves().empty());
    trend->Curves()[0]->penWidth = 20;
    ApplyUnchanged(trend, false, true);
    EXPECT_GT(m_okayed["CTrendCurveDlg"], 0);
    EXPECT_EQ(trend->Curves()[0]->penWidth, 20);
}

// A change made in a line's blocks is offered when a rectangle is added to
// the selection: Yes gives it to the line alone, and the two forms then
// show the property grid, with no Apply of the bar to give the line's
// blocks to the rectangle.
TEST_F(ApplyUnchangedTest, AChangeOfOneFormsBlocksGoesToThatFormWhenAnotherKindJoinsTheSelection) {
    CSkvItem* line = nullptr;
    CSkvItem* rect = nullptr;
    for (CSkvItem* f : Forms()) {
        if (!line && f->GetKind() == 130) line = f;
        if (!rect && f->GetKind() == 157) rect = f;
    }
    ASSERT_TRUE(line && rect);
    const QByteArray rectBefore = RecordOf(*rect);
    SelectByClick(line);
    if (HasFatalFailure()) return;
    QTest::mouseClick(m_bar->LineBlock().Button(stylebtn::kLineWidth), Qt::LeftButton);
    CPopupGrid* popup = m_bar->Popup();
    ASSERT_TRUE(popup->IsOpen());
    const std::vector<uint16_t>& cells = popup->State().Cells();
    const auto six = std::find(cells.begin(), cells.end(), uint16_t(3044));
    ASSERT_NE(six, cells.end());
    QTest::mouseClick(popup, Qt::LeftButton, {},
                      popup->State().CellRect(int(six - cells.begin())).center());
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));

    m_prompts.QueueAnswer(PromptAnswer::Yes);
    const std::optional<CPoint> at = PointOf(rect);
    ASSERT_TRUE(at);
    Send(QEvent::MouseButtonPress, At(at->x, at->y), Qt::LeftButton, Qt::LeftButton,
         Qt::ShiftModifier);
    Send(QEvent::MouseButtonRelease, At(at->x, at->y), Qt::LeftButton, Qt::NoButton,
         Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return m_view->Selection().Items().size() == 2; }));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Attributes changed! Apply?"));
    EXPECT_EQ(line->LineWidth(), 6);
    EXPECT_EQ(Difference(RecordOf(*rect), rectBefore), "");
    EXPECT_EQ(m_bar->ApplyButton(), nullptr);
    EXPECT_EQ(m_bar->PropsBlock().ApplyButton(), nullptr);
    // Leaving the two asks nothing more and changes nothing.
    Deselect();
    EXPECT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(Difference(RecordOf(*rect), rectBefore), "");
}

}  // namespace
