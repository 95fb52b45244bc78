// The Screens Reference and Video forms in the running editor, the way the
// user goes: the tool's button, the blocks' controls and dialogs, a drag or
// a click in the view, the Emulation button, and the channel base's values
// changing on the server, seen in the grabbed pixels of the windows.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItem>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "../shell/linkwindow.h"
#include "blocks/bindingblock.h"
#include "blocks/dynformblocks.h"
#include "blocks/screenrefblock.h"
#include "blocks/videoblock.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/dyntextctl.h"
#include "forms/screenrefctl.h"
#include "forms/videowin.h"
#include "items/rectitem.h"
#include "platform/ui/desktopopen.h"
#include "project/undolist.h"
#include "shell/animatewnd.h"
#include "shell/applink.h"
#include "shell/screenrefhost.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "tests/common/testclips.h"

namespace {

constexpr uint16_t kPage = 12;  // picks the screen shown
constexpr uint16_t kRun = 13;   // plays the clip

class RefVideoWindowTest : public EditorWindowTest {
protected:
    // A channel base with the two channels the forms follow, and a clip in
    // the project's ini folder.
    void BeforeStart() override {
        WriteChannelBase(
            QStringLiteral("object 1 \"Boiler\"\n"
                           "channel 10 \"Temp\" analog value=20.5\n"
                           "channel 11 \"Pump\" discrete value=1\n"
                           "channel 12 \"Page\" discrete value=0\n"
                           "channel 13 \"Run\" discrete value=0\n"));
        ASSERT_TRUE(testclips::WriteClip(m_dir.filePath(QStringLiteral("plant/ini/run.avi")),
                                         testclips::Clip(37, 21, 5, 8, 1, 20)));
    }
    void TearDown() override {
        if (m_app && m_app->State().emulation) m_app->Router().Dispatch(CAppLink::kCmdEmulation);
        EditorWindowTest::TearDown();
    }

    QToolButton* EmulationButton() { return linkwindow::EmulationButton(Frame()); }
    void WriteChannel(uint16_t channel, uint32_t value) {
        IChannelValue* values = m_app->ChannelLink().Link().Values();
        ASSERT_NE(values, nullptr);
        ASSERT_TRUE(
            ServerSucceeded(values->WriteValue(m_app->State().loginSession, channel, 0, value)));
    }
    // The bind block's channel list moved down to the channel's name.
    void ChooseChannel(const QString& name) {
        auto* channels =
            m_bar->BindBlock().findChild<QComboBox*>(QString::number(CBindBlock::kChannelList));
        ASSERT_NE(channels, nullptr);
        channels->setFocus();
        for (int i = 0; i < 8 && channels->currentText() != name; ++i)
            QTest::keyClick(channels, Qt::Key_Down);
        ASSERT_EQ(channels->currentText(), name);
    }
    // Draws a Screens Reference of the two screens, picked in "Select
    // screens for jump", that shows them by the Page channel's value.
    void PlaceReferenceByPage(CScreen* first, CScreen* second) {
        ClickTool(kToolScreensReference);
        CScreenRefBlock& block = m_bar->DynFormBlocks().ScreenRef();
        ASSERT_TRUE(block.HasControls());
        QTreeView* tree = Tree().NodeTreeView();
        m_prompts.OnDialog(QStringLiteral("CSelScreensDlg"), [&](IModalDialog& d) {
            QTimer timer;
            WhenModal(timer, [&](QWidget* modal) {
                for (CScreen* s : {first, second}) {
                    tree->setCurrentIndex(Tree().ItemOf(s)->index());
                    modal->findChild<QPushButton*>(QStringLiteral("1037"))->click();
                }
                ClickButton(modal, QDialogButtonBox::Ok);
            });
            return d.ExecWidget(&Frame());
        });
        QTest::mouseClick(Child<QPushButton>(&block, CScreenRefBlock::kAdd), Qt::LeftButton);
        QTest::mouseClick(Child<QCheckBox>(&block, CScreenRefBlock::kUseChannelValue),
                          Qt::LeftButton);
        ChooseChannel(QStringLiteral("Page"));
        Drag(QPoint(40, 60), QPoint(260, 230));
    }
    // A solid rectangle over the whole screen in one palette colour.
    void Paint(CScreen* screen, uint16_t colour) {
        auto rect = std::make_unique<CRectItem>(&screen->Root().Context());
        rect->SetItemRect(CRect(0, 0, 800, 600));
        rect->SetFillStyle(1);
        rect->SetColorIndex(true, colour, false);
        rect->SetColorIndex(false, colour, false);
        screen->Root().AddChild(std::move(rect), true);
    }
    QRgb HostPixel(QPoint at) { return m_view->viewport()->grab().toImage().pixel(at); }
    // A Dynamic Text of the channel at the top left of the screen, black on
    // white; toStatic: among the static forms, where a graphic base may
    // keep one.
    CCtlText* AddText(CScreen* screen, const CCtl& like, uint16_t channel, bool toStatic = false) {
        const int top = screen->GetScreenSize().cy;
        auto text = std::make_unique<CCtlText>(&screen->Root().Context());
        text->SetItemRect(CRect(0, top - 60, 120, top));
        text->SetFont(plantexample::TextFont(40));
        text->SetDescriptor("d");
        ChannelBinding binding = like.Binding();
        binding.channel = channel;
        binding.valueFlags = CCtl::kValueInteger;
        text->SetBinding(binding, false);
        text->SetColorIndex(true, 0, false);
        text->SetColorIndex(false, 15, false);
        text->RecalcRects();
        return static_cast<CCtlText*>(screen->Root().AddChild(std::move(text), toStatic, screen));
    }
    // What the host view shows where the text of a screen lies: inside the
    // window of a screen shown in the host, or on the host itself.
    QImage HostShows(CScreen* screen, const CCtlText* text) {
        CSvView* view = Frame().FindView(screen->ViewId());
        if (!view) return QImage();
        const QRect inView =
            view->Mapping().ScreenToClient(text->ItemRect()).adjusted(2, 2, -2, -2);
        const QPoint origin = view->viewport()->mapTo(m_view->viewport(), inView.topLeft());
        return m_view->viewport()->grab().toImage().copy(QRect(origin, inView.size()));
    }
};

QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

TEST_F(RefVideoWindowTest, AScreensReferenceShowsTheScreenTheChannelPicksInsideTheHost) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    CScreen* second = m_node->Groups()[1].screens[0].get();
    Paint(first, 9);    // red
    Paint(second, 12);  // blue
    ClickTool(kToolScreensReference);
    ASSERT_EQ(Frame().CurrentTool(), int(kToolScreensReference));
    CScreenRefBlock& block = m_bar->DynFormBlocks().ScreenRef();
    ASSERT_TRUE(block.HasControls());

