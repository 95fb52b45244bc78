// Hosted components in the running editor: the ActiveX tool's chooser, a
// Pointer device drawn out and bound on its binding page, its pointer
// following the channel in emulation and setting it when turned, and the
// form saved and read back with its control; the suite's components placed
// by the Trends and Devices tools' variants.

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <bit>
#include <cmath>

#include "../shell/linkwindow.h"
#include "editorwindow.h"
#include "forms/hosted/activexctl.h"
#include "forms/hosted/componentregistry.h"
#include "forms/hosted/insertactivexdlg.h"
#include "shell/applink.h"
#include "shell/logindlg.h"
#include "shell/popupgrid.h"
#include "shell/serverlink.h"

namespace {

// The number BeforeStart writes into the channel base as "channel 30". The tests read, write and
// compare the channel by this constant, so the two have to change together.
constexpr uint16_t kSetpoint = 30;

// Fixture for hosted components. BeforeStart prepares the component registry and the channel base,
// and the tests then work on the editor of the base fixture through real clicks, drags and keys.
// Dialogs are answered by handlers registered under the dialog's class name before the action that
// opens them. Such a handler arms a timer with WhenModal first and calls ExecWidget after it,
// because ExecWidget returns only when the dialog has closed.
class HostedWindowTest : public EditorWindowTest {
protected:
    // Scans the suite's folder into the process-wide registry, which the chooser and the controls
    // on forms depend on, then rewrites the channel base with an object, a channel and a message
    // of the tests' own.
    void BeforeStart() override {
        CComponentRegistry::Process().ScanFolder(QStringLiteral(SKV_SUITE_COMPONENTS_DIR));
        // A channel that no rule of the stand-in server moves.
        QFile base(m_dir.filePath(QStringLiteral("plant/plant.chb")));
        ASSERT_TRUE(base.open(QIODevice::ReadOnly));
        QByteArray text = base.readAll();
        base.close();
        // The new object goes in front of the first operator entry. A result of -1 means that
        // there is none, and the check for more than 0 stops on that before insert is given a bad
        // position.
        const qsizetype at = text.indexOf("operator ");
        ASSERT_GT(at, 0);
        // The value 25 on a scale of 0 to 100 puts the pointer at a quarter of its scale, which
        // the first test looks for. Object number 3 comes back there as the binding's sourceId.
        text.insert(at,
                    "object 3 \"Panel\"\nchannel 30 \"Setpoint\" analog min=0 max=100 "
                    "value=25\n\n");
        // The alarm viewer test filters for exactly this message: its class B is one character and
        // its text ends in "low".
        text.append("message B \"Tank low\"\n");
        // Truncate drops the old text, so the longer new text replaces the file instead of
        // overlaying it. The QFile closes itself and flushes when the function returns.
        ASSERT_TRUE(base.open(QIODevice::WriteOnly | QIODevice::Truncate));
        base.write(text);
    }

