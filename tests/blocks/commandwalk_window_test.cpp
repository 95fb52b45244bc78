// The editor as a new user meets it with the example project: from each
// state the user reaches (no project; the project open with no screen; a
// screen open with nothing, a static or a dynamic form, or two forms
// selected; a library object open; emulation running) every enabled command
// of the menus, toolbars, accelerators and context menus is triggered
// through its action. Every question and dialog it brings up is answered
// with its default button in one run and with Cancel in the other, each
// kind of dialog after its own buttons were pressed once. Nothing may
// crash, and nothing may reach Qt's warnings (which end on stderr, out of
// the user's sight).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "blocks/editorblocks.h"
#include "examples/plantexample.h"
#include "forms/hosted/componentregistry.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/resourcefiles.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "shell/formtools.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

// What Qt said while the walk ran, with where the walk was.
struct QtLog {
    // Guards said and where, since Qt may call the handler from other threads while the walk moves
    // its place on.
    std::mutex mutex;
    // The map keeps a message at the place where it was first heard: a warning repeated by fifty
    // commands is one entry naming the first of them.
    std::map<QString, QString> said;  // message -> first place
    QString where;
    // Set only while a test has its own handler installed, and null otherwise, so Record checks it
    // before calling.
    QtMessageHandler previous = nullptr;
};
// Qt takes a plain function as message handler, with no room for an object of its own, so the log
// is one static for the process. It outlives a single test, which is why SetUp clears it.
QtLog& Log() {
    static QtLog log;
    return log;
}
// Messages may come from other threads; the place is only set here.
void SetWhere(const QString& where) {
    std::lock_guard lock(Log().mutex);
    Log().where = where;
}
// Gives back a copy made under the lock, so the caller can keep it while the place changes.
QString Where() {
    std::lock_guard lock(Log().mutex);
    return Log().where;
}
// Passes each message on to the earlier handler before filtering, so even the ones not recorded
// are still printed as usual. The lock is taken only after that, so the earlier handler never runs
// while the mutex is held.
void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtLog& log = Log();
    if (log.previous) log.previous(type, context, text);
    // What the offscreen platform says of itself.
    if (text.startsWith(QLatin1String("This plugin does not support")) ||
        text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::lock_guard lock(log.mutex);
    // emplace leaves an existing entry alone, which is what keeps the first place.
    log.said.emplace(text, log.where);
}

enum class Answer { Default, Cancel };
// Found by GoogleTest through the argument's namespace, so a failure shows the answer by name and
// not as raw bytes.
void PrintTo(Answer a, std::ostream* os) {
    *os << (a == Answer::Default ? "Default" : "Cancel");
}

// Where a form of a kind is: the node and the number of its screen.
struct Place {
    // Empty stands for no particular place: TryReach then takes the first screen of the first
    // group of Boiler.
    QString node;
    // A number and not a pointer, because a restart of the editor between two commands makes new
    // screen objects.
    uint32_t screen = 0;
    ItemKind kind = 0;
};