    // "+" opens "Select screens for jump" on the project view's node tree.
    QTreeView* tree = Tree().NodeTreeView();
    bool treeInDialog = false;
    m_prompts.OnDialog(QStringLiteral("CSelScreensDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            treeInDialog = tree->window() == modal && tree->isVisible();
            for (CScreen* s : {m_screen, first, second}) {
                tree->setCurrentIndex(Tree().ItemOf(s)->index());
                modal->findChild<QPushButton*>(QStringLiteral("1037"))->click();
            }
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    QTest::mouseClick(Child<QPushButton>(&block, CScreenRefBlock::kAdd), Qt::LeftButton);
    EXPECT_TRUE(treeInDialog);
    EXPECT_FALSE(Tree().IsTreeBorrowed());
    // The screen being edited was refused with a message.
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("This screen can't be used here!"));
    auto* rows = Child<QTreeWidget>(&block, CScreenRefBlock::kList);
    ASSERT_EQ(rows->topLevelItemCount(), 2);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), first->Name());
    EXPECT_EQ(rows->topLevelItem(1)->text(1), m_node->Groups()[1].name);

    QTest::mouseClick(Child<QCheckBox>(&block, CScreenRefBlock::kUseChannelValue), Qt::LeftButton);
    ChooseChannel(QStringLiteral("Page"));
    const QPoint from(40, 60), to(260, 230);
    Drag(from, to);
    auto* form = dynamic_cast<CScreenRefCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Screens(),
              (std::vector<int32_t>{int32_t(first->Number()), int32_t(second->Number())}));
    EXPECT_TRUE(form->IsUseChannelValue());
    EXPECT_EQ(form->Channel(), kPage);

    linkwindow::StartEmulation(*m_app);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    const QPoint middle = At((form->ItemRect().left + form->ItemRect().right) / 2,
                             (form->ItemRect().top + form->ItemRect().bottom) / 2);
    const QRgb red = Rgb(m_node->Palette()->colors[9]);
    const QRgb blue = Rgb(m_node->Palette()->colors[12]);
    ASSERT_TRUE(WaitFor([&] { return HostPixel(middle) == red; }));
    // Outside the form the host shows itself.
    EXPECT_NE(HostPixel(At(form->ItemRect().right + 30, form->ItemRect().top)), red);

    WriteChannel(kPage, 1);
    ASSERT_TRUE(WaitFor([&] { return HostPixel(middle) == blue; }));
    EXPECT_EQ(Frame().FindView(first->ViewId()), nullptr);
    EXPECT_FALSE(first->NoWalk());
    EXPECT_TRUE(second->NoWalk());
    // A value past the list changes nothing.
    WriteChannel(kPage, 5);
    QTest::qWait(150);
    EXPECT_EQ(HostPixel(middle), blue);

    // Emulation stops: the screen shown inside goes, the form is drawn again.
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
    ASSERT_FALSE(m_app->State().emulation);
    EXPECT_EQ(Frame().FindView(second->ViewId()), nullptr);
    EXPECT_FALSE(second->NoWalk());
    EXPECT_NE(HostPixel(middle), blue);
}