    // The ActiveX tool's chooser answered with the component of that name.
    void ChooseComponent(const QString& name) {
        // The name is captured by value because the handler runs later, when the tool is clicked,
        // and ChooseComponent has returned by then. The inner lambda may capture by reference,
        // since ExecWidget ends before the handler does.
        m_prompts.OnDialog(QStringLiteral("CInsertActiveXDlg"), [this, name](IModalDialog& d) {
            QTimer timer;
            WhenModal(timer, [&](QWidget* modal) {
                auto* list = modal->findChild<QListWidget*>(QStringLiteral("2218"));
                ASSERT_NE(list, nullptr);
                const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
                // Exactly one match is demanded, so front() below is valid and no second component
                // of the same name can be picked by chance.
                ASSERT_EQ(found.size(), 1);
                list->setCurrentItem(found.front());
                ClickButton(modal, QDialogButtonBox::Ok);
            });
            return d.ExecWidget(&Frame());
        });
    }
    QToolButton* EmulationButton() { return linkwindow::EmulationButton(Frame()); }
    // Has to run before emulation is used: the first test checks the emulation button only after
    // it, and writes to the channel with the session this login leaves in the application's state.
    void Login() {
        linkwindow::LoginThroughDialog(m_prompts, *m_app, QStringLiteral("chief"),
                                       QStringLiteral("boiler"));
    }
    // Reads the channel from the server side, not from what the control shows. The value travels
    // as 32 raw bits that are reinterpreted as a float, not converted. A read that leaves raw
    // alone gives 0.0.
    float ServerValue(uint16_t channel) {
        uint32_t raw = 0;
        m_app->ChannelLink().Link().Values()->ReadValue(channel, 0, &raw);
        return std::bit_cast<float>(raw);
    }
    // The pointer's place for a fraction of the scale: the point half way
    // along it, where the pointer is drawn red.
    static QPoint PointerAt(const QWidget* window, double fraction, double along = 0.5) {
        // The dial is the largest square in the window less 4 pixels, and at least 4. A window of
        // 160 by 160 gives a side of 156 around the centre (80, 80).
        const int side = std::max(4, std::min(window->width(), window->height()) - 4);
        const QPointF c(window->width() / 2.0, window->height() / 2.0);
        // The scale starts at 225 degrees and runs clockwise over 270. Fraction 0 is the lower
        // left, 0.25 gives 157.5 degrees, 0.5 gives 90 (straight up) and 1 gives -45, the lower
        // right.
        const double a = (225.0 - 270.0 * fraction) * M_PI / 180.0;
        const double r = side / 2.0 * along;
        // The sine is subtracted because y grows downwards on the screen. For fraction 0.5 in a
        // window of 160 by 160 the radius is 78 * 0.5 = 39, so the point is (80, 41).
        return (c + QPointF(std::cos(a) * r, -std::sin(a) * r)).toPoint();
    }
    // Tests for a clear red within limits instead of one exact colour, so a slightly blended pixel
    // of the pointer still counts.
    static bool IsPointer(const QImage& image, QPoint p) {
        const QColor c = image.pixelColor(p);
        return c.red() > 150 && c.green() < 90 && c.blue() < 90;
    }
    // Grabs the window anew on each call, so it can serve as a condition for WaitFor while the
    // control repaints.
    static bool PointerShows(QWidget* window, double fraction) {
        const QImage image = window->grab().toImage();
        return IsPointer(image, PointerAt(window, fraction));
    }
};

}  // namespace