// Runs one editor and a timer side by side. Triggering a command that opens a modal dialog does
// not return until the dialog closes, but the dialog's own event loop keeps the timer ticking, and
// AnswerWhatIsUp closes the dialog from there. Without the timer the first question would hang the
// walk. Each parameter gets its own fixture, so both runs press the inner buttons of dialogs anew.
class CommandWalk : public ::testing::TestWithParam<Answer> {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        CComponentRegistry::Process().ScanFolder(QStringLiteral(SKV_SUITE_COMPONENTS_DIR));
        // Runs through the whole test, start and stop of the editor included, as those can bring
        // up questions too.
        m_closer.setInterval(5);
        QObject::connect(&m_closer, &QTimer::timeout, [this] { AnswerWhatIsUp(); });
        m_closer.start();
        Log().said.clear();
        // Installed last, so what registration and the component scan say is not counted against
        // the walk.
        Log().previous = qInstallMessageHandler(Record);
    }
    void TearDown() override {
        // The editor goes down while the timer still ticks, so a question asked on the way out
        // gets an answer.
        Stop();
        m_closer.stop();
        qInstallMessageHandler(Log().previous);
        Log().previous = nullptr;
    }

    // ----- the editor -----

    void Start(bool withProject) {
        // An editor left from the state before is taken down first; then the example is written to
        // the same folder again before a new one opens it.
        Stop();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        // Profile and start folder lie in the temporary folder, which keeps the run away from the
        // user's own settings.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        // Has to come before the application is built, as it is built from these options.
        AttachEditorBlocks(options);
        m_app = std::make_unique<CSvApp>(options);
        QStringList args;
        if (withProject) args << m_dir.filePath(plantexample::kProjectFile);
        ASSERT_TRUE(m_app->InitInstance(args));
        Frame().show();
        Frame().activateWindow();
        (void)QTest::qWaitForWindowActive(&Frame());
    }
    // Does nothing without an editor, so Start and TearDown can call it at any time. Emulation is
    // switched off through its command, which needs the frame and so comes before the reset.
    void Stop() {
        if (!m_app) return;
        if (m_app->State().emulation) Trigger(CSvFrame::kCmdEmulation);
        m_app.reset();
        // Objects given to deleteLater would otherwise wait for the next event loop and live on
        // into the next editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }

    // Takes the first node of exactly this name, or null when there is none.
    CNode* Node(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) return e.node.get();
        return nullptr;
    }
    CNode* Library() {
        const auto& entries = m_app->Doc()->LibraryTree().Entries();
        return entries.empty() ? nullptr : entries.front().node.get();
    }
    // False when the command has no action or is disabled. True says only that it was triggered,
    // not that it had its effect, so callers look at the state again afterwards.
    bool Trigger(CommandId id) {
        CCommandActions& actions = *Frame().Actions();
        QAction* action = actions.Action(id);
        if (!action) return false;
        // The enabled flag is only as fresh as the last update, so it is brought up to date before
        // it is read.
        actions.Update(id);
        if (!action->isEnabled()) return false;
        action->trigger();
        Settle();
        return true;
    }
    // What a command posted runs.
    void Settle() {
        // Two short turns of the event loop: the second picks up what the work of the first has
        // posted.
        for (int i = 0; i < 2; ++i) QTest::qWait(1);
    }

    // ----- the states -----

    enum class State {
        NoProject,
        NodeSelected,
        ScreenOpen,
        FormSelected,
        SeveralSelected,
        LibraryObjectOpen,
        Emulation
    };

    // The example's node loaded and selected; false when the editor has
    // to start again.
    bool ReachNode(const QString& name) {
        if (!m_app->Doc()->IsOpen()) return false;
        CNode* node = Node(name);
        if (!node) return false;
        if (!Tree().SelectNode(node)) return false;
        if (!node->IsLoaded()) {
            // The load command is dispatched after the node is selected, and its outcome is read
            // from the node itself below.
            m_app->Router().Dispatch(CPrjView::kCmdLoad);
            Settle();
        }
        return node->IsLoaded() && Tree().SelectNode(node);
    }
    // Keeps the active view when it already shows the screen, and opens one otherwise. The last
    // check turns a refused or different view into null.
    CSvView* OpenScreen(CScreen* screen) {
        if (!Tree().SelectScreen(screen)) return nullptr;
        CSvView* view = Frame().ActiveView();
        if (!view || view->Screen() != screen) {
            view = Frame().OpenSelectedScreen();
            Settle();
        }
        return view && view->Screen() == screen ? view : nullptr;
    }
    CScreen* ScreenOf(const Place& place) {
        CNode* node = Node(place.node);
        if (!node) return nullptr;
        for (CScreen* s : node->AllScreens())
            if (s->Number() == place.screen) return s;
        return nullptr;
    }
    // Looks through the static forms before the dynamic ones and takes the first of the kind.
    static CSkvItem* FormOf(CScreen& screen, ItemKind kind) {
        for (const auto* list : {&screen.Root().StaticChildren(), &screen.Root().DynamicChildren()})
            for (const auto& form : *list)
                if (form->GetKind() == kind) return form.get();
        return nullptr;
    }

    // Tries to reach the state from wherever the last command left the editor, without restarting
    // it. Each Failed number is used once, so the number in the message of Reach leads to one line
    // here.
    bool TryReach(State state, const Place& place) {
        const bool project = state != State::NoProject;
        // With no editor yet this fails at once, which is how the first Reach of a test comes to
        // start one.
        if (!m_app || m_app->Doc()->IsOpen() != project) return Failed(1);
        if (m_app->State().emulation && state != State::Emulation) Trigger(CSvFrame::kCmdEmulation);
        // Checked again because the command may have been answered with Cancel and emulation left
        // on.
        if (m_app->State().emulation && state != State::Emulation) return Failed(2);
        if (state == State::NoProject) return true;
        if (!ReachNode(QStringLiteral("Boiler"))) return Failed(3);
        if (state == State::NodeSelected) {
            Frame().CloseAllViews();
            Settle();
            // Closing the views can be refused by a question, so the result is checked and the
            // node selected once more.
            return Frame().Views().empty() && ReachNode(QStringLiteral("Boiler"));
        }
        if (state == State::LibraryObjectOpen) {
            CNode* library = Library();
            if (!library) return Failed(4);
            QTreeView* view = Tree().LibraryTreeView();
            // The library page is brought to the front before anything in it is selected.
            Tree().setCurrentWidget(view);
            QAbstractItemModel* model = view->model();
            if (!library->IsLoaded() && model->rowCount() > 0) {
                view->setCurrentIndex(model->index(0, 0));
                Trigger(treecmd::kLibraryLoad);
            }
            QModelIndex object;
            // Picks the first child of the first top row that has children. With rows of 0 and 3
            // children it is the first child of the second row.
            for (int row = 0; row < model->rowCount() && !object.isValid(); ++row) {
                const QModelIndex top = model->index(row, 0);
                if (model->rowCount(top) > 0) object = model->index(0, 0, top);
            }
            if (!object.isValid()) return Failed(5);
            view->setCurrentIndex(object);
            CScreen* chosen = Tree().GetSelectedScreen(CPrjView::kLibraryTree);
            if (!chosen) return Failed(11);
            CSvView* active = Frame().ActiveView();
            // Opens the object only when the active view does not show it already.
            if ((!active || active->Screen() != chosen) && !Trigger(treecmd::kLibraryOpen))
                return Failed(12);
            active = Frame().ActiveView();
            if (!active || active->Screen() != chosen) return Failed(13);
            // Drops a selection that an earlier command may have left in the view.
            active->SelectForm(nullptr);
            return true;
        }
        if (!place.node.isEmpty() && !ReachNode(place.node)) return Failed(6);
        CScreen* screen = place.node.isEmpty()
                              ? Node(QStringLiteral("Boiler"))->Groups()[0].screens[0].get()
                              : ScreenOf(place);
        if (!screen) return Failed(7);
        CSvView* view = OpenScreen(screen);
        if (!view) return Failed(8);
        switch (state) {
            case State::ScreenOpen:
                view->SelectForm(nullptr);
                return true;
            case State::FormSelected: {
                CSkvItem* form = FormOf(*screen, place.kind);
                if (!form) return Failed(9);
                view->SelectForm(form);
                return view->Selection().Count() == 1;
            }
            case State::SeveralSelected: {
                // Two forms, as a shift click adds the second.
                const auto& forms = screen->Root().StaticChildren();
                if (forms.size() < 2) return Failed(14);
                view->SelectForm(forms[0].get());
                view->AddToSelection(forms[1].get());
                return view->Selection().Count() == 2;
            }
            case State::Emulation:
                view->SelectForm(nullptr);
                // The same command switches emulation on and off, so it is sent only while
                // emulation is off.
                if (!m_app->State().emulation) Trigger(CSvFrame::kCmdEmulation);
                return m_app->State().emulation;
            default:
                return Failed(10);
        }
    }
    // Returns false so that a caller can note the number and leave in one statement.
    bool Failed(int why) {
        m_why = why;
        return false;
    }
    // Tries the running editor first, as a restart is slow, and starts a new one only when that
    // fails. The assertion leaves just this function, so callers have to ask HasFatalFailure
    // themselves.
    void Reach(State state, const Place& place = {}) {
        if (TryReach(state, place)) return;
        Start(state != State::NoProject);
        ASSERT_TRUE(TryReach(state, place)) << Where().toStdString() << " (" << m_why << ")";
    }

    // Every command id of the menus, toolbars and accelerators.
    static std::set<CommandId> AllCommands() {
        // A set, so a command found in a menu, on a toolbar and under a key is triggered once per
        // state, in order of its id.
        std::set<CommandId> ids;
        for (const auto& [name, menu] :
             ParseMenuFile(ReadResourceFile(MenuFilePath(QStringLiteral("en")))).menus)
            for (const CommandId id : MenuCommandIds(menu)) ids.insert(id);
        for (const ToolbarResource& bar :
             ParseToolbarFile(ReadResourceFile(QStringLiteral(":/ui/toolbars.txt"))).toolbars)
            for (const CommandId id : bar.buttons)
                if (id) ids.insert(id);
        for (const Accelerator& key :
             ParseAcceleratorFile(ReadResourceFile(QStringLiteral(":/ui/accelerators.tsv")))
                 .accelerators)
            ids.insert(key.id);
        // The program's end, and the help browser started outside.
        ids.erase(CSvFrame::kCmdAppExit);
        ids.erase(57667);
        return ids;
    }

    // The state is reached anew before each command, because the one before may have closed the
    // project, changed the selection or opened another view. Messages from getting there carry the
    // state's name alone; those from the command carry its id and text too.
    void WalkState(const QString& name, State state, const Place& place = {}) {
        for (const CommandId id : AllCommands()) {
            SetWhere(name);
            Reach(state, place);
            if (HasFatalFailure()) return;
            CCommandActions& actions = *Frame().Actions();
            QAction* action = actions.Action(id);
            if (!action) continue;
            actions.Update(id);
            if (!action->isEnabled()) continue;
            SetWhere(QStringLiteral("%1, command %2 (%3)").arg(name).arg(id).arg(action->text()));
            // Does not return while a modal dialog is up; the timer answers it meanwhile.
            action->trigger();
            Settle();
        }
    }

    // ----- the answers -----

    void AnswerWhatIsUp() {
        // Closing a popup or a dialog below can run code that lets the timer tick again; such a
        // nested call leaves at once.
        if (m_answering) return;
        m_answering = true;
        std::function<void()> then;
        // An open menu is closed before any dialog is looked at, since it holds the input.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Each kind of dialog once: its own buttons first, one at a time.
            const QString name = modal->objectName().isEmpty()
                                     ? QString::fromLatin1(modal->metaObject()->className())
                                     : modal->objectName();
            // The insert stands last in the condition, so only a dialog that passes the other
            // tests is marked as explored.
            if (qobject_cast<QDialog*>(modal) && !box && !IsQtsOwn(modal) &&
                m_explored.insert(name).second) {
                // Buttons sitting directly in a button box are left out, as they would end the
                // dialog before the others had their turn.
                auto& steps = m_steps[modal];
                for (QPushButton* b : modal->findChildren<QPushButton*>())
                    if (!qobject_cast<QDialogButtonBox*>(b->parentWidget())) steps.push_back(b);
            }
            // A button of this dialog has not returned from its click yet, so the dialog is left
            // alone. A second dialog opened by that click is the active one and is answered as
            // usual.
            if (m_busy.count(modal)) {
                m_answering = false;
                return;
            }
            if (auto it = m_steps.find(modal); it != m_steps.end() && !it->second.empty()) {
                // Guarded, because an earlier click may have deleted a button still in the queue.
                QPointer<QPushButton> b = it->second.front();
                it->second.pop_front();
                m_busy.insert(modal);
                const QString where = Where();
                // Clicked from a zero timer and not from here: the click may run a whole dialog,
                // and the closer has to leave its own slot to tick for that one.
                QTimer::singleShot(0, &m_closer, [this, modal, b, where, name] {
                    if (b && b->isVisible() && b->isEnabled()) {
                        SetWhere(where + QStringLiteral(" / ") + name + QStringLiteral(" / ") +
                                 b->text());
                        b->click();
                        SetWhere(where);
                    }
                    // The dialog may be gone by now; its address serves only as a key here.
                    m_busy.erase(modal);
                });
                m_answering = false;
                return;
            }
            int& tries = m_tries[modal];
            // In the Default run the first two answers press the default button and later ones
            // cancel, for a dialog that OK does not close, such as one refusing its input. In the
            // Cancel run each answer cancels.
            const bool cancel = GetParam() == Answer::Cancel || tries >= 2;
            ++tries;
            // The answer runs after this function has returned, when the dialog may already be
            // deleted.
            QPointer<QWidget> target(modal);
            then = [target, cancel] {
                if (!target) return;
                if (cancel) {
                    if (auto* dialog = qobject_cast<QDialog*>(target.data()))
                        dialog->reject();
                    else
                        target->close();
                    return;
                }
                PressDefault(target);
            };
            // The count is already raised here: answers one to six are given normally, and the
            // seventh look at the same dialog notes it as stuck and closes it.
            if (tries > 6) {
                // A dialog that neither OK nor Cancel closes.
                m_stuck.insert(Where() + QStringLiteral(": ") +
                               QString::fromLatin1(modal->metaObject()->className()));
                modal->close();
                then = nullptr;
            }
        } else {
            // With nothing up, what is kept by dialog address is forgotten, since a later dialog
            // may be created at the same address. m_explored goes by name and stays.
            m_tries.clear();
            m_steps.clear();
            m_busy.clear();
        }
        m_answering = false;
        if (then) QTimer::singleShot(0, &m_closer, then);
    }
    // Qt's dialogs are answered like others, but their inner buttons are not pressed one by one.
    // Apart from the file dialog they are told by class name, which needs no headers for them.
    static bool IsQtsOwn(const QWidget* w) {
        return qobject_cast<const QFileDialog*>(w) ||
               QString::fromLatin1(w->metaObject()->className())
                   .startsWith(QLatin1String("QPrint")) ||
               QString::fromLatin1(w->metaObject()->className()) == QLatin1String("QColorDialog") ||
               QString::fromLatin1(w->metaObject()->className()) == QLatin1String("QFontDialog") ||
               QString::fromLatin1(w->metaObject()->className()) ==
                   QLatin1String("QPageSetupDialog");
    }
    // Goes from the most certain choice to the least. A message box uses its default button, then
    // one with an accept or yes role, and is closed if it has neither. Other dialogs use a
    // visible, enabled default button, then the OK of a button box, then accept.
    static void PressDefault(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* b = box->defaultButton()) return b->click();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::AcceptRole ||
                    box->buttonRole(b) == QMessageBox::YesRole)
                    return b->click();
            box->close();
            return;
        }
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        if (auto* files = qobject_cast<QFileDialog*>(modal))
            return static_cast<QDialog*>(files)->accept();
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible() && b->isEnabled()) return b->click();
        if (auto* buttons = modal->findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok); ok && ok->isEnabled())
                return ok->click();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) return dialog->accept();
        modal->close();
    }

    std::string Said() const {
        std::string out;
        for (const auto& [text, where] : Log().said)
            out += "  " + text.toStdString() + "\n      at " + where.toStdString() + "\n";
        return out;
    }

    // Declared before the application and so destroyed after it: the folder is removed once
    // nothing uses it.
    QTemporaryDir m_dir;
    std::unique_ptr<CSvApp> m_app;
    QTimer m_closer;
    bool m_answering = false;
    // Answers given so far to each dialog now up, which decides when to cancel and when to give
    // up.
    std::map<QWidget*, int> m_tries;
    std::set<QString> m_explored;                                   // dialogs whose buttons ran
    std::map<QWidget*, std::deque<QPointer<QPushButton>>> m_steps;  // buttons left to press
    std::set<QWidget*> m_busy;                                      // dialogs with a button running
    // Where a dialog had to be closed by force; the test expects it to stay empty.
    std::set<QString> m_stuck;
    // The number of the last Failed, shown when a state cannot be reached even by a new editor.
    int m_why = 0;
};