TEST_F(RefVideoWindowTest, SwitchingBackAndForthShowsThePickedScreenAgainInTheWindowKeptForIt) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    CScreen* second = m_node->Groups()[1].screens[0].get();
    Paint(first, 9);    // red
    Paint(second, 12);  // blue
    PlaceReferenceByPage(first, second);
    if (HasFatalFailure()) return;
    auto* form = dynamic_cast<CScreenRefCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    // A Dynamic Text on the Run channel on the first screen.
    const int top = first->GetScreenSize().cy;
    auto text = std::make_unique<CCtlText>(&first->Root().Context());
    text->SetItemRect(CRect(0, top - 60, 120, top));
    text->SetFont(plantexample::TextFont(40));
    text->SetDescriptor("d");
    ChannelBinding run = form->Binding();
    run.channel = kRun;
    run.valueFlags = CCtl::kValueInteger;
    text->SetBinding(run, false);
    text->SetColorIndex(true, 0, false);
    text->SetColorIndex(false, 15, false);
    text->RecalcRects();
    CCtlText* runText = text.get();
    first->Root().AddChild(std::move(text), true);

    linkwindow::StartEmulation(*m_app);
    const QPoint middle = At((form->ItemRect().left + form->ItemRect().right) / 2,
                             (form->ItemRect().top + form->ItemRect().bottom) / 2);
    const QRgb red = Rgb(m_node->Palette()->colors[9]);
    const QRgb blue = Rgb(m_node->Palette()->colors[12]);
    ASSERT_TRUE(WaitFor([&] { return HostPixel(middle) == red; }));
    CSvView* firstView = Frame().FindView(first->ViewId());
    ASSERT_NE(firstView, nullptr);
    CScreenRefHost& refs = Frame().ScreenRefs();
    CSvView* secondView = nullptr;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WriteChannel(kPage, 1);
        ASSERT_TRUE(WaitFor([&] { return HostPixel(middle) == blue; }));
        // The first screen is free again, its window kept hidden.
        EXPECT_FALSE(first->NoWalk());
        EXPECT_EQ(Frame().FindView(first->ViewId()), nullptr);
        ASSERT_EQ(refs.KeptWindows(m_view->Id()).size(), 1u);
        EXPECT_EQ(refs.KeptWindows(m_view->Id())[0]->View(), firstView);
        EXPECT_FALSE(firstView->isVisible());
        if (round == 0) secondView = Frame().FindView(second->ViewId());
        EXPECT_EQ(Frame().FindView(second->ViewId()), secondView);
        // The value changes while the first screen is not shown.
        const bool runs = round % 2 == 0;
        WriteChannel(kRun, runs);
        QTest::qWait(150);

        WriteChannel(kPage, 0);
        ASSERT_TRUE(WaitFor([&] { return HostPixel(middle) == red; }));
        EXPECT_EQ(Frame().FindView(first->ViewId()), firstView);
        // The kept screen's forms took the value of now.
        EXPECT_TRUE(WaitFor([&] { return runText->ShownValue() == uint32_t(runs); }));
        EXPECT_TRUE(first->NoWalk());
        EXPECT_FALSE(second->NoWalk());
        ASSERT_EQ(refs.KeptWindows(m_view->Id()).size(), 1u);
        EXPECT_EQ(refs.KeptWindows(m_view->Id())[0]->View(), secondView);
    }

    // Emulation stops: the kept window goes with the one shown.
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
    ASSERT_FALSE(m_app->State().emulation);
    EXPECT_TRUE(refs.KeptWindows(0).empty());
    ASSERT_TRUE(
        WaitFor([&] { return m_view->viewport()->findChildren<CRefScreenWindow*>().empty(); }));
    EXPECT_FALSE(first->NoWalk());
    EXPECT_NE(HostPixel(middle), red);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

