// The editor's File and Help commands around the project as a whole, in the
// real window under the offscreen platform: File > New, a project file
// dropped on the window, Print Setup, the About box, the Snap to Grid mark,
// a load's percent in the prompt pane, and the one message in which a load
// tells what its forms noted.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "items/bitmapitem.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/rawitem.h"
#include "platform/io/appprofile.h"
#include "platform/io/binarywriter.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/aboutdlg.h"
#include "shell/appstate.h"
#include "shell/printsetupdlg.h"
#include "shell/settssheet.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

// Asks the condition up to 250 times with 10 ms of event loop between tries, so it gives up after
// about 2.5 seconds. The return asks once more, which counts a change made during the last wait.
// The condition must therefore bear repeated calls and stay true once it has become so.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 250 && !condition(); ++i) QTest::qWait(10);
    return condition();
}

// The menu bar's menu of that title, opened by a click on its title (its
// entries are brought up to date as it opens).
QMenu* OpenMenu(CSvFrame& frame, const QString& title) {
    QMenuBar* bar = frame.menuBar();
    for (QAction* a : bar->actions()) {
        // The ampersand that marks the access key is taken out before the comparison, so "File"
        // finds a title stored as "&File". Actions without a menu are passed over.
        if (!a->menu() || a->text().remove(u'&') != title) continue;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
        // Null stands for a menu that did not open in time as well as for a title that was not
        // found, so callers check the pointer before they use it.
        return WaitFor([a] { return a->menu()->isVisible(); }) ? a->menu() : nullptr;
    }
    return nullptr;
}

// Looks the entry up by its command id, so the result does not depend on its text or the language.
// Null when the menu has no such entry.
QAction* EntryOf(QMenu* menu, CommandId id) {
    for (QAction* a : menu->actions())
        if (CCommandActions::IdOf(a) == id) return a;
    return nullptr;
}

// Clicks the command's entry of the open menu. False, and the menu closed,
// when the entry is disabled.
bool ClickEntry(QMenu* menu, CommandId id) {
    QAction* entry = EntryOf(menu, id);
    // A missing entry counts as a disabled one. The menu is closed on this path because an open
    // popup would take the mouse and key events the test sends next.
    if (!entry || !entry->isEnabled()) {
        menu->close();
        return false;
    }
    // The click is delivered before this line returns, so the tests queue their answers and dialog
    // handlers first and look at the results right after.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    return true;
}

// A line's record with bytes after it that no line reads.
std::unique_ptr<CRawItem> OverlongLine() {
    CLineItem line;
    line.SetItemRect(CRect(10, 200, 60, 150));
    RecordFormat format;
    format.encoding = FileEncoding::Utf16;
    format.version = kCurrentFileVersion;
    BinaryWriter w(format);
    line.Save(w, kKindLine);
    // Four bytes beyond what the line's own Save wrote. The record still starts as a valid line,
    // but a reader that takes just the line's fields stops short of its end; the load test needs
    // this to get a note for the form.
    w.U32(0xDEADBEEF);
    // The raw item gets the bytes together with the format they were written in, so encoding and
    // version stay with the data they describe.
    return std::make_unique<CRawItem>(w.Data(), w.Format(), true, QStringLiteral("test"));
}