TEST_P(CommandWalk, EveryCommandOfEveryStateRunsWithoutFaults) {
    // Once a state could not be reached, the fatal failure stays set, so the walks after it end at
    // their first command.
    WalkState(QStringLiteral("no project"), State::NoProject);
    WalkState(QStringLiteral("node selected"), State::NodeSelected);
    WalkState(QStringLiteral("screen open"), State::ScreenOpen);
    // A static and a dynamic form of the example, each alone selected.
    Reach(State::NodeSelected);
    ASSERT_FALSE(HasFatalFailure());
    // Only copied values are kept, as the walks below may restart the editor.
    std::vector<Place> places;
    for (const QString& node : {QStringLiteral("Boiler"), QStringLiteral("Tanks")}) {
        ASSERT_TRUE(ReachNode(node));
        // Looks only at the first form of each list. The first place is the first list with a form
        // in it, static before dynamic; the second has to come from a dynamic list and be of
        // another kind. If Boiler's first screen starts with a static form of kind 3, a dynamic
        // list starting with kind 3 is passed over and one starting with kind 5 is taken.
        for (CScreen* s : Node(node)->AllScreens())
            for (const auto* list : {&s->Root().StaticChildren(), &s->Root().DynamicChildren()})
                if (!list->empty() && places.size() < 2 &&
                    (places.empty() || places[0].kind != list->front()->GetKind()) &&
                    (places.empty() || (list == &s->Root().DynamicChildren())))
                    places.push_back({node, s->Number(), list->front()->GetKind()});
    }
    // Fails when the example no longer offers two such forms, so that their walks cannot drop out
    // unnoticed.
    ASSERT_EQ(places.size(), 2u);
    for (const Place& place : places)
        WalkState(QStringLiteral("form of kind %1 selected").arg(place.kind), State::FormSelected,
                  place);
    WalkState(QStringLiteral("several selected"), State::SeveralSelected);
    WalkState(QStringLiteral("library object open"), State::LibraryObjectOpen);
    WalkState(QStringLiteral("emulation"), State::Emulation);
    // A single recorded message fails the test, whatever its level, and the text lists each with
    // its first place.
    EXPECT_TRUE(Log().said.empty()) << Said();
    EXPECT_TRUE(m_stuck.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, CommandWalk, ::testing::Values(Answer::Default, Answer::Cancel),
                         [](const auto& info) {
                             // Names the two runs after their answer, so one can be picked by a
                             // test filter.
                             return info.param == Answer::Default ? "Default" : "Cancel";
                         });

}  // namespace