TEST_F(RefVideoWindowTest, AScreenTheUserOpenedKeepsItsViewWhenTheChannelPicksIt) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    CScreen* second = m_node->Groups()[1].screens[0].get();
    Paint(first, 9);
    Paint(second, 12);
    PlaceReferenceByPage(first, second);
    if (HasFatalFailure()) return;
    QTreeView* tree = Tree().NodeTreeView();
    auto* reference = dynamic_cast<CScreenRefCtl*>(LastDynamic());
    ASSERT_NE(reference, nullptr);

    linkwindow::StartEmulation(*m_app);
    ASSERT_TRUE(WaitFor([&] { return first->NoWalk() && Frame().FindView(first->ViewId()); }));

    // The second screen opened from the tree gets a view of its own in the
    // pane.
    const QModelIndex item = Tree().ItemOf(second)->index();
    tree->scrollTo(item);
    const QPoint itemAt = tree->visualRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, itemAt);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, itemAt);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(second->ViewId()) != nullptr; }));
    CSvView* own = Frame().FindView(second->ViewId());
    ASSERT_NE(qobject_cast<QMdiSubWindow*>(own->parentWidget()), nullptr);
    // Once the new view is the active one and the emulation restarted on it.
    ASSERT_TRUE(WaitFor([&] { return Frame().ActiveView() == own; }));
    QTest::qWait(100);
    // A double click on the host screen in the tree brings its view forward.
    const QModelIndex hostItem = Tree().ItemOf(m_screen)->index();
    tree->scrollTo(hostItem);
    const QPoint hostAt = tree->visualRect(hostItem).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, hostAt);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, hostAt);
    ASSERT_TRUE(WaitFor([&] { return Frame().ActiveView() == m_view; }));
    ASSERT_TRUE(WaitFor([&] { return Frame().GetSelectedScreen(0) == m_screen; }));
    QTest::qWait(100);

    // The channel picks the second screen: the first goes from inside the
    // host, and the user's view of the second stays where it is.
    WriteChannel(kPage, 1);
    ASSERT_TRUE(WaitFor([&] { return !first->NoWalk(); }));
    QTest::qWait(100);
    EXPECT_EQ(Frame().FindView(second->ViewId()), own);
    EXPECT_FALSE(second->NoWalk());
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(own->parentWidget()), nullptr);
    EXPECT_TRUE(own->isVisible());
    EXPECT_NE(HostPixel(QPoint(150, 145)), Rgb(m_node->Palette()->colors[12]));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    // Where the screen would be, the reference's grey frame says in a line
    // that the screen is in its own window.
    const QRect area = m_view->Mapping().ScreenToClient(reference->ItemRect().Normalized());
    const auto count = [&](QRect part, auto test) {
        const QImage shown = m_view->viewport()->grab().toImage();
        int n = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) n += test(shown.pixel(x, y));
        return n;
    };
    const QRgb grey = Rgb(CScreenRefCtl::kFrameColour);
    EXPECT_TRUE(WaitFor([&] {
        return count(QRect(area.left() - 1, area.top(), 2, area.height()),
                     [grey](QRgb p) { return p == grey; }) > area.height();
    }));
    EXPECT_GT(count(area.adjusted(4, 4, -4, -4), [](QRgb p) { return qGray(p) < 40; }), 20);
}

TEST_F(RefVideoWindowTest, AVideoFormTakesItsClipsSizeAndPlaysWhileTheChannelSaysSo) {
    ClickTool(kToolPlayAvi);
    CVideoBlock& block = m_bar->DynFormBlocks().Video();
    ASSERT_TRUE(block.HasControls());
    auto* files = Child<QComboBox>(&block, CVideoBlock::kFiles);
    ASSERT_NE(files, nullptr);
    // The clips of the ini folder: the example's and the test's.
    ASSERT_EQ(files->count(), 2);
    const int run = files->findText(QStringLiteral("run.avi"));
    ASSERT_GE(run, 0);
    files->setCurrentIndex(run);
    QTest::mouseClick(Child<QRadioButton>(&block, CVideoBlock::kContinuously), Qt::LeftButton);
    QTest::mouseClick(Child<QCheckBox>(&block, CVideoBlock::kBorder), Qt::LeftButton);
    ChooseChannel(QStringLiteral("Run"));

    const size_t before = m_screen->Root().DynamicChildren().size();
    Click(QPoint(300, 250));
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 1);
    auto* form = dynamic_cast<CVideoWin*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FileName(), QStringLiteral("run.avi"));
    EXPECT_EQ(form->Flags(),
              CVideoWin::kContinuously | CVideoWin::kUseChannelValue | CVideoWin::kShowIfStopped);
    const CRect placed = form->ItemRect().Normalized();
    EXPECT_EQ(placed.Width(), 37);
    EXPECT_EQ(placed.Height(), 21);
    auto* window = m_view->viewport()->findChild<CAnimateWnd*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(37, 21));
    EXPECT_TRUE(window->isVisible());
    // Editing shows the first frame and plays nothing.
    const QImage first = window->grab().toImage();
    QTest::qWait(120);
    EXPECT_EQ(window->grab().toImage(), first);

    linkwindow::StartEmulation(*m_app);
    QTest::qWait(120);
    EXPECT_FALSE(window->IsPlaying());  // "Run" is 0: shown stopped
    EXPECT_TRUE(window->isVisible());
    WriteChannel(kRun, 1);
    ASSERT_TRUE(WaitFor([&] { return window->IsPlaying(); }));
    for (int i = 0; i < 3; ++i) {
        const int shown = window->FramesShown();
        const QImage before = window->grab().toImage();
        ASSERT_TRUE(WaitFor([&] { return window->FramesShown() != shown; }));
        EXPECT_NE(window->grab().toImage(), before) << i;
    }

    WriteChannel(kRun, 0);
    ASSERT_TRUE(WaitFor([&] { return !window->IsPlaying(); }));
    const int stopped = window->FramesShown();
    const QImage still = window->grab().toImage();
    QTest::qWait(200);
    EXPECT_EQ(window->FramesShown(), stopped);
    EXPECT_EQ(window->grab().toImage(), still);
    EXPECT_TRUE(window->isVisible());  // "Show if stopped"
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