// Follows one control through its whole life: chosen, drawn, bound, moved, run in emulation and
// reloaded. The channel goes from 25 to 75 by a write to the server and to 50 by a click on the
// dial. Both dialog handlers capture locals of the test by reference, so those have to outlive the
// clicks that open the dialogs.
TEST_F(HostedWindowTest, APointerDeviceIsChosenDrawnBoundRunTurnedAndSaved) {
    // The ActiveX tool asks for the control class.
    bool okWaitedForALine = false;
    m_prompts.OnDialog(QStringLiteral("CInsertActiveXDlg"), [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* list = modal->findChild<QListWidget*>(QStringLiteral("2218"));
            auto* suiteOnly = modal->findChild<QCheckBox*>(QStringLiteral("2224"));
            auto* buttons = modal->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(list && suiteOnly && buttons);
            EXPECT_EQ(modal->windowTitle(), QStringLiteral("Select ActiveX"));
            EXPECT_EQ(suiteOnly->text(), QStringLiteral("Velmora extensions only"));
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            // Read before any line is chosen. The result is kept for a check after ClickTool, when
            // the dialog is already closed.
            okWaitedForALine = !ok->isEnabled();
            QTest::mouseClick(suiteOnly, Qt::LeftButton);
            // The search comes after the click on the check box, so it runs on the filtered list
            // and also shows that the filter keeps the suite's own component.
            const QList<QListWidgetItem*> found =
                list->findItems(QStringLiteral("Pointer device"), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            list->setCurrentItem(found.front());
            EXPECT_TRUE(ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        return dialog.ExecWidget(&Frame());
    });
    // Drawn out, its property pages open: it is bound there, and Apply and
    // OK each apply.
    int pagesRun = 0;
    m_prompts.OnDialog(QStringLiteral("CActiveXPages"), [&](IModalDialog& dialog) {
        ++pagesRun;
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* tabs = modal->findChild<QTabWidget*>(QStringLiteral("Pages"));
            ASSERT_NE(tabs, nullptr);
            ASSERT_GE(tabs->count(), 1);
            EXPECT_EQ(tabs->tabText(0), QStringLiteral("Binding"));
            auto* object = modal->findChild<QComboBox*>(QStringLiteral("406"));
            auto* channel = modal->findChild<QComboBox*>(QStringLiteral("407"));
            auto* attribute = modal->findChild<QComboBox*>(QStringLiteral("408"));
            ASSERT_TRUE(object && channel && attribute);
            // The object is set before the channel is looked up, because Setpoint belongs to Panel
            // in the base. Each findText is evaluated just before its own setCurrentIndex.
            object->setCurrentIndex(object->findText(QStringLiteral("Panel")));
            channel->setCurrentIndex(channel->findText(QStringLiteral("Setpoint")));
            // The attribute is found by its stored number 0, not by its text, so the wording shown
            // in the list does not matter.
            attribute->setCurrentIndex(attribute->findData(0u));
            auto* buttons = modal->findChild<QDialogButtonBox*>();
            QTest::mouseClick(buttons->button(QDialogButtonBox::Apply), Qt::LeftButton);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        return dialog.ExecWidget(&Frame());
    });
    ClickTool(kToolActiveX);
    EXPECT_TRUE(okWaitedForALine);
    // Counted after the tool is chosen and before the drag, so that the difference of one is the
    // form the drag makes.
    const size_t before = m_screen->Root().DynamicChildren().size();
    Drag(QPoint(40, 40), QPoint(200, 200));
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 1);
    EXPECT_EQ(pagesRun, 1);
    auto* form = dynamic_cast<CActiveXCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->HasControl());
    EXPECT_EQ(form->ClassId(), PointerDeviceClsid());
    ItemBindingRec binding;
    // Checked before Binding() is used, since the lines below read the binding through the
    // control's own item.
    ASSERT_TRUE(form->ControlKeepsBindings());
    form->Item().Binding()->GetBinding(&binding);
    EXPECT_EQ(binding.channel, kSetpoint);
    EXPECT_EQ(binding.sourceId, 3u);
    QWidget* window = form->Item().Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), m_view->viewport());
    // The window is a child of the viewport, so its geometry is in viewport coordinates and equals
    // the dragged rectangle: from 40 to 200 is 160 each way.
    EXPECT_EQ(window->geometry(), QRect(40, 40, 160, 160));
    EXPECT_TRUE(m_node->IsModified());
    // Outside emulation the view has the mouse over the control: a click
    // selects the form, and the arrow keys move it with its window.
    Click(QPoint(120, 120));
    ASSERT_EQ(m_view->Selection().Count(), 1u);
    EXPECT_EQ(m_view->Selection().First(), form);
    m_view->setFocus();
    QTest::keyClick(m_view->viewport(), Qt::Key_Right);
    // Only the direction is checked, not the size of the step. The window keeps its shifted place
    // from here on, which does no harm below because PointerAt works from the window's width and
    // height alone.
    EXPECT_GT(window->geometry().left(), 40);
    m_view->ClearSelection(false);

    // In emulation its pointer follows the channel ...
    Login();
    QToolButton* emulation = EmulationButton();
    ASSERT_TRUE(emulation && emulation->isEnabled());
    QTest::mouseClick(emulation, Qt::LeftButton);
    ASSERT_TRUE(m_app->State().emulation);
    EXPECT_TRUE(WaitFor([&] { return PointerShows(window, 0.25); }));
    const float seventyFive = 75.0f;
    // Writes to the server under the login's session, past the control, so the pointer can only
    // learn of the change through the channel. The float is passed as its bit pattern, as
    // ServerValue reads it.
    ASSERT_EQ(m_app->ChannelLink().Link().Values()->WriteValue(
                  m_app->State().loginSession, kSetpoint, 0, std::bit_cast<uint32_t>(seventyFive)),
              S_OK);
    EXPECT_TRUE(WaitFor([&] { return PointerShows(window, 0.75); }));
    // Looked at only after the pointer has shown up at 0.75. The two checks together prove that it
    // moved and that no copy was left at the old place.
    EXPECT_FALSE(PointerShows(window, 0.25));
    // ... and turning it sets the channel, as the operator logged in.
    QTest::mouseClick(window, Qt::LeftButton, {}, PointerAt(window, 0.5, 0.6));
    // The click fell on a whole pixel, so its angle is not exact. At a radius of about 47 pixels
    // one pixel is some 1.2 degrees, or 0.45 of the 100 units spread over 270 degrees, well inside
    // the tolerance of 1.
    EXPECT_NEAR(ServerValue(kSetpoint), 50.0f, 1.0f);
    EXPECT_TRUE(WaitFor([&] { return PointerShows(window, 0.5); }));

    // Saved and read again, the form has its control and its binding.
    QTest::mouseClick(emulation, Qt::LeftButton);
    ASSERT_FALSE(m_app->State().emulation);
    // Dispatch is given only the command, so the node it is meant for is selected in the tree
    // before each call.
    Tree().SelectNode(m_node);
    m_app->Router().Dispatch(CPrjView::kCmdSave);
    EXPECT_FALSE(m_node->IsModified());
    Tree().SelectNode(m_node);
    m_app->Router().Dispatch(CPrjView::kCmdUnload);
    ASSERT_FALSE(m_node->IsLoaded());
    Tree().SelectNode(m_node);
    m_app->Router().Dispatch(CPrjView::kCmdLoad);
    ASSERT_TRUE(m_node->IsLoaded());
    // The screen and its form are looked up again through the node. The pointers taken before the
    // unload belong to the old objects and must not be used from here on.
    CScreen* screen = m_node->Groups()[0].screens[0].get();
    // The drawn form was the last dynamic child when it was saved, so back() also checks that the
    // order survives.
    auto* read = dynamic_cast<CActiveXCtl*>(screen->Root().DynamicChildren().back().get());
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->HasControl()) << read->MissingReason().toStdString();
    read->Item().Binding()->GetBinding(&binding);
    EXPECT_EQ(binding.channel, kSetpoint);
    EXPECT_EQ(read->ItemRect().Normalized().Width(), 160);
}

