// The editor as a new user starts it, with its own prompts (real dialogs
// and message boxes on screen) and no profile yet: the panes' first sizes,
// the style bar coming without moving the screens, Print Preview's size;
// and the keyboard after a dialog. Every key goes where the user's keyboard
// sends it, to the focus widget of the active window: a modal dialog opened
// through its key or menu entry and closed leaves the keys to the main
// window; a refused and then an accepted login gives the Emulation button
// back and says so in the status bar.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <deque>
#include <set>

#include "../shell/linkwindow.h"
#include "blocks/toolstylebar.h"
#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/svdoc.h"
#include "shell/applink.h"
#include "shell/ctltable.h"
#include "shell/formtools.h"
#include "shell/logindlg.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

using linkwindow::WaitFor;

// The widget a key goes to: the focus widget, else the active window.
QWidget* KeyTarget() {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

class StartWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        options.attachStyleBar = [this](CSvFrame& f, IPrompts& p, const CStringTable& s) {
            m_bar = AttachStyleBar(f, p, s);
        };
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        Frame().show();
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        // The node loaded and its first screen opened as the user does:
        // a double click in the tree each.
        CPrjView& tree = *Frame().ProjectView();
        tree.SelectNode(m_node);
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
        tree.SelectScreen(m_node->Groups()[0].screens[0].get());
        ASSERT_NE(Frame().OpenSelectedScreen(), nullptr);
        ASSERT_TRUE(WaitFor([] { return KeyTarget() != nullptr; }));
    }
    void TearDown() override {
        m_closer.stop();
        if (m_app && m_app->State().emulation) m_app->Router().Dispatch(CAppLink::kCmdEmulation);
        m_app.reset();
    }

    CSvFrame& Frame() { return *m_app->Frame(); }

    // A key as the user presses it, some moments after whatever came before.
    void Press(int key, Qt::KeyboardModifiers mods = {}) {
        QTest::qWait(50);
        QWidget* target = KeyTarget();
        ASSERT_NE(target, nullptr) << "no window takes the keys";
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    // Runs once, inside the next modal loop, on the modal widget once it has
    // the keys (or after half a second without them); steps queued one after
    // another take the modal widgets that come one after another.
    void WhenUp(std::function<void(QWidget*)> action) {
        m_steps.push_back(std::move(action));
        if (m_closer.isActive()) return;
        m_closer.disconnect();
        m_closer.setInterval(5);
        m_waited = 0;
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_handled) return;
            if (!modal->isActiveWindow() && ++m_waited < 100) return;
            m_waited = 0;
            m_handled = modal;
            const auto step = std::move(m_steps.front());
            m_steps.pop_front();
            if (m_steps.empty()) m_closer.stop();
            step(modal);
        });
        m_closer.start();
    }
    // A menu entry clicked as the user does: the menu bar's title, then
    // the entry in the popup.
    void ClickMenu(const QString& title, CommandId id) {
        QMenuBar* bar = Frame().menuBar();
        QAction* top = nullptr;
        for (QAction* a : bar->actions())
            if (a->text().remove(u'&') == title) top = a;
        ASSERT_NE(top, nullptr) << title.toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        QMenu* menu = top->menu();
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        QAction* entry = Frame().Actions()->Find(id);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }
    QToolButton* EmulationButton() { return linkwindow::EmulationButton(Frame()); }
    bool EmulationButtonEnabled() {
        // The button as the idle update leaves it, not brought up to date.
        QAction* action = Frame().Actions()->Find(CAppLink::kCmdEmulation);
        return action && action->isEnabled();
    }
    // Ctrl+F5 from the keyboard starts emulation and again stops it.
    void EmulationByKeys() {
        ASSERT_TRUE(WaitFor([&] { return EmulationButtonEnabled(); }));
        Press(Qt::Key_F5, Qt::ControlModifier);
        ASSERT_TRUE(m_app->State().emulation) << "Ctrl+F5 reached "
                                              << (KeyTarget() ? KeyTarget()->metaObject()->className()
                                                              : "nothing");
        Press(Qt::Key_F5, Qt::ControlModifier);
        EXPECT_FALSE(m_app->State().emulation);
    }
    // Types into the Login dialog's edits and presses Enter, all by keys.
    void TypeLogin(const QString& name, const QString& password,
                   std::function<void(QWidget*)> then = {}) {
        WhenUp([name, password](QWidget* modal) {
            ASSERT_NE(qobject_cast<CLoginDlgWidget*>(modal), nullptr);
            QWidget* edit = QApplication::focusWidget();
            ASSERT_EQ(edit, static_cast<CLoginDlgWidget*>(modal)->OperatorEdit());
            static_cast<QLineEdit*>(edit)->selectAll();
            QTest::keyClicks(edit, name);
            QTest::keyClick(edit, Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), password);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        if (then) WhenUp(std::move(then));
        Press(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    }
    // A splitter handle dragged by the mouse, in steps as the user drags.
    static void DragHandle(QSplitterHandle* handle, int dy) {
        const QPoint start = handle->mapToGlobal(handle->rect().center());
        auto send = [handle](QEvent::Type type, QPoint global, Qt::MouseButton button,
                             Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), button,
                          held, {});
            QApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) {
            send(QEvent::MouseMove, start + QPoint(0, dy * step / 4), Qt::NoButton, Qt::LeftButton);
            QTest::qWait(5);
        }
        send(QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::LeftButton, Qt::NoButton);
    }
    QString StatusText() { return Frame().findChild<QLabel*>(QStringLiteral("Pane0"))->text(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CSvApp> m_app;
    CNode* m_node = nullptr;
    CToolStyleBar* m_bar = nullptr;
    QTimer m_closer;
    std::deque<std::function<void(QWidget*)>> m_steps;
    QPointer<QWidget> m_handled;
    int m_waited = 0;
};

}  // namespace