// Gives each test its own copy of the example plant in a temporary folder, an editor whose prompts
// are scripted, and helpers that work the window through clicks, keys and drops. SetUp only writes
// the files; a test calls Start itself, so it can put a profile in place first, or end the program
// and start it again on the same folder.
class FileWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
    }
    // Ends the program while the folder, the prompts and the emulation target it was given still
    // exist.
    void TearDown() override { m_app.reset(); }

    QString ProjectPath() const { return m_dir.filePath(plantexample::kProjectFile); }
    // Can be called again after m_app.reset() to play a second start: folder and profile are the
    // same, so what the first run saved is read back. It returns void because the ASSERT macros
    // can be used only in such a function.
    void Start() {
        SvAppOptions options;
        options.showSplash = false;
        // The program holds the address of m_prompts. When a test assigns a fresh ScriptedPrompts,
        // the object is emptied in place and the program goes on using it, with the counts of
        // messages, dialogs and beeps back at zero.
        options.prompts = &m_prompts;
        // The profile lies in the temporary folder, so a test neither reads nor changes the
        // settings of the user who runs it.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({ProjectPath()}));
        ASSERT_NE(m_app->Frame(), nullptr);
        Frame().show();
        Frame().activateWindow();
        // Qt runs a window's shortcuts only while that window is active, so the tests' key clicks
        // would be lost without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    // Gives the first entry of that name, or null. The tree keeps ownership: the pointer is good
    // only as long as the entry is, so not after the project is closed or the program reset.
    CNode* NodeNamed(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) return e.node.get();
        return nullptr;
    }
    // The node's Load from its context menu in the node tree.
    CNode* LoadFromTheTree(const QString& name) {
        CNode* node = NodeNamed(name);
        if (!node) return nullptr;
        Tree().setCurrentIndex(0);
        QTreeView* view = Tree().NodeTreeView();
        auto* model = static_cast<QStandardItemModel*>(view->model());
        QStandardItem* item = nullptr;
        // A row is recognized by the handle stored in its item, which the tree turns back into a
        // record to compare with the node. Row texts play no part, and only top-level rows are
        // looked at.
        for (int row = 0; row < model->rowCount(); ++row)
            if (m_app->Doc()->NodeTree().Record(
                    model->item(row)->data(CPrjView::kHandleRole).value<quint64>()) == node)
                item = model->item(row);
        if (!item) return nullptr;
        view->setCurrentIndex(item->index());
        bool clicked = false;
        // Queued before the menu is asked for, because the menu holds up the emit below until it
        // closes. The timer then fires inside the menu's event loop, finds it as the active popup
        // and clicks Load.
        QTimer::singleShot(0, [&clicked] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu) clicked = ClickEntry(menu, CPrjView::kCmdLoad);
        });
        emit view->customContextMenuRequested(view->visualRect(item->index()).center());
        EXPECT_TRUE(clicked);
        // The node is returned even when the click failed, since EXPECT does not stop the
        // function. Callers therefore also check IsLoaded before they go on.
        return node;
    }
    QToolButton* ToolbarButton(CommandId id) {
        // Brings the enabled states up to date first, so a caller can test the button's isEnabled
        // right after a change of state.
        Frame().Actions()->UpdateAll();
        QAction* action = Frame().Actions()->Find(id);
        if (!action) return nullptr;
        // An action can be shown by menus and several buttons at once; only a visible tool button
        // will do, as the tests click it with the mouse.
        for (QObject* o : action->associatedObjects())
            if (auto* button = qobject_cast<QToolButton*>(o); button && button->isVisible())
                return button;
        return nullptr;
    }
    // The Emulation command as the channel link runs it, without a server.
    struct FakeEmulation : ICommandTarget {
        CSvApp* app = nullptr;
        bool OnCommand(CommandId id) override {
            if (id != CSvFrame::kCmdEmulation) return false;
            // The flag in the state is flipped first and the frame is then told the new value, so
            // the two agree after the command.
            app->State().emulation = !app->State().emulation;
            app->Frame()->SetEmulationMode(app->State().emulation);
            return true;
        }
        bool OnUpdate(CommandId id, CCmdUI& ui) override {
            if (id != CSvFrame::kCmdEmulation) return false;
            // The command stays enabled while emulation runs, or there would be no way to switch
            // it off again.
            ui.Enable(true);
            return true;
        }
        bool HasCommand(CommandId id) const override { return id == CSvFrame::kCmdEmulation; }
    };
    void ToggleEmulation() {
        // Pointer and target are set at each call, because Start may have made a new CSvApp with a
        // router of its own. One call turns emulation on and the next turns it off, so the tests
        // call this in pairs.
        m_emulation.app = m_app.get();
        m_app->Router().SetTarget(RouteStage::Document, &m_emulation);
        m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
    }
    // A file dragged over the screen pane, and dropped there when the
    // window takes it: the drop goes where the drag was taken.
    bool Drop(const QString& path) {
        // The events carry just a pointer to this data, so it lives on the stack until both have
        // been handled.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The events go to the viewport of the screen pane, the widget that would lie under the
        // mouse in a real drag, and not straight to the frame.
        QWidget* pane = Frame().findChild<QMdiArea*>(QStringLiteral("ScreenPane"))->viewport();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(pane, &enter);
        // A refused drag gets no drop, as in a real one. False can thus mean that either the drag
        // or the drop was turned down.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(pane, &drop);
        // Lets work put off until after the drop event begin. That need not be enough for opening
        // a project, so callers wait for the result they expect.
        QTest::qWait(20);
        return drop.isAccepted();
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray FileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order: the program goes first, then the emulation target
    // and the prompts it points to, and the folder last. Keep m_app at the end.
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    FakeEmulation m_emulation;
    std::unique_ptr<CSvApp> m_app;
};