TEST_F(RefVideoWindowTest, AToolWhoseBlockNamesNothingPlacesNoForm) {
    // Play AVI from the project folder, which holds no clip: a beep. Screens
    // Reference with no screen chosen: the message.
    ClickTool(kToolPlayAvi);
    CVideoBlock& video = m_bar->DynFormBlocks().Video();
    ASSERT_TRUE(video.HasControls());
    QTest::mouseClick(Child<QRadioButton>(&video, CVideoBlock::kFromProject), Qt::LeftButton);
    EXPECT_EQ(Child<QComboBox>(&video, CVideoBlock::kFiles)->count(), 0);
    const size_t before = m_screen->Root().DynamicChildren().size();
    Click(QPoint(300, 250));
    EXPECT_EQ(m_prompts.Beeps(), 1);
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), before);
    EXPECT_EQ(m_view->viewport()->findChild<CAnimateWnd*>(), nullptr);

    ClickTool(kToolScreensReference);
    ASSERT_TRUE(m_bar->DynFormBlocks().ScreenRef().HasControls());
    Drag(QPoint(40, 60), QPoint(260, 230));
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), before);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              QStringLiteral("Enter at least one screen to the list!"));
    EXPECT_EQ(m_prompts.Beeps(), 1);
}

TEST_F(RefVideoWindowTest, EditingAReferenceKeepsOneScreenAndKeepSizeTakesTheFirstScreensSize) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    auto made = std::make_unique<CScreenRefCtl>(&m_screen->Root().Context());
    made->SetItemRect(CRect(100, 100, 300, 250));
    made->SetScreens({int32_t(first->Number())});
    auto* form =
        static_cast<CScreenRefCtl*>(m_screen->Root().AddChild(std::move(made), false, m_screen));
    form->SetOwnerWnd(m_view->Id());
    m_view->SelectForm(form);
    ASSERT_NE(m_bar->ApplyButton(), nullptr);
    CScreenRefBlock& block = m_bar->DynFormBlocks().ScreenRef();
    ASSERT_TRUE(block.HasControls());
    auto* rows = Child<QTreeWidget>(&block, CScreenRefBlock::kList);
    ASSERT_EQ(rows->topLevelItemCount(), 1);

    // "X" (and Delete in the list) keep the last screen, with the message.
    QTest::mouseClick(Child<QPushButton>(&block, CScreenRefBlock::kRemove), Qt::LeftButton);
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Delete);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              QStringLiteral("Enter at least one screen to the list!"));
    EXPECT_EQ(rows->topLevelItemCount(), 1);

    // Cancelled, the dialog gives the tree back with its selection.
    const QModelIndex selected = Tree().NodeTreeView()->currentIndex();
    m_prompts.OnDialog(QStringLiteral("CSelScreensDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) { ClickButton(modal, QDialogButtonBox::Cancel); });
        return d.ExecWidget(&Frame());
    });
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_Insert);
    EXPECT_EQ(m_prompts.DialogsRun().back(), QStringLiteral("CSelScreensDlg"));
    EXPECT_FALSE(Tree().IsTreeBorrowed());
    EXPECT_EQ(Tree().indexOf(Tree().NodeTreeView()), 0);
    EXPECT_EQ(Tree().NodeTreeView()->currentIndex(), selected);
    EXPECT_EQ(rows->topLevelItemCount(), 1);

    QTest::mouseClick(Child<QCheckBox>(&block, CScreenRefBlock::kKeepSize), Qt::LeftButton);
    QTest::mouseClick(Child<QCheckBox>(&block, CScreenRefBlock::kCaption), Qt::LeftButton);
    const int steps = m_screen->UndoList().Count();
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    EXPECT_TRUE(form->IsKeepSize() && form->HasCaption());
    const CSize size = first->GetScreenSize();
    EXPECT_EQ(form->ItemRect(), CRect(100, 100, 100 + size.cx + 2 * kRefWindowEdge,
                                      100 + size.cy + 2 * kRefWindowEdge + kRefWindowCaption));
    EXPECT_FALSE(form->CanResize(false));
}

