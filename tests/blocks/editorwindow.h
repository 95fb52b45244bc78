#pragma once
// The running editor with its style bar, as the window tests of the blocks
// start it: the example project written to a temporary folder and opened,
// the "Boiler" node loaded and its first screen open in a view of the
// shown, active frame. Fixtures derive from it and add their own helpers.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "blocks/buttonactblock.h"
#include "blocks/styleblock.h"
#include "blocks/toolstylebar.h"
#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "shell/formtools.h"
#include "shell/popupgrid.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelbasefile.h"
#include "widgettest.h"

// Waits for queued work, up to two seconds.
template <typename Pred>
bool WaitFor(Pred pred) {
    for (int i = 0; i < 400 && !pred(); ++i) QTest::qWait(5);
    return pred();
}

// Where two byte strings (records, files) part: empty when they are the same.
inline std::string Difference(const QByteArray& now, const QByteArray& expected) {
    if (now == expected) return {};
    qsizetype at = 0;
    while (at < now.size() && at < expected.size() && now[at] == expected[at]) ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 4);
    return "sizes " + std::to_string(now.size()) + " / " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at) + ": " +
           now.mid(from, 16).toHex(' ').toStdString() + " where expected " +
           expected.mid(from, 16).toHex(' ').toStdString();
}

// The controls of the style bar that the user reaches only by scrolling
// sideways: their right edge past the bar's viewport, each named with its
// block, its class and its text. Controls inside a list or another
// scrolled area of a block count by that area.
inline QStringList StyleBarControlsPastEdge(CToolStyleBar& bar) {
    QStringList out;
    if (!bar.isVisible()) return out;
    QWidget* content = bar.widget();
    // What the user sees of the viewport: a column narrower than the bar
    // clips it.
    QWidget* viewport = bar.viewport();
    QRect shown = viewport->rect();
    for (QWidget* w = viewport; !w->isWindow() && w->parentWidget(); w = w->parentWidget())
        shown &=
            QRect(viewport->mapFrom(w->parentWidget(), QPoint(0, 0)), w->parentWidget()->size());
    const int right = shown.right() + 1;
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(content) || w->isWindow() || qobject_cast<CStyleBlock*>(w)) continue;
        QWidget* area = w->parentWidget();
        while (area && area != content && !qobject_cast<QAbstractScrollArea*>(area))
            area = area->parentWidget();
        if (area != content) continue;
        const QRect r(w->mapTo(content, QPoint(0, 0)), w->size());
        if (r.right() < right) continue;
        QString name = QString::fromLatin1(w->metaObject()->className());
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        name += text.isEmpty() ? "#" + w->objectName() : " \"" + text + "\"";
        for (QWidget* p = w; p && p != content; p = p->parentWidget())
            if (qobject_cast<CStyleBlock*>(p)) name = p->objectName() + " / " + name;
        out << QStringLiteral("%1: right edge %2 past %3").arg(name).arg(r.right()).arg(right - 1);
    }
    return out;
}