TEST_F(FileWindowTest, NewClosesTheProjectAfterTheQuestionsAndLeavesAnEmptyEditor) {
    Start();
    CNode* boiler = LoadFromTheTree("Boiler");
    ASSERT_TRUE(boiler && boiler->IsLoaded());
    Tree().SelectScreen(boiler->Groups()[0].screens[0].get());
    ASSERT_NE(Frame().OpenSelectedScreen(), nullptr);
    // Nothing in the node is really changed; the mark alone is enough to make New ask about it.
    boiler->SetModified(true);
    const QString file = m_dir.filePath(plantexample::kProjectFolder + u'/' + "boiler.dbg");
    // The stored bytes are kept so that the end of the test can show that answering No wrote
    // nothing.
    const QByteArray stored = FileBytes(file);
    m_prompts = ScriptedPrompts();

    // While emulation runs neither New nor Open can be chosen.
    ToggleEmulation();
    ASSERT_TRUE(m_app->State().emulation);
    QToolButton* newButton = ToolbarButton(CSvFrame::kCmdFileNew);
    ASSERT_NE(newButton, nullptr);
    EXPECT_FALSE(newButton->isEnabled());
    EXPECT_FALSE(ToolbarButton(CSvFrame::kCmdFileOpen)->isEnabled());
    // The shortcut is tried as well as the button and the menu entry. The project still being
    // open, with no message shown, proves that it did nothing.
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
    QMenu* fileMenu = OpenMenu(Frame(), "File");
    ASSERT_NE(fileMenu, nullptr);
    EXPECT_FALSE(ClickEntry(fileMenu, CSvFrame::kCmdFileNew));
    EXPECT_TRUE(m_app->Doc()->IsOpen());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    ToggleEmulation();

    // Cancel at the save question keeps everything; the node asked about
    // is the one selected in the tree.
    ASSERT_EQ(Tree().SelectedKind(CPrjView::kNodeTree), TreeItemKind::Screen);
    // The answer has to wait in the queue before the click, because the question is put and
    // answered while the click is being handled.
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    fileMenu = OpenMenu(Frame(), "File");
    ASSERT_NE(fileMenu, nullptr);
    ASSERT_TRUE(ClickEntry(fileMenu, CSvFrame::kCmdFileNew));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              QStringLiteral("Graphic base of node Boiler changed. Save?"));
    EXPECT_EQ(Tree().SelectedKind(CPrjView::kNodeTree), TreeItemKind::Node);
    EXPECT_EQ(Tree().GetSelectedRecord(CPrjView::kNodeTree), boiler);
    EXPECT_TRUE(m_app->Doc()->IsOpen());
    EXPECT_TRUE(boiler->IsLoaded());
    EXPECT_TRUE(Frame().HasOpenScreen());

    // No: the project closes unsaved, the editor is left empty.
    m_prompts.QueueAnswer(PromptAnswer::No);
    newButton = ToolbarButton(CSvFrame::kCmdFileNew);
    ASSERT_TRUE(newButton && newButton->isEnabled());
    QTest::mouseClick(newButton, Qt::LeftButton);
    // The count runs on from the cancelled attempt: one question then and one now make two.
    EXPECT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_FALSE(m_app->Doc()->IsOpen());
    // The nodes went with the entries, so boiler and its screens must not be used from here on.
    EXPECT_TRUE(m_app->Doc()->NodeTree().Entries().empty());
    EXPECT_TRUE(m_app->Doc()->LibraryTree().Entries().empty());
    EXPECT_FALSE(Frame().HasOpenScreen());
    EXPECT_EQ(Tree().NodeTreeView()->model()->rowCount(), 0);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("skenvar"));
    EXPECT_EQ(FileBytes(file), stored);

    // Ctrl+N in the empty editor asks nothing and leaves it empty.
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_FALSE(m_app->Doc()->IsOpen());
}

TEST_F(FileWindowTest, SaveWritesEveryChangedNodeWithoutAskingAndKeepsTheSelection) {
    Start();
    CNode* boiler = LoadFromTheTree("Boiler");
    CNode* tanks = LoadFromTheTree("Tanks");
    ASSERT_TRUE(boiler && boiler->IsLoaded() && tanks && tanks->IsLoaded());
    CScreen* selected = boiler->Groups()[0].screens[0].get();
    Tree().SelectScreen(selected);
    // A real change for the Boiler, so its file must differ after the save. Tanks is only marked
    // as changed, and there the test looks at the mark alone.
    boiler->AllScreens()[0]->SetName(QStringLiteral("Renamed"));
    boiler->SetModified(true);
    tanks->SetModified(true);
    const QString file = m_dir.filePath(plantexample::kProjectFolder + u'/' + "boiler.dbg");
    const QByteArray before = FileBytes(file);
    m_prompts = ScriptedPrompts();

    QMenu* fileMenu = OpenMenu(Frame(), "File");
    ASSERT_NE(fileMenu, nullptr);
    ASSERT_TRUE(ClickEntry(fileMenu, CSvFrame::kCmdFileSave));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    EXPECT_FALSE(boiler->IsModified());
    EXPECT_FALSE(tanks->IsModified());
    EXPECT_NE(FileBytes(file), before);
    // Compares the screen object itself, not its name: the save must leave the same object
    // selected, although the screen was renamed.
    EXPECT_EQ(Tree().GetSelectedScreen(CPrjView::kNodeTree), selected);
}