// The handler returns false without showing the dialog, which stands for Cancel. The tool is
// waited for because it need not have changed by the time ClickTool returns.
TEST_F(HostedWindowTest, ACancelledChooserGoesBackToTheSelectionTool) {
    m_prompts.OnDialog(QStringLiteral("CInsertActiveXDlg"), [](IModalDialog&) { return false; });
    ClickTool(kToolActiveX);
    EXPECT_TRUE(WaitFor([&] { return Frame().CurrentTool() == kNoTool; }));
}

// The dialog is accepted with no line selected, so choosing the tool goes through and the failure
// shows only when the drag tries to create the form. The screen must then have as many forms as
// before, and the user gets the message.
TEST_F(HostedWindowTest, AClassThatCannotBeMadeIsRefusedWithAMessage) {
    // An all-zero class, as a choice without a line would leave it.
    m_prompts.OnDialog(QStringLiteral("CInsertActiveXDlg"), [](IModalDialog& d) {
        static_cast<CInsertActiveXDlg&>(d).Select(-1);
        return true;
    });
    ClickTool(kToolActiveX);
    const size_t before = m_screen->Root().DynamicChildren().size();
    Drag(QPoint(40, 40), QPoint(120, 120));
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), before);
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(m_prompts.ShownMessages().back().text,
              QStringLiteral("Can't create component instance!"));
}

// Uses a screen that comes with the example project instead of one drawn here, so it covers
// loading controls with their properties and bindings. It relies on the components that
// BeforeStart registered.
TEST_F(HostedWindowTest, TheExamplesInstrumentsScreenShowsItsPointerDevice) {
    CNode* tanks = nullptr;
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (e.node->Name() == "Tanks") tanks = e.node.get();
    ASSERT_NE(tanks, nullptr);
    Tree().SelectNode(tanks);
    m_app->Router().Dispatch(CPrjView::kCmdLoad);
    ASSERT_TRUE(tanks->IsLoaded());
    CScreen* instruments = nullptr;
    // Only the node's last group is searched, and only after the load.
    for (const auto& screen : tanks->Groups().back().screens)
        if (screen->Name() == QStringLiteral("Instruments")) instruments = screen.get();
    ASSERT_NE(instruments, nullptr);
    Tree().SelectScreen(instruments);
    CSvView* view = Frame().OpenSelectedScreen();
    ASSERT_NE(view, nullptr);
    // Gives the first form on the screen with that class, or nullptr. The type test comes first
    // because ClassId exists only on CActiveXCtl. The screen keeps ownership of the form.
    const auto find = [&](const CLSID& clsid) -> CActiveXCtl* {
        for (const auto& form : instruments->Root().DynamicChildren())
            if (auto* ax = dynamic_cast<CActiveXCtl*>(form.get()); ax && ax->ClassId() == clsid)
                return ax;
        return nullptr;
    };
    CActiveXCtl* pointer = find(PointerDeviceClsid());
    ASSERT_NE(pointer, nullptr);
    ASSERT_TRUE(pointer->HasControl()) << pointer->MissingReason().toStdString();
    ASSERT_NE(pointer->Item().Window(), nullptr);
    // The control's window belongs to the view just opened for this screen, not to m_view, which
    // shows another one.
    EXPECT_EQ(pointer->Item().Window()->parentWidget(), view->viewport());
    EXPECT_EQ(pointer->Item().Control()->Object()->property("Caption").toString(),
              QStringLiteral("Level"));
    ItemBindingRec b;
    pointer->Item().Binding()->GetBinding(&b);
    EXPECT_EQ(b, (ItemBindingRec{2, 20, 0, 0}));
    // Beside it, a Universal trend of two curves.
    CActiveXCtl* trend = find(UniversalTrendClsid());
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(trend->HasControl());
    std::vector<ItemBindingRec> curves;
    trend->Item().Binding()->GetBindings(&curves);
    // The whole vector is compared, so the order of the curves counts as well as their number:
    // object 2 with channel 20 first, then object 1 with channel 10.
    EXPECT_EQ(curves, (std::vector<ItemBindingRec>{{2, 20, 0, 0}, {1, 10, 0, 0}}));
}