TEST_F(RefVideoWindowTest, TheVideoBlockListsAFolderPreviewsItsClipsAndResizesAPlacedForm) {
    for (const char* name : {"b-wide.avi", "c-tall.avi"})
        ASSERT_TRUE(testclips::WriteClip(
            m_dir.filePath(QStringLiteral("plant/ini/") + QLatin1String(name)),
            name[0] == 'b' ? testclips::Clip(51, 11, 2, 24) : testclips::Clip(13, 41, 2, 8)));
    ASSERT_TRUE(testclips::WriteClip(m_dir.filePath(QStringLiteral("plant/top.avi")),
                                     testclips::Clip(8, 8, 1, 24)));
    auto made = std::make_unique<CVideoWin>(&m_screen->Root().Context());
    made->SetFileName(QStringLiteral("run.avi"));
    made->SetItemRect(CRect(100, 100, 141, 125));
    auto* form =
        static_cast<CVideoWin*>(m_screen->Root().AddChild(std::move(made), false, m_screen));
    ASSERT_EQ(form->SetOwnerWnd(m_view->Id()), 1);
    const WindowId firstWindow = form->ChildWindow();
    m_view->SelectForm(form);
    CVideoBlock& block = m_bar->DynFormBlocks().Video();
    ASSERT_TRUE(block.HasControls());
    auto* files = Child<QComboBox>(&block, CVideoBlock::kFiles);
    EXPECT_EQ(files->currentText(), QStringLiteral("run.avi"));
    EXPECT_EQ(files->count(), 4);

    // The project folder has its own clips.
    QTest::mouseClick(Child<QRadioButton>(&block, CVideoBlock::kFromProject), Qt::LeftButton);
    EXPECT_EQ(files->count(), 1);
    EXPECT_EQ(files->itemText(0), QStringLiteral("top.avi"));
    EXPECT_TRUE(block.IsModified());
    QTest::mouseClick(Child<QRadioButton>(&block, CVideoBlock::kFromIni), Qt::LeftButton);
    ASSERT_EQ(files->count(), 4);

    // The third thumbnail chosen in the preview becomes the file.
    QString tip;
    m_prompts.OnDialog(QStringLiteral("CAviPreviewDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* view = modal->findChild<CAviPreviewView*>();
            ASSERT_NE(view, nullptr);
            const QPoint third = view->Grid().CellOrigin(2) + QPoint(10, 10);
            tip = view->TipAt(third);
            QTest::mouseClick(view, Qt::LeftButton, {}, third);
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    QTest::mouseClick(Child<QPushButton>(&block, CVideoBlock::kPreview), Qt::LeftButton);
    EXPECT_EQ(tip, QStringLiteral("flow.avi 64x32"));
    EXPECT_EQ(files->currentText(), QStringLiteral("flow.avi"));
    EXPECT_EQ(block.State().fileName, QStringLiteral("flow.avi"));

    // Applied with "Border" (on for a new form), the form takes the clip's
    // frame and the edge, and its window is made again.
    files->setCurrentIndex(files->findText(QStringLiteral("b-wide.avi")));
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(form->FileName(), QStringLiteral("b-wide.avi"));
    const CRect r = form->ItemRect();
    EXPECT_EQ(r, CRect(100, 125 - 11 - 4, 100 + 51 + 4, 125));
    ASSERT_TRUE(form->HasLiveWindow());
    EXPECT_NE(form->ChildWindow(), firstWindow);
    // The window it had goes once the event loop runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(m_view->viewport()->findChildren<CAnimateWnd*>().size(), 1);
    auto* window = m_view->viewport()->findChild<CAnimateWnd*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(55, 15));
    EXPECT_TRUE(window->HasClip());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

// "Play" opens the clip with the desktop's opener; when that plays nothing
// (no program takes the file, or there is no opener) the user is told.
TEST_F(RefVideoWindowTest, PlayTellsWhenNoProgramCouldPlayTheClip) {
    ClickTool(kToolPlayAvi);
    CVideoBlock& block = m_bar->DynFormBlocks().Video();
    ASSERT_TRUE(block.HasControls());
    auto* files = Child<QComboBox>(&block, CVideoBlock::kFiles);
    ASSERT_NE(files, nullptr);
    files->setCurrentIndex(files->findText(QStringLiteral("run.avi")));
    const struct {
        const char* program;
        bool told;
    } cases[] = {{"false", true}, {"/nonexistent/player", true}, {"true", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        SetDesktopOpenerProgram(QString::fromLatin1(c.program));
        const size_t before = m_prompts.ShownMessages().size();
        QTest::mouseClick(Child<QPushButton>(&block, CVideoBlock::kPlay), Qt::LeftButton);
        if (c.told) {
            ASSERT_TRUE(WaitFor([&] { return m_prompts.ShownMessages().size() == before + 1; }));
            EXPECT_EQ(m_prompts.ShownMessages().back().text,
                      QStringLiteral("No program could play the video clip \"run.avi\"."));
        } else {
            QTest::qWait(200);
            EXPECT_EQ(m_prompts.ShownMessages().size(), before);
        }
    }
    SetDesktopOpenerProgram(QStringLiteral("xdg-open"));
}

// A screen with two clips that cannot be read opens with one message that
// names both.
TEST_F(RefVideoWindowTest, TheUnreadableClipsOfAScreenAreToldInOneMessage) {
    for (const char* name : {"bad1.avi", "bad2.avi"}) {
        QFile bad(m_dir.filePath(QStringLiteral("plant/ini/") + QLatin1String(name)));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("RIFF\x04\0\0\0AVI junk");
        bad.close();
        auto video = std::make_unique<CVideoWin>(&m_screen->Root().Context());
        video->SetFileName(QLatin1String(name));
        video->SetItemRect(CRect(20, 200, 80, 150));
        m_screen->Root().AddChild(std::move(video), false, m_screen);
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(m_view->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->close();
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(m_screen->ViewId()) == nullptr; }));
    m_prompts = ScriptedPrompts();
    QStandardItem* item = Tree().ItemOf(m_screen);
    ASSERT_NE(item, nullptr);
    QTreeView* tree = Tree().NodeTreeView();
    const QRect r = tree->visualRect(item->index());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(m_screen->ViewId()) != nullptr; }));
    QTest::qWait(50);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    const QString told = m_prompts.ShownMessages()[0].text;
    EXPECT_TRUE(told.contains(QStringLiteral("bad1.avi")) &&
                told.contains(QStringLiteral("bad2.avi")))
        << told.toStdString();
}