TEST_F(FileWindowTest, AProjectFileDroppedOnTheWindowOpensAfterTheQuestions) {
    Start();
    // The key works once the window's commands are brought up to date.
    ASSERT_TRUE(
        WaitFor([this] { return Frame().Actions()->Find(CSvFrame::kCmdFileNew)->isEnabled(); }));
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_FALSE(m_app->Doc()->IsOpen());

    // Only local files are taken.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/plant.cvl"))});
    QDragEnterEvent remote(QPoint(20, 20), Qt::CopyAction, &web, Qt::LeftButton, {});
    QApplication::sendEvent(&Frame(), &remote);
    EXPECT_FALSE(remote.isAccepted());

    EXPECT_TRUE(Drop(ProjectPath()));
    ASSERT_TRUE(WaitFor([this] { return m_app->Doc()->IsOpen(); }));
    EXPECT_NE(NodeNamed("Boiler"), nullptr);
    EXPECT_TRUE(Frame().windowTitle().contains(QStringLiteral("plant")));

    // A changed node is asked about first; Cancel keeps the project.
    CNode* boiler = LoadFromTheTree("Boiler");
    ASSERT_TRUE(boiler && boiler->IsLoaded());
    boiler->SetModified(true);
    m_prompts = ScriptedPrompts();
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    ASSERT_TRUE(Drop(ProjectPath()));
    ASSERT_TRUE(WaitFor([this] { return !m_prompts.ShownMessages().empty(); }));
    // The same pointer shows that the project was not read again, since a second opening would
    // have built new nodes.
    EXPECT_EQ(NodeNamed("Boiler"), boiler);
    EXPECT_TRUE(boiler->IsLoaded());

    // Any other file is refused by the document, with its message.
    const QString text = m_dir.filePath("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Without this the save question would come first and be message 0, where the refusal is
    // expected.
    boiler->SetModified(false);
    m_prompts = ScriptedPrompts();
    // The window takes a file of any kind; the refusal comes later, from the document, so the drop
    // itself succeeds here.
    ASSERT_TRUE(Drop(text));
    ASSERT_TRUE(WaitFor([this] { return !m_prompts.ShownMessages().empty(); }));
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Invalid file format !"));

    // During emulation a drop only beeps.
    m_prompts = ScriptedPrompts();
    ToggleEmulation();
    // The result is not checked, because this part is about the beep and the project left as it
    // was, not about whether the drop is accepted.
    Drop(ProjectPath());
    ASSERT_TRUE(WaitFor([this] { return m_prompts.Beeps() > 0; }));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(NodeNamed("Boiler"), boiler);
    ToggleEmulation();
}

TEST_F(FileWindowTest, PrintSetupIsKeptInTheProfileAndPrintingUsesIt) {
    Start();
    QString chosenPaper;
    m_prompts.OnDialog("CPrintSetupDlg", [&](IModalDialog& dialog) {
        // The timer must be armed before ExecWidget blocks and must live until it returns, so it
        // is a local of this handler.
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* papers = modal->findChild<QComboBox*>(QStringLiteral("Paper"));
            ASSERT_NE(papers, nullptr);
            ASSERT_GT(papers->count(), 1);
            const int letter = papers->findData(QStringLiteral("Letter"));
            // findData gives -1 when Letter is not offered, and the last paper is then taken: with
            // five papers and no Letter, index 4. The test so runs with whatever papers the
            // machine's printer has.
            papers->setCurrentIndex(letter >= 0 ? letter : papers->count() - 1);
            // Read back from the box after the choice, so the later checks compare with what was
            // really selected.
            chosenPaper = papers->currentData().toString();
            auto* landscape = modal->findChild<QRadioButton*>(QStringLiteral("Landscape"));
            ASSERT_NE(landscape, nullptr);
            // Clicks near the left edge, where the round mark is. The button can be wider than its
            // text, and a click in the empty part would not switch it.
            QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(6, landscape->height() / 2));
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return dialog.ExecWidget(&Frame());
    });
    QMenu* fileMenu = OpenMenu(Frame(), "File");
    ASSERT_NE(fileMenu, nullptr);
    ASSERT_TRUE(ClickEntry(fileMenu, CSvFrame::kCmdPrintSetup));
    ASSERT_EQ(m_prompts.DialogsRun(), std::vector<QString>{QStringLiteral("CPrintSetupDlg")});
    // A copy, not a reference, because it is compared again after this program has ended and a new
    // one has started.
    const PrinterSetup chosen = m_app->Doc()->Print().setup;
    EXPECT_EQ(chosen.paper, chosenPaper);
    EXPECT_TRUE(chosen.landscape);
    EXPECT_TRUE(chosen.printer.isEmpty());  // the default printer

    // A screen printed now has the paper and the orientation chosen.
    CNode* boiler = LoadFromTheTree("Boiler");
    ASSERT_TRUE(boiler && boiler->IsLoaded());
    Tree().SelectScreen(boiler->Groups()[0].screens[0].get());
    CSvView* view = Frame().OpenSelectedScreen();
    ASSERT_NE(view, nullptr);
    // Set inside the handler and tested after the key click. If the print dialog never ran, the
    // expectations in it would be skipped and the test would pass without this flag.
    bool checked = false;
    m_prompts.OnDialog("QPrintDialog", [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* print = qobject_cast<QPrintDialog*>(modal);
            ASSERT_NE(print, nullptr);
            const QPageLayout layout = print->printer()->pageLayout();
            EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
            EXPECT_EQ(layout.pageSize().key(), chosenPaper);
            checked = true;
            // Leaves the dialog without printing; only the page layout prepared for it matters
            // here.
            print->reject();
        });
        return dialog.ExecWidget(&Frame());
    });
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    ASSERT_TRUE(
        WaitFor([this] { return Frame().Actions()->Find(CSvView::kCmdPrint)->isEnabled(); }));
    QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(checked);

    // Cancel leaves the setup as it was.
    m_prompts.OnDialog("CPrintSetupDlg", [](IModalDialog& dialog) {
        // Changes the dialog's own setup and then returns false, as Cancel does. The document must
        // keep the old values, so it may take over the dialog's setup only after OK.
        static_cast<CPrintSetupDlg&>(dialog).Setup().landscape = false;
        return false;
    });
    fileMenu = OpenMenu(Frame(), "File");
    ASSERT_NE(fileMenu, nullptr);
    ASSERT_TRUE(ClickEntry(fileMenu, CSvFrame::kCmdPrintSetup));
    EXPECT_EQ(m_app->Doc()->Print().setup, chosen);

    // The profile's "Print" section keeps it for the next start.
    EXPECT_TRUE(Frame().close());
    // The program is ended before the profile is opened, so the checks read what is on disk and
    // not what a running editor still holds.
    m_app.reset();
    AppProfile profile = AppProfile::AtPath(m_dir.filePath("profile.ini"));
    EXPECT_EQ(profile.GetProfileString("Print", "Paper"), chosenPaper);
    // The default 0 differs from the expected 2, so a missing key fails instead of passing
    // unnoticed.
    EXPECT_EQ(profile.GetProfileInt("Print", "Orientation", 0), 2);
    Start();
    EXPECT_EQ(m_app->Doc()->Print().setup, chosen);
}