// A Universal trend drawn out narrow: its time axis labels only the
// divisions whose labels stand apart, and no two labels run together.
TEST_F(HostedWindowTest, ANarrowTrendKeepsItsTimeLabelsApart) {
    // The property pages are accepted as they come up, as this test is about drawing and needs no
    // binding.
    m_prompts.OnDialog(QStringLiteral("CActiveXPages"), [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) { ClickButton(modal, QDialogButtonBox::Ok); });
        return dialog.ExecWidget(&Frame());
    });
    ChooseVariant(kToolTrends, kVariantUniversalTrend);
    // An ASSERT that fails inside ChooseVariant leaves only that helper, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
    Drag(QPoint(40, 40), QPoint(300, 200));
    auto* trend = dynamic_cast<CActiveXCtl*>(LastDynamic());
    ASSERT_TRUE(trend && trend->HasControl());
    QWidget* window = trend->Item().Window();
    ASSERT_NE(window, nullptr);
    // The strip of the time labels, once the control has drawn them: runs
    // of columns with ink in the lowest rows with text, apart where 6 or
    // more columns have none (the glyphs of one label stand closer).
    const auto labelRuns = [&] {
        const QImage image = window->grab().toImage();
        // Ink is any dark pixel. The grey limit of 100 leaves out light grid lines and the
        // background.
        const auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) < 100; };
        int bottom = image.height() - 1;
        // Moves up from the lowest row while rows are blank. The inner lambda returns true for a
        // row without ink, and the loop ends at the lowest row that has some, or at 0.
        while (bottom > 0 && [&] {
            for (int x = 0; x < image.width(); ++x)
                if (ink(x, bottom)) return false;
            return true;
        }())
            --bottom;
        std::vector<std::pair<int, int>> runs;
        // When the lowest ink lies in the upper half, the time labels are not drawn yet. The empty
        // result makes the wait below try again.
        if (bottom <= image.height() / 2) return runs;
        // The strip is about one text line high. With a font height of 15 it starts at bottom - 11
        // and covers 12 rows.
        const int top = bottom - window->fontMetrics().height() + 4;
        // Starting at 6 lets ink in the very first column open a run, so runs.back() below never
        // meets an empty vector.
        int blank = 6;
        for (int x = 0; x < image.width(); ++x) {
            bool any = false;
            for (int y = top; y <= bottom && !any; ++y) any = ink(x, y);
            // Ink in columns 10 to 14 and 18 to 20 makes one run (10, 20), because the gap is 3
            // columns. Ink again at 28, after 7 blank columns, opens the next run.
            if (any && blank >= 6) runs.push_back({x, x});
            if (any) runs.back().second = x;
            blank = any ? 0 : blank + 1;
        }
        return runs;
    };
    // Drawn and settled: the same labels in two grabs in a row.
    std::vector<std::pair<int, int>> runs;
    ASSERT_TRUE(WaitFor([&] {
        std::vector<std::pair<int, int>> now = labelRuns();
        // The vector runs still holds the previous grab here and is replaced only after the
        // comparison. It starts empty, so the first grab can never count as settled.
        const bool settled = now.size() >= 3 && now == runs;
        runs = std::move(now);
        return settled;
    })) << runs.size()
        << " labels";
    // The first run may touch the value labels; the others are one label
    // each, the last one whole inside the edge.
    std::vector<int> widths;
    for (size_t i = 1; i < runs.size(); ++i) widths.push_back(runs[i].second - runs[i].first + 1);
    // At least 3 runs were required above, so at least 2 widths remain and the minimum exists.
    const int narrowest = *std::min_element(widths.begin(), widths.end());
    // Two labels run together would be more than twice the narrowest. With a narrowest label of 20
    // pixels the limit is 30, which leaves room for labels with wider digits.
    for (const int w : widths) EXPECT_LT(w, narrowest * 3 / 2) << "labels run together";
}