// What the host shows of a screen shown inside it follows the values of its
// forms: while it is shown, after a switch away and back (the values that
// came meanwhile), when the list names it twice, and after the host itself
// was picked (which shows nothing inside).
TEST_F(RefVideoWindowTest, AScreenShownInsideRepaintsItsFormsInTheHostAcrossSwitches) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    CScreen* second = m_node->Groups()[1].screens[0].get();
    Paint(first, 9);
    Paint(second, 12);
    PlaceReferenceByPage(first, second);
    if (HasFatalFailure()) return;
    auto* form = dynamic_cast<CScreenRefCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    const auto number = [](const CScreen* s) { return int32_t(s->Number()); };
    form->SetScreens({number(first), number(first), number(m_screen), number(second)});
    CCtlText* text = AddText(first, *form, kRun);
    CCtlText* hostText = AddText(m_screen, *form, kRun);
    hostText->SetItemRect(CRect(400, 560, 520, 620));
    hostText->RecalcRects();
    const auto shows = [&] { return HostShows(first, text); };

    linkwindow::StartEmulation(*m_app);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return text->ShownValue() == 0u && !shows().isNull(); }));
    QTest::qWait(100);
    const QImage zero = shows();
    WriteChannel(kRun, 1);
    ASSERT_TRUE(WaitFor([&] { return shows() != zero; }));
    const QImage one = shows();

    // Away to the second screen, the value changes, and back.
    WriteChannel(kPage, 3);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(second->ViewId()) != nullptr; }));
    WriteChannel(kRun, 0);
    QTest::qWait(100);
    WriteChannel(kPage, 0);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return shows() == zero; }));
    WriteChannel(kRun, 1);
    EXPECT_TRUE(WaitFor([&] { return shows() == one; }));

    // The second entry names the same screen.
    WriteChannel(kPage, 1);
    ASSERT_TRUE(WaitFor([&] { return form->CurrentIndex() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return shows() == one; }));
    WriteChannel(kRun, 0);
    EXPECT_TRUE(WaitFor([&] { return shows() == zero; }));

    // The host itself: nothing inside, the host's own text follows.
    WriteChannel(kPage, 2);
    ASSERT_TRUE(WaitFor([&] { return form->CurrentIndex() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) == nullptr; }));
    const QImage hostZero = HostShows(m_screen, hostText);
    WriteChannel(kRun, 1);
    EXPECT_TRUE(WaitFor([&] { return HostShows(m_screen, hostText) != hostZero; }));
    WriteChannel(kPage, 0);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return shows() == one; }));
    WriteChannel(kRun, 0);
    EXPECT_TRUE(WaitFor([&] { return shows() == zero; }));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

// A screen edited between two runs of emulation shows its forms' values in
// the host in the second run, a form added meanwhile too, and so does a
// channel-bound form that the graphic base keeps among the static ones.
TEST_F(RefVideoWindowTest, AScreenEditedBetweenEmulationsRepaintsItsFormsInTheHost) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    CScreen* second = m_node->Groups()[1].screens[0].get();
    Paint(first, 9);
    Paint(second, 12);
    PlaceReferenceByPage(first, second);
    if (HasFatalFailure()) return;
    auto* form = dynamic_cast<CScreenRefCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    CCtlText* text = AddText(first, *form, kRun);
    CCtlText* amongStatic = AddText(first, *form, kRun, true);
    const int top = first->GetScreenSize().cy;
    amongStatic->SetItemRect(CRect(0, top - 125, 90, top - 65));
    amongStatic->RecalcRects();
    // Run goes 0, 1, 0: each text shows the value.
    const auto follows = [&](CCtlText* t) {
        const auto shows = [&] { return HostShows(first, t); };
        WriteChannel(kRun, 0);
        EXPECT_TRUE(WaitFor([&] { return t->ShownValue() == 0u && !shows().isNull(); }));
        QTest::qWait(100);
        const QImage zero = shows();
        WriteChannel(kRun, 1);
        EXPECT_TRUE(WaitFor([&] { return shows() != zero; }));
        WriteChannel(kRun, 0);
        EXPECT_TRUE(WaitFor([&] { return shows() == zero; }));
    };

    linkwindow::StartEmulation(*m_app);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    for (CCtlText* t : {text, amongStatic}) {
        SCOPED_TRACE(t == text ? "dynamic" : "static");
        follows(t);
    }
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
    ASSERT_FALSE(m_app->State().emulation);

    // The screen opened in its own view and a text added on it.
    Tree().SelectScreen(first);
    CSvView* own = Frame().OpenSelectedScreen();
    ASSERT_NE(own, nullptr);
    CCtlText* added = AddText(first, *form, kRun);
    added->SetItemRect(CRect(125, top - 60, 195, top));
    added->RecalcRects();
    added->SetOwnerWnd(own->Id());
    own->RedrawImage();
    qobject_cast<QMdiSubWindow*>(own->parentWidget())->close();
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) == nullptr; }));
    Tree().SelectScreen(m_screen);
    ASSERT_EQ(Frame().OpenSelectedScreen(), m_view);

    linkwindow::StartEmulation(*m_app);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    for (CCtlText* t : {text, amongStatic, added}) {
        SCOPED_TRACE(t == text ? "dynamic" : t == added ? "added" : "static");
        follows(t);
    }
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

