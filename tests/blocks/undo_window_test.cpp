// Editing a screen of the example in the running editor and taking every
// edit back with Undo: the graphic base saved afterwards is the file the
// editor opened, byte for byte, and Redo of everything gives back the bytes
// saved after the edits. The edits are made the user's way: the mouse on
// the forms and the tracker, the arrow keys, the shortcuts, the menu
// entries with their enabling rules and the form tools.

#include <gtest/gtest.h>

#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <sstream>

#include "editorwindow.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/clonedlg.h"
#include "shell/formtracker.h"

namespace {

constexpr CommandId kCmdUndo = CSvFrame::kCmdUndo;
constexpr CommandId kCmdRedo = CSvFrame::kCmdRedo;
constexpr CommandId kCmdAlignLeft = 32882;
constexpr CommandId kCmdClone = 32906;
constexpr ItemKind kKindActiveX = 240;

// Equal bytes, or where they part.
testing::AssertionResult SameBytes(const QByteArray& got, const QByteArray& expected) {
    if (got == expected) return testing::AssertionSuccess();
    qsizetype i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    return testing::AssertionFailure()
           << got.size() << " bytes against " << expected.size() << ", first difference at " << i;
}

class UndoWindowTest : public EditorWindowTest {
protected:
    void BeforeStart() override {
        // The longest history the settings allow, so that a whole session
        // of edits can be taken back.
        QFile profile(m_dir.filePath("profile.ini"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("[DrawAttr]\r\nUndo depth=30\r\n");
    }
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(m_app->State().undoDepth, CUndoList::kMaxDepth);
        m_original = FileBytes();
        ASSERT_FALSE(m_original.isEmpty());
        m_view->setFocus();
        // The arrow keys move the selection when the mouse is off its tracker.
        QCursor::setPos(m_view->viewport()->mapToGlobal(QPoint(-50, -50)));
    }

    // The graphic base of the node being edited.
    QByteArray FileBytes() {
        QFile file(m_dir.filePath(QStringLiteral("plant/") + m_node->GraphicBaseFile()));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }
    QAction* Action(CommandId id) {
        Frame().Actions()->UpdateAll();
        return Frame().Actions()->Find(id);
    }
    bool Enabled(CommandId id) {
        QAction* a = Action(id);
        return a && a->isEnabled();
    }
    // The entry of a top-level menu of the menu bar that runs the command.
    QAction* MenuEntry(const QString& menu, CommandId id) {
        QAction* action = Action(id);
        for (QAction* top : Frame().menuBar()->actions())
            if (top->menu() && top->text().remove(u'&') == menu) {
                const QList<QAction*> entries = top->menu()->actions();
                for (QAction* a : entries) {
                    if (a == action) return a;
                    if (a->menu() && a->menu()->actions().contains(action)) return action;
                }
            }
        return nullptr;
    }
    // The menu entry, chosen when it is enabled.
    void Choose(const QString& menu, CommandId id) {
        QAction* entry = MenuEntry(menu, id);
        ASSERT_NE(entry, nullptr) << id;
        ASSERT_TRUE(entry->isEnabled()) << id;
        entry->trigger();
    }
    void Key(int key, Qt::KeyboardModifiers mods = {}) {
        Frame().Actions()->UpdateAll();
        QTest::keyClick(m_view, Qt::Key(key), mods);
    }
    void WaitForGuard() {
        ASSERT_TRUE(WaitFor([&] { return !Frame().IsUndoGuardSet(); }));
    }
    // Escape: no selection, the selection tool, the style bar hidden.
    void Deselect() {
        Key(Qt::Key_Escape);
        EXPECT_TRUE(m_view->Selection().Empty());
    }
    // Ctrl+S; the bytes written.
    QByteArray Save() {
        if (!Enabled(CSvFrame::kCmdFileSave)) return {};
        Key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(m_node->IsModified());
        return FileBytes();
    }

    std::vector<CSkvItem*> Forms() const {
        std::vector<CSkvItem*> out;
        for (const auto* list :
             {&m_screen->Root().StaticChildren(), &m_screen->Root().DynamicChildren()})
            for (const auto& f : *list) out.push_back(f.get());
        return out;
    }
    bool InView(QPoint p) const {
        return m_view->viewport()->rect().adjusted(8, 8, -8, -8).contains(p);
    }
    // A client point of the view where a click hits the form, not one over it.
    std::optional<QPoint> HitPoint(CSkvItem* form) {
        const CRect r = form->ItemRect().Normalized();
        for (int fy : {2, 1, 3, 0, 4})
            for (int fx : {0, 2, 1, 3, 4}) {
                const int x = r.left + (r.right - r.left) * fx / 4;
                const int y = r.top + (r.bottom - r.top) * fy / 4;
                const QPoint at = At(x, y);
                if (!InView(at)) continue;
                if (m_screen->Root().HitTest(x, y, false, nullptr) != form) continue;
                // Not on the tracker of what is already selected.
                if (!m_view->Selection().Empty() &&
                    m_view->Tracker().HitTest(at.x(), at.y()) != CFormTracker::kHitNothing)
                    continue;
                return at;
            }
        return std::nullopt;
    }
    // A click on the form (Shift adds it to the selection).
    bool SelectByClick(CSkvItem* form, bool add = false) {
        if (!add && !m_view->Selection().Empty()) Deselect();
        const std::optional<QPoint> at = HitPoint(form);
        if (!at) return false;
        Send(QEvent::MouseButtonPress, *at, Qt::LeftButton, Qt::LeftButton,
             add ? Qt::ShiftModifier : Qt::NoModifier);
        Send(QEvent::MouseButtonRelease, *at, Qt::LeftButton, Qt::NoButton,
             add ? Qt::ShiftModifier : Qt::NoModifier);
        return m_view->Selection().Contains(form);
    }
    // A point of the selection's tracker with that hit (the band for kMiddle).
    std::optional<QPoint> TrackerPoint(int handle) {
        const CFormTracker& t = m_view->Tracker();
        const CRect r = t.m_rect;
        for (int y = r.top - 4; y <= r.bottom + 4; ++y)
            for (int x = r.left - 4; x <= r.right + 4; ++x) {
                if (t.HitTest(x, y) != handle) continue;
                if (handle == CFormTracker::kMiddle && !t.IsGrab(x, y)) continue;
                if (InView(QPoint(x, y))) return QPoint(x, y);
            }
        return std::nullopt;
    }
    // A drag of the tracker's band or of one of its handles.
    bool DragTracker(int handle, QPoint by) {
        const std::optional<QPoint> from = TrackerPoint(handle);
        if (!from || !InView(*from + by)) return false;
        const int steps = m_screen->UndoList().DoneCount();
        Drag(*from, *from + by);
        return m_screen->UndoList().DoneCount() == steps + 1;
    }
    // A form drawn out with a tool on a free part of the screen (its
    // upper-left and lower-right corners), then the selection tool again.
    void DrawWithTool(CommandId tool, CPoint from, CPoint to) {
        ClickTool(tool);
        ASSERT_EQ(Frame().CurrentTool(), int(tool));
        Drag(At(from.x, from.y), At(to.x, to.y));
        Key(Qt::Key_Escape);
        ASSERT_NE(Frame().CurrentTool(), int(tool));
    }
    // The next Clone dialog makes a row of copies.
    void AnswerClone(const QString& columns) {
        m_prompts.OnDialog("CCloneDlg", [columns](IModalDialog& d) {
            auto& clone = static_cast<CCloneDlg&>(d);
            clone.OnInitDialog();
            return clone.OnOK(columns, "1", "4", "0", 0, false);
        });
    }
    // Undo, by turns from Ctrl+Z and from the Edit menu, until it is
    // disabled; the number of steps taken back.
    int UndoAll() {
        int n = 0;
        for (;; ++n) {
            WaitForGuard();
            if (!Enabled(kCmdUndo)) break;
            const int done = m_screen->UndoList().DoneCount();
            if (n % 2)
                Choose("Edit", kCmdUndo);
            else
                Key(Qt::Key_Z, Qt::ControlModifier);
            // Enabled means there was something to take back.
            if (m_screen->UndoList().DoneCount() != done - 1) {
                ADD_FAILURE() << "Undo was enabled but took nothing back";
                break;
            }
        }
        EXPECT_FALSE(m_screen->UndoList().CanUndo());
        return n;
    }
    int RedoAll() {
        int n = 0;
        for (;; ++n) {
            WaitForGuard();
            if (!Enabled(kCmdRedo)) break;
            const int done = m_screen->UndoList().DoneCount();
            if (n % 2)
                Choose("Edit", kCmdRedo);
            else
                Key(Qt::Key_Y, Qt::ControlModifier);
            if (m_screen->UndoList().DoneCount() != done + 1) {
                ADD_FAILURE() << "Redo was enabled but did nothing";
                break;
            }
        }
        EXPECT_FALSE(m_screen->UndoList().CanRedo());
        return n;
    }
    // A double click on the screen's item of the node tree; its view.
    CSvView* OpenByDoubleClick(CScreen* screen) {
        QTreeView* tree = Tree().NodeTreeView();
        QStandardItem* item = Tree().ItemOf(screen);
        if (!item) return nullptr;
        tree->scrollTo(item->index());
        const QPoint at = tree->visualRect(item->index()).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        if (!WaitFor(
                [&] { return Frame().ActiveView() && Frame().ActiveView()->Screen() == screen; }))
            return nullptr;
        return Frame().ActiveView();
    }
    CSkvItem* FormOfKind(ItemKind kind, int nth = 0) {
        for (CSkvItem* f : Forms())
            if (f->GetKind() == kind && nth-- == 0) return f;
        return nullptr;
    }

    QByteArray m_original;
};

// One edit of every kind on the "Main" screen, each by the user's means.
TEST_F(UndoWindowTest, EveryEditUndoneSavesTheOriginalFileAndRedoneTheEditedOne) {
    CObjectCtl& root = m_screen->Root();
    CSkvItem* filled = FormOfKind(157, 0);   // the solid rectangle
    CSkvItem* hatched = FormOfKind(157, 1);  // the hatched one beside it
    CSkvItem* frame = FormOfKind(133);
    CSkvItem* ellipse = FormOfKind(144, 0);
    CSkvItem* polyline = FormOfKind(142);
    CSkvItem* curve = FormOfKind(143);
    CSkvItem* volume = FormOfKind(160);
    auto* pump = dynamic_cast<CObjectCtl*>(root.DynamicChildren().front().get());
    ASSERT_TRUE(filled && hatched && frame && ellipse && polyline && curve && volume && pump);

    // Nothing to take back yet.
    EXPECT_FALSE(Enabled(kCmdUndo));
    EXPECT_FALSE(Enabled(kCmdRedo));
    int steps = 0;
    const auto recorded = [&] {
        ++steps;
        EXPECT_EQ(m_screen->UndoList().DoneCount(), steps);
        Deselect();
        WaitForGuard();
        EXPECT_TRUE(Enabled(kCmdUndo));
    };
    // Moved with the mouse by the tracker's band.
    ASSERT_TRUE(SelectByClick(filled));
    ASSERT_TRUE(DragTracker(CFormTracker::kMiddle, QPoint(12, 6)));
    recorded();
    // Nudged with the arrow keys, and made wider with Shift+Right.
    ASSERT_TRUE(SelectByClick(frame));
    for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Up}) {
        Key(key);
        ++steps;
    }
    Key(Qt::Key_Right, Qt::ShiftModifier);
    recorded();
    // Resized by the tracker's lower right handle.
    ASSERT_TRUE(SelectByClick(ellipse));
    ASSERT_TRUE(DragTracker(CFormTracker::kBottomRight, QPoint(-10, 8)));
    recorded();
    // Sent to the back and brought to the front.
    ASSERT_TRUE(SelectByClick(curve));
    Key(Qt::Key_B, Qt::ControlModifier);
    recorded();
    ASSERT_TRUE(SelectByClick(volume));
    Key(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    recorded();
    // Aligned from the Layout menu.
    ASSERT_TRUE(SelectByClick(hatched));
    ASSERT_TRUE(SelectByClick(polyline, true));
    Choose("Layout", kCmdAlignLeft);
    recorded();
    // Cloned into a row of copies: a pump Object, as many times as the
    // screen's counter of identifiers has to grow.
    ASSERT_TRUE(SelectByClick(pump));
    AnswerClone("9");
    const uint32_t counter = m_screen->ItemIdCounter();
    Choose("Layout", kCmdClone);
    EXPECT_GT(m_screen->ItemIdCounter(), counter);
    recorded();
    // Cut and pasted; copied and pasted twice.
    ASSERT_TRUE(SelectByClick(polyline));
    Key(Qt::Key_X, Qt::ControlModifier);
    recorded();
    Key(Qt::Key_V, Qt::ControlModifier);
    recorded();
    ASSERT_TRUE(SelectByClick(pump));
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    recorded();
    Choose("Edit", CSvView::kCmdPaste);
    recorded();
    // Deleted with Ctrl+Del.
    ASSERT_TRUE(SelectByClick(hatched));
    Key(Qt::Key_Delete, Qt::ControlModifier);
    recorded();
    // Grouped into an Object, and an Object broken.
    ASSERT_TRUE(SelectByClick(filled));
    ASSERT_TRUE(SelectByClick(frame, true));
    Choose("Edit", CSvView::kCmdGroupToObject);
    recorded();
    ASSERT_TRUE(SelectByClick(pump));
    Choose("Edit", CSvView::kCmdBreakObject);
    recorded();
    // New forms drawn with the tools: a rectangle and a dynamic text.
    DrawWithTool(kToolRectangle, {640, 150}, {760, 100});
    ++steps;
    EXPECT_EQ(m_screen->UndoList().DoneCount(), steps);
    DrawWithTool(kToolDynamicText, {640, 80}, {760, 40});
    ++steps;
    EXPECT_EQ(m_screen->UndoList().DoneCount(), steps);
    // The line under the title turned into a Running Line by a click.
    CSkvItem* line = FormOfKind(130);
    ASSERT_NE(line, nullptr);
    ClickTool(kToolRunningLine);
    ASSERT_TRUE(m_bar->IsConverting());
    Click(At(300, 540));
    EXPECT_EQ(FormOfKind(130), nullptr);
    Key(Qt::Key_Escape);
    ++steps;
    EXPECT_EQ(m_screen->UndoList().DoneCount(), steps);
    ASSERT_LT(steps, CUndoList::kMaxDepth);

    const QByteArray edited = Save();
    ASSERT_FALSE(edited.isEmpty());
    ASSERT_NE(edited, m_original);

    EXPECT_EQ(UndoAll(), steps);
    EXPECT_TRUE(Enabled(kCmdRedo));
    EXPECT_TRUE(SameBytes(Save(), m_original));

    EXPECT_EQ(RedoAll(), steps);
    EXPECT_TRUE(Enabled(kCmdUndo));
    EXPECT_TRUE(SameBytes(Save(), edited));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

// A generator of its own, so that every standard library makes the same run.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : m_state(seed) {}
    int Next(int n) {
        m_state = m_state * 1664525u + 1013904223u;
        return int((m_state >> 8) % uint32_t(n));
    }
    int Between(int low, int high) { return low + Next(high - low + 1); }
    // A shift of up to range pixels each way (x drawn first).
    QPoint Point(int range) {
        const int x = Between(-range, range);
        return QPoint(x, Between(-range, range));
    }

private:
    uint32_t m_state;
};

// Some 200 edits of every kind, undos and redos in a fixed pseudo-random
// order, in rounds: after each round everything is undone and the saved
// file is the original again.
TEST_F(UndoWindowTest, MixedEditsUndosAndRedosAlwaysUndoBackToTheOriginal) {
    Sequence random(20261225);
    const auto pick = [&](auto&& fits) -> CSkvItem* {
        std::vector<CSkvItem*> candidates;
        for (CSkvItem* f : Forms())
            if (fits(f) && HitPoint(f)) candidates.push_back(f);
        return candidates.empty() ? nullptr
                                  : candidates[size_t(random.Next(int(candidates.size())))];
    };
    const auto any = [](CSkvItem*) { return true; };
    const auto plain = [](CSkvItem* f) { return f->GetKind() != kKindObject; };
    const auto object = [](CSkvItem* f) { return f->GetKind() == kKindObject; };
    const auto selectOne = [&](auto&& fits) {
        CSkvItem* f = pick(fits);
        return f && SelectByClick(f);
    };
    const auto selectTwo = [&](auto&& fits) {
        CSkvItem* a = pick(fits);
        if (!a || !SelectByClick(a)) return false;
        CSkvItem* b = pick(fits);
        return b && b != a && SelectByClick(b, true);
    };
    const auto choose = [&](const QString& menu, CommandId id) {
        QAction* entry = MenuEntry(menu, id);
        if (entry && entry->isEnabled()) entry->trigger();
    };
    const auto undoOrRedo = [&](bool redo, bool byMenu) {
        WaitForGuard();
        const CommandId id = redo ? kCmdRedo : kCmdUndo;
        const bool can = redo ? m_screen->UndoList().CanRedo() : m_screen->UndoList().CanUndo();
        EXPECT_EQ(Enabled(id), can);
        if (!Enabled(id)) return;
        const int done = m_screen->UndoList().DoneCount();
        if (byMenu)
            Choose("Edit", id);
        else
            Key(redo ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(m_screen->UndoList().DoneCount(), done + (redo ? 1 : -1));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"move",
         [&] {
             if (selectOne(any)) DragTracker(CFormTracker::kMiddle, random.Point(40));
         }},
        {"nudge",
         [&] {
             static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
             if (selectOne(any)) Key(keys[random.Next(4)]);
         }},
        {"widen",
         [&] {
             static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
             if (selectOne(any)) Key(keys[random.Next(4)], Qt::ShiftModifier);
         }},
        {"resize",
         [&] {
             if (!selectOne(any)) return;
             const int handle = random.Next(8);
             DragTracker(handle, random.Point(25));
         }},
        {"delete",
         [&] {
             if (selectOne(any)) Key(Qt::Key_Delete, Qt::ControlModifier);
         }},
        {"cut",
         [&] {
             if (selectOne(any)) Key(Qt::Key_X, Qt::ControlModifier);
         }},
        {"copy",
         [&] {
             if (!selectOne(any)) return;
             Key(Qt::Key_C, Qt::ControlModifier);
             Key(Qt::Key_V, Qt::ControlModifier);
         }},
        {"paste", [&] { choose("Edit", CSvView::kCmdPaste); }},
        {"clone",
         [&] {
             if (!selectOne(any)) return;
             AnswerClone(QString::number(random.Between(2, 3)));
             choose("Layout", kCmdClone);
         }},
        {"align",
         [&] {
             static const CommandId codes[] = {32882, 32883, 32884, 32885, 32886,
                                               32887, 32897, 32898, 32899};
             if (selectTwo(any)) choose("Layout", codes[random.Next(9)]);
         }},
        {"back",
         [&] {
             if (selectOne(any)) Key(Qt::Key_B, Qt::ControlModifier);
         }},
        {"front",
         [&] {
             if (selectOne(any)) Key(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
         }},
        {"group",
         [&] {
             if (selectTwo(plain)) choose("Edit", CSvView::kCmdGroupToObject);
         }},
        {"break",
         [&] {
             if (selectOne(object)) choose("Edit", CSvView::kCmdBreakObject);
         }},
        {"convert",
         [&] {
             CSkvItem* line = pick([](CSkvItem* f) { return f->GetKind() == 130; });
             const std::optional<QPoint> at = line ? HitPoint(line) : std::nullopt;
             if (!at) return;
             ClickTool(kToolRunningLine);
             Click(*at);
             Key(Qt::Key_Escape);
         }},
        {"draw",
         [&] {
             CPoint a, b;
             a.x = random.Between(20, 600);
             a.y = random.Between(60, 560);
             b.x = a.x + random.Between(20, 150);
             b.y = a.y - random.Between(20, 50);
             DrawWithTool(random.Next(2) ? kToolRectangle : kToolDynamicText, a, b);
         }},
    };

    int stepsRun = 0;
    for (int round = 0; round < 10; ++round) {
        std::ostringstream log;
        for (int i = 0; i < 20; ++i, ++stepsRun) {
            const int n = random.Next(100);
            // The history holds at most the depth: beyond it an undo, so
            // that the round can still be taken back whole.
            const bool full = m_screen->UndoList().DoneCount() >= CUndoList::kMaxDepth - 1;
            if (n < 18 || full) {
                log << "undo ";
                undoOrRedo(false, n % 2);
            } else if (n < 27) {
                log << "redo ";
                undoOrRedo(true, n % 2);
            } else {
                const auto& [name, act] = actions[size_t(random.Next(int(actions.size())))];
                // A + where the edit made a step.
                const int before = m_screen->UndoList().DoneCount();
                act();
                log << name << (m_screen->UndoList().DoneCount() > before ? "+ " : " ");
                if (!m_view->Selection().Empty()) Deselect();
            }
            ASSERT_FALSE(HasFatalFailure()) << log.str();
        }
        UndoAll();
        EXPECT_TRUE(SameBytes(Save(), m_original)) << "round " << round << ": " << log.str();
    }
    EXPECT_GE(stepsRun, 200);
}

// Two screens open side by side keep a history each: Undo in a view takes
// back the edits of its own screen only.
TEST_F(UndoWindowTest, TwoScreensSideBySideUndoInTheirOwnViews) {
    CSvView* first = m_view;
    CScreen* main = m_screen;
    CScreen* burners = m_node->Groups()[0].screens[1].get();
    CSvView* second = OpenByDoubleClick(burners);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    Frame().ScreenPane()->tileSubWindows();
    QCoreApplication::processEvents();
    const auto work = [&](CSvView* view, CScreen* screen) {
        m_view = view;
        m_screen = screen;
    };

    // A form moved in the first view, one deleted in the second, one more
    // moved in the first.
    ASSERT_TRUE(SelectByClick(FormOfKind(157, 0)));
    ASSERT_EQ(Frame().ActiveView(), first);
    Key(Qt::Key_Right);
    Deselect();
    work(second, burners);
    ASSERT_TRUE(SelectByClick(FormOfKind(157, 1)));
    ASSERT_EQ(Frame().ActiveView(), second);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    Deselect();
    work(first, main);
    ASSERT_TRUE(SelectByClick(FormOfKind(142)));
    ASSERT_EQ(Frame().ActiveView(), first);
    Key(Qt::Key_Up);
    Deselect();
    ASSERT_EQ(main->UndoList().DoneCount(), 2);
    ASSERT_EQ(burners->UndoList().DoneCount(), 1);

    // The second view made active by a click on it undoes its own step.
    work(second, burners);
    ASSERT_TRUE(SelectByClick(FormOfKind(157, 0)));
    Deselect();
    ASSERT_EQ(Frame().ActiveView(), second);
    EXPECT_EQ(UndoAll(), 1);
    EXPECT_EQ(main->UndoList().DoneCount(), 2);
    work(first, main);
    ASSERT_TRUE(SelectByClick(FormOfKind(157, 1)));
    Deselect();
    ASSERT_EQ(Frame().ActiveView(), first);
    EXPECT_EQ(UndoAll(), 2);
    EXPECT_EQ(burners->UndoList().DoneCount(), 0);
    EXPECT_TRUE(SameBytes(Save(), m_original));
}

// A screen's history stays with the screen: closed and opened again, its
// edits are still undone, the forms coming back into the new view, a
// windowed Object with its window.
TEST_F(UndoWindowTest, AClosedScreenOpenedAgainStillUndoesItsEdits) {
    m_screen = m_node->Groups()[1].screens[1].get();  // "Circulation"
    m_view = OpenByDoubleClick(m_screen);
    ASSERT_NE(m_view, nullptr);
    CObjectCtl* windowed = nullptr;
    for (const auto& f : m_screen->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(f.get()); o && o->HasWindow()) windowed = o;
    ASSERT_NE(windowed, nullptr);
    ASSERT_TRUE(windowed->HasLiveWindow());
    // The file as it is saved with the screen open (the windowed Object's
    // window has taken its place in the view, which the file records).
    m_node->SetModified(true);
    const QByteArray opened = Save();
    ASSERT_FALSE(opened.isEmpty());
    auto* pump = dynamic_cast<CObjectCtl*>(m_screen->Root().DynamicChildren().front().get());
    ASSERT_TRUE(pump && pump != windowed);

    // The windowed Object taken with the rubber band, the pump by a click.
    const CRect around = windowed->ItemRect().Normalized();
    Drag(At(around.left - 10, around.bottom + 10), At(around.right + 10, around.top - 10));
    ASSERT_EQ(m_view->Selection().Count(), 1);
    ASSERT_TRUE(m_view->Selection().Contains(windowed));
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(SelectByClick(pump));
    Key(Qt::Key_Delete, Qt::ControlModifier);
    Deselect();
    ASSERT_TRUE(SelectByClick(FormOfKind(157, 0)));
    Key(Qt::Key_Left);
    Deselect();
    ASSERT_EQ(m_screen->UndoList().DoneCount(), 3);
    const WindowId oldId = m_view->Id();

    QPointer<QMdiSubWindow> window = qobject_cast<QMdiSubWindow*>(m_view->parentWidget());
    ASSERT_NE(window, nullptr);
    window->close();
    ASSERT_TRUE(WaitFor([&] { return !Frame().FindView(oldId); }));
    m_view = nullptr;

    // Opened again from the project tree.
    m_view = OpenByDoubleClick(m_screen);
    ASSERT_NE(m_view, nullptr);
    ASSERT_NE(m_view->Id(), oldId);
    m_view->setFocus();
    EXPECT_EQ(UndoAll(), 3);
    // Both Objects are back on the screen, shown by the view that shows it now.
    EXPECT_EQ(m_screen->Root().DynamicChildren().front().get(), pump);
    EXPECT_EQ(pump->OwnerWnd(), m_view->Id());
    EXPECT_EQ(windowed->OwnerWnd(), m_view->Id());
    EXPECT_TRUE(windowed->HasLiveWindow());
    EXPECT_TRUE(SameBytes(Save(), opened));
    EXPECT_EQ(RedoAll(), 3);
}

// The suite's controls on the Tanks node's "Instruments" screen, each moved
// and the move undone: the control is the same item of the document again,
// and the file is saved as before the move.
TEST_F(UndoWindowTest, AMovedControlUndoneIsSavedAsBefore) {
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (e.node->Name() == "Tanks") m_node = e.node.get();
    ASSERT_EQ(m_node->Name(), "Tanks");
    Tree().SelectNode(m_node);
    m_app->Router().Dispatch(CPrjView::kCmdLoad);
    ASSERT_TRUE(m_node->IsLoaded());
    m_screen = m_node->Groups()[2].screens[1].get();
    ASSERT_EQ(m_screen->Name(), "Instruments");
    m_view = OpenByDoubleClick(m_screen);
    ASSERT_NE(m_view, nullptr);
    m_node->SetModified(true);
    const QByteArray opened = Save();
    ASSERT_FALSE(opened.isEmpty());

    int controls = 0;
    for (CSkvItem* control : Forms()) {
        if (control->GetKind() != kKindActiveX) continue;
        ++controls;
        ASSERT_TRUE(SelectByClick(control));
        Key(Qt::Key_Right);
        Deselect();
        WaitForGuard();
        ASSERT_TRUE(Enabled(kCmdUndo));
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(SameBytes(Save(), opened)) << "control " << controls;
    }
    EXPECT_EQ(controls, 2);
}

// A shape tool given up with Escape before it had its figure: the line
// clicked or pasted afterwards is selected as it is, with no step of a
// conversion nobody asked for, and undoing the paste takes the line away.
TEST_F(UndoWindowTest, AShapeToolGivenUpConvertsNothingLater) {
    CSkvItem* line = FormOfKind(130);
    ASSERT_NE(line, nullptr);
    ClickTool(kToolRunningLine);
    ASSERT_TRUE(m_bar->IsConverting());
    Click(At(700, 580));  // nothing there
    Key(Qt::Key_Escape);
    EXPECT_FALSE(m_bar->IsConverting());

    ASSERT_TRUE(SelectByClick(line));
    EXPECT_EQ(m_screen->UndoList().DoneCount(), 0);
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_screen->UndoList().DoneCount(), 1);
    ASSERT_EQ(m_view->Selection().Count(), 1);
    EXPECT_EQ(m_view->Selection().First()->GetKind(), 130);
    Deselect();
    EXPECT_EQ(UndoAll(), 1);
    EXPECT_TRUE(SameBytes(Save(), m_original));
}

}  // namespace