TEST_F(StartWindowTest, KeysReachTheWindowAfterADialogClosesWithoutAClick) {
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"Settings by Ctrl+G", [&] { Press(Qt::Key_G, Qt::ControlModifier); }},
        {"Service by Ctrl+T", [&] { Press(Qt::Key_T, Qt::ControlModifier); }},
        {"Settings from the Tools menu", [&] { ClickMenu(QStringLiteral("Tools"), 3026); }},
        {"About from the Help menu", [&] { ClickMenu(QStringLiteral("Help"), 57664); }},
        {"Print Setup from the File menu", [&] { ClickMenu(QStringLiteral("File"), 57606); }},
        {"Login by its key", [&] {
             Press(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        WhenUp([&](QWidget* modal) {
            seen = true;
            // Escape as the keyboard sends it, to the dialog's focus widget.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && modal->isAncestorOf(focus) ? focus : modal, Qt::Key_Escape);
        });
        c.open();
        ASSERT_TRUE(WaitFor([&] { return seen && !QApplication::activeModalWidget(); }));
        QTest::qWait(50);
        EXPECT_EQ(QApplication::activeWindow(), &Frame());
        EmulationByKeys();
    }
}

TEST_F(StartWindowTest, ARefusedThenAnAcceptedLoginGivesEmulationBackAndSaysSo) {
    // The refusal's message box, closed by Enter.
    bool told = false;
    TypeLogin(QStringLiteral("chief"), QStringLiteral("wrong"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        told = box->text().contains(QStringLiteral("refused"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal,
                        Qt::Key_Return);
    });
    ASSERT_TRUE(WaitFor([&] { return told && !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(m_app->State().accessGranted);
    ASSERT_TRUE(WaitFor([&] { return !EmulationButtonEnabled(); }));
    EXPECT_FALSE(StatusText().contains(QStringLiteral("chief")));

    TypeLogin(QStringLiteral("chief"), QStringLiteral("boiler"));
    ASSERT_TRUE(WaitFor([&] { return !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(m_app->State().accessGranted);
    // No click anywhere: the button enables by itself, the status bar says
    // who is logged in, and the key starts emulation.
    EXPECT_TRUE(WaitFor([&] { return EmulationButtonEnabled(); }));
    QToolButton* button = EmulationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(StatusText().toStdString(), "Logged in as chief.");
    EmulationByKeys();
}

TEST_F(StartWindowTest, TheFirstStartGivesThePanesRoomAndTheStyleBarMovesNothing) {
    QWidget* tree = Frame().ProjectView();
    QMdiArea* screens = Frame().ScreenPane();
    // Room for the tree's names and for the style bar of most forms.
    EXPECT_GE(tree->width(), 250);
    // Whatever comes up on the way (the ActiveX tool's chooser, a question)
    // is closed as the user closes it.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start();
    const int column = tree->width();
    QPoint screensAt;
    int screensWidth = 0;
    const auto remember = [&] {
        screensAt = screens->mapTo(&Frame(), QPoint());
        screensWidth = screens->width();
    };
    // The screens and the column stay where they were, and the bar's blocks
    // scroll inside it rather than widen it.
    const auto expectStill = [&](const QString& what) {
        QTest::qWait(20);
        EXPECT_EQ(screens->mapTo(&Frame(), QPoint()), screensAt) << what.toStdString();
        EXPECT_EQ(screens->width(), screensWidth) << what.toStdString();
        EXPECT_EQ(tree->width(), column) << what.toStdString();
    };
    remember();
    // Every tool as the user picks it: its toolbar button.
    for (const bool dynamic : {false, true}) {
        QToolBar* bar = Frame().FormToolBar(dynamic);
        ASSERT_NE(bar, nullptr);
        for (QAction* action : bar->actions()) {
            if (action->isSeparator() || !IsFormTool(CCommandActions::IdOf(action))) continue;
            const QString what = QStringLiteral("tool ") + action->text();
            Frame().Actions()->UpdateAll();
            if (!action->isEnabled()) continue;
            QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !QApplication::activeModalWidget(); }));
            expectStill(what);
            // The tree keeps a usable height above the bar, and the bar has
            // the rest of the column.
            if (m_bar && m_bar->isVisible()) {
                EXPECT_GE(tree->height(), 200) << what.toStdString();
                EXPECT_GE(m_bar->height(), 300) << what.toStdString();
            }
        }
    }
    // Every kind of form of the example selected, one at a time, by a double
    // click in the form table (opened by its splitter), and every screen's
    // forms at once by Ctrl+A.
    QSplitter* split = qobject_cast<QSplitter*>(screens->parentWidget());
    ASSERT_NE(split, nullptr);
    DragHandle(split->handle(1), 200);
    ASSERT_TRUE(WaitFor([&] { return split->sizes().value(0) > 100; }));
    remember();
    CCtlTable* table = Frame().FormTable();
    std::set<int> kinds;
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries()) {
        CNode* node = e.node.get();
        if (!node->IsLoaded()) {
            Frame().ProjectView()->SelectNode(node);
            m_app->Router().Dispatch(CPrjView::kCmdLoad);
        }
        for (CScreen* screen : node->AllScreens()) {
            Frame().ProjectView()->SelectScreen(screen);
            CSvView* view = Frame().OpenSelectedScreen();
            ASSERT_NE(view, nullptr);
            for (int tab = 0; tab < 2; ++tab) {
                QTest::mouseClick(table->Tabs(), Qt::LeftButton, {},
                                  table->Tabs()->tabRect(tab).center());
                QTableView* list = table->List();
                for (int row = 0; row < table->Model().RowCount(); ++row) {
                    const CSkvItem* form = table->Model().FormAt(row);
                    // The table only beeps for free forms; Ctrl+A takes them.
                    if (!form || IsFreeFormKind(form->GetKind()) ||
                        !kinds.insert(form->GetKind()).second)
                        continue;
                    list->scrollTo(table->Model().index(row, 0));
                    const QPoint shown =
                        list->visualRect(table->Model().index(row, CFormRowModel::kColItem))
                            .center();
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, shown);
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, shown);
                    EXPECT_EQ(view->Selection().First(), form);
                    expectStill(QStringLiteral("form of kind %1 on %2")
                                    .arg(form->GetKind())
                                    .arg(screen->Name()));
                }
            }
            view->setFocus();
            QTest::keyClick(view->viewport(), Qt::Key_A, Qt::ControlModifier);
            expectStill(QStringLiteral("every form of ") + screen->Name());
        }
    }
    EXPECT_GE(kinds.size(), 20u);
}

TEST_F(StartWindowTest, TheScreenWindowFitsThePaneThatTheFormTableSplitterLeaves) {
    QMdiArea* pane = Frame().ScreenPane();
    auto* splitter = qobject_cast<QSplitter*>(pane->parentWidget());
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->sizes().value(0), 0);
    QMdiSubWindow* sub = pane->subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    // The screen's whole window fits the pane at first; a smaller pane cuts
    // it to the pane's size, at the pane's top-left corner.
    const QSize whole = sub->size();
    ASSERT_LE(whole.height(), pane->viewport()->height());
    const auto fits = [&] {
        return sub->pos().manhattanLength() <= 2 &&
               sub->size() == whole.boundedTo(pane->viewport()->size());
    };
    ASSERT_TRUE(WaitFor(fits));
    // Opened, the form table takes the top; the window is the rest.
    DragHandle(splitter->handle(1), 250);
    ASSERT_TRUE(WaitFor([&] { return splitter->sizes().value(0) > 200; }));
    ASSERT_LT(pane->viewport()->height(), whole.height());
    EXPECT_TRUE(WaitFor(fits)) << sub->height() << " in " << pane->viewport()->height();
    // Dragged back, the window grows with the pane.
    DragHandle(splitter->handle(1), -250);
    ASSERT_TRUE(WaitFor([&] { return splitter->sizes().value(0) < 30; }));
    ASSERT_GE(pane->viewport()->height(), whole.height());
    EXPECT_TRUE(WaitFor(fits)) << sub->height() << " in " << pane->viewport()->height();
}

TEST_F(StartWindowTest, PrintPreviewOpensLargeWithTheWholePageInView) {
    QSize size;
    qreal zoom = 0;
    bool fits = false;
    WhenUp([&](QWidget* modal) {
        size = modal->size();
        if (auto* preview = modal->findChild<QPrintPreviewWidget*>()) {
            zoom = preview->zoomFactor();
            fits = preview->zoomMode() == QPrintPreviewWidget::FitInView;
        }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal,
                        Qt::Key_Escape);
    });
    ClickMenu(QStringLiteral("File"), 57609);
    ASSERT_TRUE(WaitFor([&] { return size.isValid() && !QApplication::activeModalWidget(); }));
    EXPECT_GE(size.width(), 640);
    EXPECT_GE(size.height(), 480);
    EXPECT_TRUE(fits);
    // A page of A4 fitted into that height shows at a third or more.
    EXPECT_GE(zoom, 0.3);
}