// The Trends tool's third and fourth variants and the Devices tool's second
// place the suite's components: picked from the variants that open on a
// second click of the tool's button, drawn out, their pages shown with the
// control's own page, the control's window over the form, drawing.
TEST_F(HostedWindowTest, TheTrendsAndDevicesVariantsPlaceTheSuitesComponents) {
    const struct {
        CommandId tool;
        uint16_t variant;
        const CLSID& clsid;
        const char* firstPage;
        QPoint at;  // apart, as a press on a placed one selects it
    } cases[] = {
        {kToolTrends, kVariantUniversalTrend, UniversalTrendClsid(), "Curves", {40, 40}},
        {kToolTrends, kVariantProfileTrend, ProfileTrendClsid(), "Curves", {360, 40}},
        {kToolDevices, kVariantPointerDevice, PointerDeviceClsid(), "Binding", {40, 260}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        QStringList tabs;
        // Registered anew for each case because it captures this pass's tabs by reference.
        m_prompts.OnDialog(QStringLiteral("CActiveXPages"), [&](IModalDialog& dialog) {
            QTimer timer;
            WhenModal(timer, [&](QWidget* modal) {
                auto* pages = modal->findChild<QTabWidget*>(QStringLiteral("Pages"));
                ASSERT_NE(pages, nullptr);
                for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
                ClickButton(modal, QDialogButtonBox::Ok);
            });
            return dialog.ExecWidget(&Frame());
        });
        Frame().Actions()->UpdateAll();
        QAction* action = Frame().Actions()->Find(c.tool);
        ASSERT_NE(action, nullptr);
        QWidget* button = Frame().FormToolBar(true)->widgetForAction(action);
        ASSERT_TRUE(button && button->isEnabled());
        // The first click is needed only when the tool is not yet the current one. The click after
        // it then falls on the button of the current tool and opens the picker.
        if (Frame().CurrentTool() != int(c.tool)) QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        CPopupGrid* picker = Frame().VariantPicker();
        ASSERT_TRUE(picker->IsOpen());
        const std::vector<uint16_t>& cells = picker->State().Cells();
        // The picker is addressed by cell position, so the variant's number is first turned into
        // its index among the cells.
        const auto at = std::find(cells.begin(), cells.end(), c.variant);
        ASSERT_NE(at, cells.end());
        QTest::mouseClick(picker, Qt::LeftButton, {},
                          picker->State().CellRect(int(at - cells.begin())).center());
        ASSERT_EQ(Frame().ToolVariant(c.tool), c.variant);

        const size_t before = m_screen->Root().DynamicChildren().size();
        // From (40, 40) the drag ends at (340, 240), which stays clear of the other two starting
        // points at x 360 and y 260.
        Drag(c.at, c.at + QPoint(300, 200));
        ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 1);
        auto* form = dynamic_cast<CActiveXCtl*>(LastDynamic());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ClassId(), c.clsid);
        ASSERT_TRUE(form->HasControl()) << form->MissingReason().toStdString();
        ASSERT_FALSE(tabs.isEmpty());
        EXPECT_EQ(tabs.front(), QLatin1String(c.firstPage)) << tabs.join(u',').toStdString();
        QWidget* window = form->Item().Window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->parentWidget(), m_view->viewport());
        EXPECT_EQ(window->geometry(), QRect(c.at, QSize(300, 200)));
        // Something drawn: more than one colour in the control's window.
        const QImage image = window->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        // Samples every third pixel both ways, about 100 by 67 points in a window of 300 by 200.
        // At least three different colours must turn up, so a plain fill with a one-colour frame
        // is not enough.
        EXPECT_GT(colours.size(), 2);
    }
}