TEST(PrinterSetupRules, KeysAndWhatAPrinterTakes) {
    // QPrinter needs an application object, and this test has no fixture to set one up.
    EnsureApp();
    EXPECT_EQ(PageSizeOfKey(QStringLiteral("a4"))->id(), QPageSize::A4);
    EXPECT_EQ(PageSizeOfKey(QStringLiteral("Letter"))->id(), QPageSize::Letter);
    EXPECT_FALSE(PageSizeOfKey(QStringLiteral("Napkin")).has_value());
    EXPECT_FALSE(PageSizeOfKey(QString()).has_value());

    // A printer that is not there and an unknown paper leave what it had.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // A5 is set beforehand so that a paper left alone can be told from one replaced by some
    // default.
    printer.setPageSize(QPageSize(QPageSize::A5));
    // The three values are applied independently: the unknown name and paper are ignored, yet
    // landscape still takes effect.
    ApplyPrinterSetup(printer, PrinterSetup{QStringLiteral("no such printer"), "Napkin", true});
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_NE(printer.printerName(), QStringLiteral("no such printer"));
    ApplyPrinterSetup(printer, PrinterSetup{{}, "Legal", false});
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Legal);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);

    // A paper the printer does not offer is not shown as chosen.
    EXPECT_TRUE(CPrintSetupDlg::PaperSizes({}).size() > 1);
    // A paper that is not known still leads to a valid size, so the dialog has something to show
    // as selected.
    const QPageSize shown = CPrintSetupDlg::ShownPaper(PrinterSetup{{}, "Napkin", false});
    EXPECT_TRUE(shown.isValid());
}