// A variant of a tool chosen the user's way: the tool's button clicked
// (once more when it is already current) opens its picker, and the
// variant's cell is clicked. False when the button is off or the picker
// does not offer the variant.
inline bool ChooseToolVariant(CSvFrame& frame, CommandId tool, uint16_t variant) {
    frame.Actions()->UpdateAll();
    QAction* action = frame.Actions()->Find(tool);
    if (!action) return false;
    QWidget* button = frame.FormToolBar(IsDynamicTool(tool))->widgetForAction(action);
    if (!button || !button->isEnabled()) return false;
    if (frame.CurrentTool() != int(tool)) QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    CPopupGrid* picker = frame.VariantPicker();
    if (!picker->IsOpen()) return false;
    const std::vector<uint16_t>& cells = picker->State().Cells();
    const auto at = std::find(cells.begin(), cells.end(), variant);
    if (at == cells.end()) {
        picker->close();
        return false;
    }
    QTest::mouseClick(picker, Qt::LeftButton, {},
                      picker->State().CellRect(int(at - cells.begin())).center());
    return true;
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        BeforeStart();
        if (HasFatalFailure()) return;
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        options.attachStyleBar = [this](CSvFrame& f, IPrompts& p, const CStringTable& s) {
            m_bar = AttachStyleBar(f, p, s);
        };
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_bar, nullptr);
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        Tree().SelectNode(m_node);
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        m_screen = m_node->Groups()[0].screens[0].get();
        Tree().SelectScreen(m_screen);
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        Frame().show();
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    void TearDown() override { m_app.reset(); }
    // Runs once the example is written, before the editor starts.
    virtual void BeforeStart() {}

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }

    CNode* Node(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) return e.node.get();
        return nullptr;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void LoadNode(CNode* node) {
        ASSERT_TRUE(Tree().SelectNode(node));
        if (!node->IsLoaded()) m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(node->IsLoaded());
    }
    // The node saved through the Save command of its tree item.
    void SaveNode(CNode* node) {
        ASSERT_TRUE(Tree().SelectNode(node));
        CCommandActions& actions = *Frame().Actions();
        QAction* save = actions.Action(treecmd::kSave);
        ASSERT_NE(save, nullptr);
        actions.Update(treecmd::kSave);
        ASSERT_TRUE(save->isEnabled());
        save->trigger();
        ASSERT_FALSE(node->IsModified());
    }
    // The frame is the active window again (the offscreen platform leaves
    // a closed menu active).
    void Activate() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Frame().activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &Frame(); }));
    }
    // Chooses the entry of a tree's context menu opened at the item (on
    // empty space without one), as a click on it does. False when the
    // entry is not there or is off.
    bool ChooseInViewMenu(QTreeView* view, const QModelIndex& at, CommandId id) {
        if (at.isValid()) view->scrollTo(at);
        const QPoint pos = at.isValid() ? view->visualRect(at).center()
                                        : QPoint(5, view->viewport()->height() - 5);
        // The right button's press gives the tree the focus and selects.
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, pos);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, pos);
        QPointer<QAction> chosen;
        QTimer::singleShot(0, [&chosen, id] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && CCommandActions::IdOf(a) == id && a->isEnabled())
                    chosen = a;
            menu->close();
        });
        emit view->customContextMenuRequested(pos);
        // The closed menu hands the window back before its entry runs.
        Activate();
        if (chosen) chosen->trigger();
        return chosen != nullptr;
    }

    // A click on the tool's button of the form toolbars.
    void ClickTool(CommandId tool) {
        Frame().Actions()->UpdateAll();
        QAction* action = Frame().Actions()->Find(tool);
        ASSERT_NE(action, nullptr);
        QToolBar* bar = Frame().FormToolBar(IsDynamicTool(tool));
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    }
    // A variant of a tool chosen the user's way (ChooseToolVariant).
    void ChooseVariant(CommandId tool, uint16_t variant) {
        ASSERT_TRUE(ChooseToolVariant(Frame(), tool, variant));
    }
    // Clicks the button and chooses the entry of the menu it opens, as the
    // user does; false (the menu closed with Escape) when the entry is not
    // there or is off.
    static bool ChooseFromButtonMenu(QWidget* button, const QString& text) {
        QTimer timer;
        bool found = false;
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            timer.stop();
            for (QAction* a : menu->actions())
                if (a->text() == text && a->isEnabled()) {
                    found = true;
                    menu->setActiveAction(a);
                }
            QTest::keyClick(menu, found ? Qt::Key_Return : Qt::Key_Escape);
        });
        timer.start();
        QTest::mouseClick(button, Qt::LeftButton);
        return found;
    }
    // Chooses a group in the "+" menu of the bar's actions block.
    void AddActionByMenu(uint32_t group) {
        CButtonActBlock& actions = m_bar->ActionsBlock();
        QTest::mouseClick(actions.Button(1037), Qt::LeftButton);
        QMenu* menu = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            menu = actions.findChild<QMenu*>(QStringLiteral("ActionsAddMenu"));
            return menu && menu->isVisible();
        }));
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == group) {
                ASSERT_TRUE(a->isEnabled());
                a->trigger();
                menu->close();
                return;
            }
        FAIL() << "no such group";
    }
    // A click where the user clicks: through the window of the widget, so
    // that it reaches whatever lies under the point (a form's child window,
    // or the view under a window that lets the mouse through), given in
    // the widget's pixels.
    static void UserClick(QWidget* widget, QPoint at, Qt::KeyboardModifiers mods = {}) {
        QWidget* top = widget->window();
        const QPoint p = widget->mapTo(top, at);
        QTest::mouseMove(top->windowHandle(), p);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, mods, p);
        // Child windows hand the view their clicks through its event queue.
        QCoreApplication::processEvents();
    }
    // A double click on the screen in the node tree, after a click on it;
    // the screen's view once it is open (null when none opens).
    CSvView* OpenFromTree(CScreen* screen) {
        QStandardItem* entry = Tree().ItemOf(screen);
        EXPECT_NE(entry, nullptr);
        if (!entry) return nullptr;
        QTreeView* tree = Tree().NodeTreeView();
        const QModelIndex item = entry->index();
        tree->scrollTo(item);
        const QPoint at = tree->visualRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(WaitFor([&] { return Frame().FindView(screen->ViewId()) != nullptr; }));
        return Frame().FindView(screen->ViewId());
    }
    // Mouse events straight to the view's viewport, in its client pixels.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, QPointF(at), m_view->viewport()->mapToGlobal(QPointF(at)), button, held,
                      mods);
        QApplication::sendEvent(m_view->viewport(), &e);
    }
    void Drag(QPoint from, QPoint to) {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void Click(QPoint at) {
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // The object names of the blocks the bar shows, in order.
    std::vector<std::string> Placed() {
        std::vector<std::string> out;
        for (CStyleBlock* b : m_bar->PlacedBlocks()) out.push_back(b->objectName().toStdString());
        return out;
    }
    // A block's control by its id.
    template <class T>
    T* Child(QWidget* block, int id) {
        return block->findChild<T*>(QString::number(id));
    }
    // The example's channel base written anew (in BeforeStart): the given
    // objects and channels, polled every 20 ms, and the operator "chief"
    // with the password "boiler".
    void WriteChannelBase(const QString& channels) {
        QFile base(QDir(m_dir.path()).filePath(QStringLiteral("plant/plant.chb")));
        ASSERT_TRUE(base.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text =
            QStringLiteral("channelbase 1\ninterval 20\n") + channels +
            ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("boiler"), 0xFF,
                                          0xFF, kMinPasswordIterations) +
            u'\n';
        ASSERT_GT(base.write(text.toUtf8()), 0);
    }
    // The client pixel of the first view where it shows a screen point.
    QPoint At(int x, int y) const {
        const ScreenMapping map = m_view->Mapping();
        return QPoint(x - map.scrollX, map.screenHeight - y - map.scrollY);
    }
    CSkvItem* LastStatic() { return m_screen->Root().StaticChildren().back().get(); }
    CSkvItem* LastDynamic() { return m_screen->Root().DynamicChildren().back().get(); }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    CToolStyleBar* m_bar = nullptr;
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
};