// The patterns are typed on the page before the control goes on the screen for good. The test then
// checks them twice: as a property of the control and by what the viewer lists in emulation.
TEST_F(HostedWindowTest, TheAlarmViewersPropertiesPageSetsItsFilterPatterns) {
    ChooseComponent(QStringLiteral("Alarm viewer"));
    QStringList tabs;
    m_prompts.OnDialog(QStringLiteral("CActiveXPages"), [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* pages = modal->findChild<QTabWidget*>(QStringLiteral("Pages"));
            ASSERT_NE(pages, nullptr);
            for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
            auto* classes = modal->findChild<QLineEdit*>(QStringLiteral("ClassPattern"));
            auto* messages = modal->findChild<QLineEdit*>(QStringLiteral("MessagePattern"));
            ASSERT_TRUE(classes && messages);
            // Selecting everything first makes the typed pattern replace the one in the field
            // instead of adding to it.
            classes->selectAll();
            QTest::keyClicks(classes, QStringLiteral("?"));
            messages->selectAll();
            QTest::keyClicks(messages, QStringLiteral("*low"));
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return dialog.ExecWidget(&Frame());
    });
    ClickTool(kToolActiveX);
    const size_t before = m_screen->Root().DynamicChildren().size();
    Drag(QPoint(40, 40), QPoint(340, 200));
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 1);
    auto* form = dynamic_cast<CActiveXCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->HasControl()) << form->MissingReason().toStdString();
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Properties"), QStringLiteral("Form binding")}));
    QObject* viewer = form->Item().Control()->Object();
    EXPECT_EQ(viewer->property("MessagePattern").toString(), QStringLiteral("*low"));

    // In emulation only the message the patterns take shows.
    Login();
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
    ASSERT_TRUE(m_app->State().emulation);
    // The list is compared as a whole, so a message of the base that got past the patterns would
    // keep the wait from ending well. "B Tank low" is the message added in BeforeStart.
    EXPECT_TRUE(WaitFor([&] {
        return viewer->property("Lines").toStringList() ==
               QStringList{QStringLiteral("B Tank low")};
    })) << viewer->property("Lines").toStringList().join(u',').toStdString();
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
}

// A new Pointer device's Binding page starts on the first object of the
// base with its channels listed; OK alone binds it to the first channel,
// which the pointer then shows in emulation.
TEST_F(HostedWindowTest, ANewPointerDevicesBindingPageBindsTheFirstObjectShown) {
    ChooseComponent(QStringLiteral("Pointer device"));
    QString object, channel;
    m_prompts.OnDialog(QStringLiteral("CActiveXPages"), [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* objects = modal->findChild<QComboBox*>(QStringLiteral("406"));
            auto* channels = modal->findChild<QComboBox*>(QStringLiteral("407"));
            ASSERT_TRUE(objects && channels);
            // Reads what the page chose by itself; nothing is picked in the lists before OK. The
            // texts are kept in the test's locals and checked after the drag.
            object = objects->currentText();
            channel = channels->currentText();
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return dialog.ExecWidget(&Frame());
    });
    ClickTool(kToolActiveX);
    Drag(QPoint(40, 40), QPoint(200, 200));
    auto* form = dynamic_cast<CActiveXCtl*>(LastDynamic());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->HasControl()) << form->MissingReason().toStdString();
    EXPECT_EQ(object, QStringLiteral("Boiler"));
    EXPECT_EQ(channel, QStringLiteral("Temp"));
    ItemBindingRec binding;
    form->Item().Binding()->GetBinding(&binding);
    // The numbers behind the texts: Boiler is object 1 and its channel Temp is 10.
    EXPECT_EQ(binding.sourceId, 1u);
    EXPECT_EQ(binding.channel, 10u);

    Login();
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
    ASSERT_TRUE(m_app->State().emulation);
    QObject* pointer = form->Item().Control()->Object();
    // Any value other than 0 will do, since the test shows only that a value reaches the control,
    // not which one.
    EXPECT_TRUE(WaitFor([&] { return pointer->property("Value").toDouble() != 0.0; }));
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
}