TEST_F(FileWindowTest, AboutBoxShowsTheIconNameAndVersion) {
    Start();
    QStringList texts;
    QString caption;
    bool icon = false;
    m_prompts.OnDialog("CAboutDlg", [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            caption = modal->windowTitle();
            for (QLabel* label : modal->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) texts << label->text();
                // The flag stays set once one label holds a picture, so the order of the labels
                // does not matter for the icon. It does matter for the texts, which are compared
                // as a list.
                icon = icon || !label->pixmap().isNull();
            }
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return dialog.ExecWidget(&Frame());
    });
    QToolButton* about = ToolbarButton(CSvFrame::kCmdAbout);
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Velmora"));
    EXPECT_EQ(texts, (QStringList{"Data Presentation Editor", "Version 5.15"}));
    EXPECT_TRUE(icon);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());

    // In another language the texts are its own.
    CStringTable russian;
    ASSERT_TRUE(russian.Load(QStringLiteral("ru")));
    // The dialog is never shown; its texts are asked for directly. It gets the address of the
    // table, which is declared before it and so outlives it.
    const CAboutDlg translated(&russian);
    EXPECT_EQ(translated.ProgramText(), QStringLiteral("Редактор представления данных"));
    EXPECT_EQ(translated.VersionText(), QStringLiteral("Версия 5.15"));
}

// Help > Contents opens the user's guide in the desktop's browser; without
// the guide, or without a program that shows it, a message says so.
TEST_F(FileWindowTest, HelpContentsOpensTheGuideOrSaysWhyNot) {
    Start();
    // Only the path is set at first. The file is written further down, so the first try meets a
    // guide that is not there.
    const QString guide = m_dir.filePath("vl50help.html");
    Frame().SetHelpFile(guide);
    // The opener of our own writes what it was asked to open and exits with
    // the code the test sets, as xdg-open does (3: no program found).
    const QString opener = m_dir.filePath("opener");
    const QString asked = m_dir.filePath("asked");
    // Writes the script anew for each exit code. The first path goes in for %1 and the code for
    // %2, so code 3 ends the script with "exit 3". The shell's %s stays as it is, because arg()
    // replaces only a percent sign followed by a digit.
    const auto openerExits = [&](int code) {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(asked)
                         .arg(code)
                         .toUtf8());
        // Closed before it is run: Linux refuses to execute a file that is still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    };
    SetDesktopOpenerProgram(opener);
    const auto contents = [&] {
        QMenu* help = OpenMenu(Frame(), QStringLiteral("Help"));
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(ClickEntry(help, 57667));
    };

    openerExits(0);
    contents();
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains("no help file"));
    // The opener writes this file whenever it runs, so its absence shows that a missing guide is
    // noticed before any program is started.
    EXPECT_FALSE(QFileInfo::exists(asked));

    QFile page(guide);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    contents();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(asked); }));
    // The shell creates the file before printf fills it, and the exit code comes later still. The
    // extra wait lets the script finish, so a message about a failure would have arrived before
    // the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(m_prompts.ShownMessages().size(), 1u);
    QFile told(asked);
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(told.readAll()), guide);
    told.remove();

    openerExits(3);
    contents();
    // The message can come only after the opener has ended, so it is waited for. The count
    // includes the one about the missing guide.
    ASSERT_TRUE(WaitFor([&] { return m_prompts.ShownMessages().size() == 2; }));
    EXPECT_TRUE(m_prompts.ShownMessages()[1].text.contains("No program could show the help file"));

    // An opener that cannot be started at all is told the same way.
    SetDesktopOpenerProgram(m_dir.filePath("missing-opener"));
    contents();
    ASSERT_TRUE(WaitFor([&] { return m_prompts.ShownMessages().size() == 3; }));
    EXPECT_TRUE(m_prompts.ShownMessages()[2].text.contains("No program could show the help file"));
    // The opener is set for the whole process and the folder with the script is deleted after this
    // test, so later tests must not be left with that path.
    SetDesktopOpenerProgram(QStringLiteral("xdg-open"));
}