namespace {

// Counts the moves and repaints of a widget.
class MoveCounter : public QObject {
public:
    explicit MoveCounter(QWidget* watched) { watched->installEventFilter(this); }
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) ++moves;
        return false;
    }
};

}  // namespace

// A form at the screen's top edge: the window of the screen shown inside
// stays where the host lets it lie (its corner inside the host) and is not
// moved again at each redraw of the host's changed forms.
TEST_F(RefVideoWindowTest, TheWindowOfAScreenShownInsideStaysPutWhileTheHostRedraws) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    CScreen* second = m_node->Groups()[1].screens[0].get();
    PlaceReferenceByPage(first, second);
    if (HasFatalFailure()) return;
    auto* form = dynamic_cast<CScreenRefCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    const int top = m_screen->GetScreenSize().cy;
    form->SetItemRect(CRect(0, top - 150, 200, top + 4));
    form->RecalcRects();
    CCtlText* text = AddText(first, *form, kRun);

    linkwindow::StartEmulation(*m_app);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    auto* window =
        qobject_cast<CRefScreenWindow*>(Frame().FindView(first->ViewId())->parentWidget());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    QTest::qWait(100);
    EXPECT_EQ(window->pos(), QPoint(1, 1));
    MoveCounter counter(window);
    for (uint32_t value : {1u, 0u, 1u, 0u}) {
        WriteChannel(kRun, value);
        ASSERT_TRUE(WaitFor([&] { return text->ShownValue() == value; }));
        QTest::qWait(60);
    }
    EXPECT_EQ(counter.moves, 0);
    EXPECT_EQ(window->pos(), QPoint(1, 1));
}

// The screen switched from, kept for a switch back, opened from the tree:
// its own view in the pane takes it and shows its values; closed again,
// the form shows it inside once more with the values of now.
TEST_F(RefVideoWindowTest, AKeptScreenOpenedFromTheTreeGoesToItsOwnViewAndBack) {
    CScreen* first = m_node->Groups()[0].screens[1].get();
    CScreen* second = m_node->Groups()[1].screens[0].get();
    Paint(first, 9);
    Paint(second, 12);
    PlaceReferenceByPage(first, second);
    if (HasFatalFailure()) return;
    auto* form = dynamic_cast<CScreenRefCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    CCtlText* text = AddText(first, *form, kRun);
    CScreenRefHost& refs = Frame().ScreenRefs();

    linkwindow::StartEmulation(*m_app);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return !HostShows(first, text).isNull(); }));
    QTest::qWait(100);
    const QImage zero = HostShows(first, text);
    WriteChannel(kPage, 1);
    ASSERT_TRUE(WaitFor([&] { return refs.KeptWindows(m_view->Id()).size() == 1; }));

    OpenFromTree(first);
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) != nullptr; }));
    CSvView* own = Frame().FindView(first->ViewId());
    ASSERT_NE(qobject_cast<QMdiSubWindow*>(own->parentWidget()), nullptr);
    EXPECT_TRUE(refs.KeptWindows(0).empty());
    EXPECT_EQ(text->OwnerWnd(), own->Id());
    ASSERT_TRUE(WaitFor([&] { return Frame().ActiveView() == own; }));
    QTest::qWait(100);
    const QRect at = own->Mapping().ScreenToClient(text->ItemRect()).adjusted(2, 2, -2, -2);
    const auto ownShows = [&] { return own->viewport()->grab().toImage().copy(at); };
    const QImage ownZero = ownShows();
    WriteChannel(kRun, 1);
    EXPECT_TRUE(WaitFor([&] { return ownShows() != ownZero; }));

    qobject_cast<QMdiSubWindow*>(own->parentWidget())->close();
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(first->ViewId()) == nullptr; }));
    OpenFromTree(m_screen);
    ASSERT_TRUE(WaitFor([&] { return Frame().ActiveView() == m_view; }));
    QTest::qWait(100);
    WriteChannel(kRun, 0);
    WriteChannel(kPage, 0);
    ASSERT_TRUE(WaitFor([&] { return first->NoWalk() && Frame().FindView(first->ViewId()); }));
    EXPECT_TRUE(WaitFor([&] { return HostShows(first, text) == zero; }));
    WriteChannel(kRun, 1);
    EXPECT_TRUE(WaitFor([&] { return HostShows(first, text) != zero; }));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}