// The guide made when the program is built is the README as a page.
TEST(HelpGuide, TheBuiltGuideHoldsTheReadme) {
    QFile page(QStringLiteral(SKENVAR_HELP_FILE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << SKENVAR_HELP_FILE;
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("<html")) << html.left(200).toStdString();
    // These phrases are the README's own wording. Whoever rewords them there has to change them
    // here too.
    EXPECT_TRUE(html.contains("What it does not do"));
    EXPECT_TRUE(html.contains("Join with"));
}

TEST_F(FileWindowTest, SnapMarkSaysWhatTheSettingAndThePaneSay) {
    {
        // Written before Start, since the setting must be there when the program reads its
        // profile. The block closes the file, which puts its bytes on disk in time.
        QFile profile(m_dir.filePath("profile.ini"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("[DrawAttr]\r\nUse snap=1\r\n");
    }
    Start();
    QAction* snap = Frame().Actions()->Find(CSvFrame::kCmdToggleSnap);
    ASSERT_NE(snap, nullptr);
    // Checks the three places that show the setting together: the state, the action's check mark
    // and pane 3, which reads SNAP when it is on and is empty when it is off.
    const auto agree = [&](bool on) {
        EXPECT_EQ(m_app->State().snapOn, on);
        EXPECT_EQ(snap->isChecked(), on);
        EXPECT_EQ(Frame().PaneText(3), on ? QStringLiteral("SNAP") : QString());
    };
    agree(true);
    QMenu* view = OpenMenu(Frame(), "View");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(EntryOf(view, CSvFrame::kCmdToggleSnap)->isChecked());
    ASSERT_TRUE(ClickEntry(view, CSvFrame::kCmdToggleSnap));
    agree(false);
    QTest::keyClick(&Frame(), Qt::Key_D, Qt::ControlModifier);
    agree(true);

    // The settings sheet turns it off: the mark follows.
    m_prompts.OnDialog("CSettsSheet", [](IModalDialog& dialog) {
        // Changes the sheet's own data and returns true, as OK does, so the editor takes the new
        // value over without a window being shown.
        static_cast<CSettsSheet&>(dialog).Draw().useSnap = false;
        return true;
    });
    QTest::keyClick(&Frame(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(m_prompts.DialogsRun().size(), 1u);
    agree(false);
    view = OpenMenu(Frame(), "View");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(EntryOf(view, CSvFrame::kCmdToggleSnap)->isChecked());
    // The menu was opened only to look at its mark. No entry was clicked to close it, so the test
    // does.
    view->close();
}

// The prompt pane's text at each of its paints.
class PaneTexts : public QObject {
public:
    // Watches the pane from construction to destruction, so the label must outlive this object.
    // The test makes one before each load to catch the first paint too.
    explicit PaneTexts(QLabel* pane) : m_pane(pane) { pane->installEventFilter(this); }
    ~PaneTexts() override { m_pane->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Notes the text at every paint, repeated and empty ones included; the test sorts them
        // out. Returning false afterwards lets the label paint as usual.
        if (e->type() == QEvent::Paint) texts << m_pane->text();
        return false;
    }

private:
    QLabel* m_pane;
};

TEST_F(FileWindowTest, ALoadShowsItsPercentInThePromptPaneOncePerStepEachTime) {
    Start();
    auto* pane = Frame().findChild<QLabel*>(QStringLiteral("Pane0"));
    ASSERT_NE(pane, nullptr);
    // The second round shows that a load starts counting afresh and does not go on from where the
    // first one stopped.
    for (int load = 0; load < 2; ++load) {
        PaneTexts painted(pane);
        CNode* boiler = LoadFromTheTree("Boiler");
        ASSERT_TRUE(boiler && boiler->IsLoaded());
        // Each text is painted once, its percent growing.
        const QRegularExpression percent(QStringLiteral("(\\d+)\\s*%"));
        QList<int> percents;
        for (const QString& text : painted.texts) {
            // The pane is also painted while blank, before or after the load, and those paints
            // carry no percent.
            if (text.isEmpty()) continue;
            const QRegularExpressionMatch m = percent.match(text);
            ASSERT_TRUE(m.hasMatch()) << text.toStdString();
            percents << m.captured(1).toInt();
        }
        ASSERT_GE(percents.size(), 2) << painted.texts.join(u'|').toStdString();
        // Each percent must be greater than the one before, not just as great: 10, 40, 40 would
        // fail at the third value, which catches a text painted twice.
        for (qsizetype i = 1; i < percents.size(); ++i)
            EXPECT_GT(percents[i], percents[i - 1]) << painted.texts.join(u'|').toStdString();
        EXPECT_TRUE(pane->text().isEmpty()) << pane->text().toStdString();
        // The command names no node. It acts on the selection, which LoadFromTheTree left on the
        // Boiler.
        m_app->Router().Dispatch(CPrjView::kCmdUnload);
        ASSERT_FALSE(boiler->IsLoaded());
    }
}

TEST_F(FileWindowTest, ALoadTellsWhatItsFormsNotedInOneMessage) {
    // The Boiler node's two first screens and the library's first object
    // get a form that cannot be read whole; the screens also a picture of
    // a file that is not there.
    Start();
    CNode* boiler = LoadFromTheTree("Boiler");
    ASSERT_TRUE(boiler && boiler->IsLoaded());
    for (size_t i = 0; i < 2; ++i) {
        CObjectCtl& root = boiler->Groups()[0].screens[i]->Root();
        // The tree takes over the form, and SaveNode later writes its bytes into the file. The
        // trouble so arises when the file is read again, not here.
        root.AddChild(OverlongLine(), true);
        auto picture = std::make_unique<CBitmapItem>(&root.Context());
        picture->SetItemRect(CRect(100, 300, 140, 260));
        // Both screens name the same missing file, so the load meets the same note twice; the
        // check further down expects it told once.
        picture->SetSource(QStringLiteral("gone.bmp"), 0);
        root.AddChild(std::move(picture), true);
    }
    CProjectTree& nodes = m_app->Doc()->NodeTree();
    QString error;
    ASSERT_TRUE(nodes.SaveNode(boiler->TreeItem(), &error)) << error.toStdString();
    CProjectTree& libraries = m_app->Doc()->LibraryTree();
    ASSERT_FALSE(libraries.Entries().empty());
    CNode& library = *libraries.Entries()[0].node;
    ASSERT_FALSE(library.Objects().empty());
    library.Objects()[0]->Root().AddChild(OverlongLine(), true);
    ASSERT_TRUE(libraries.SaveNode(library.TreeItem(), &error)) << error.toStdString();
    // Ends the program so that the next Start reads the saved files afresh. The node, tree and
    // library references taken above are no longer valid, and boiler is fetched again before its
    // next use.
    m_app.reset();

    // Opening the project reads the library: one message names it.
    m_prompts = ScriptedPrompts();
    Start();
    // One message only: the library's form is noted at the opening, while the Boiler's are not
    // read until its Load.
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    const QString opened = m_prompts.ShownMessages()[0].text;
    EXPECT_TRUE(opened.contains(QStringLiteral("pumps.dgl: "))) << opened.toStdString();
    EXPECT_EQ(opened.count(QStringLiteral("kept as it is stored")), 1) << opened.toStdString();

    // The node's Load: one message after it, each note once.
    m_prompts = ScriptedPrompts();
    boiler = LoadFromTheTree("Boiler");
    ASSERT_TRUE(boiler && boiler->IsLoaded());
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    const ScriptedPrompts::Shown& shown = m_prompts.ShownMessages()[0];
    EXPECT_EQ(shown.caption, QStringLiteral("Loading of Node"));
    // One overlong line in each of the two screens makes two notes, whereas the missing picture
    // they share is told a single time.
    EXPECT_EQ(shown.text.count(QStringLiteral("kept as it is stored")), 2)
        << shown.text.toStdString();
    EXPECT_EQ(shown.text.count(QStringLiteral("gone.bmp")), 1) << shown.text.toStdString();
    // The form stays, kept as it is stored.
    const auto& statics = boiler->Groups()[0].screens[0]->Root().StaticChildren();
    // Exactly one raw item among the screen's static children means that the form was neither
    // dropped nor doubled, and that the other forms were read as their own types.
    EXPECT_EQ(std::count_if(statics.begin(), statics.end(),
                            [](const auto& f) { return dynamic_cast<CRawItem*>(f.get()); }),
              1);

    // Warnings outside any load come together once the event is over.
    m_prompts = ScriptedPrompts();
    IItemContext& context = boiler->Groups()[0].screens[0]->Root().Context();
    context.Warn(QStringLiteral("first"));
    context.Warn(QStringLiteral("second"));
    context.Warn(QStringLiteral("first"));
    // The warnings are only collected so far. No event loop has run since, so no message may be up
    // yet.
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    ASSERT_TRUE(WaitFor([this] { return !m_prompts.ShownMessages().empty(); }));
    // Gives a second message time to appear, so the count of one is a real check that the warnings
    // were put together.
    QTest::qWait(20);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    // The repeated text is dropped and the order of first appearance kept: first, second, first
    // becomes two lines.
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("first\nsecond"));
}

}  // namespace
