// What loading and saving a node tells the user in the running editor, the
// node's commands chosen from the project tree's context menu and the File
// menu: a channel base the server refuses (its reason naming the file and
// line), channels the base lacks, screens sharing a number, a never-read
// file about to be replaced, and the project ini written with the node.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "../blocks/widgettest.h"
#include "../common/filefaults.h"
#include "examples/plantexample.h"
#include "examples/formscreens.h"
#include "forms/dyntextctl.h"
#include "forms/freebarctl.h"
#include "forms/freeforms.h"
#include "forms/multibarctl.h"
#include "items/exttextitem.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/documentfilestate.h"
#include "project/graphicbase.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/treerules.h"
#include "shell/applink.h"
#include "shell/serverchannelaccess.h"
#include "shell/serverlink.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

template <typename Pred>
bool WaitFor(Pred pred) {
    for (int i = 0; i < 400 && !pred(); ++i) QTest::qWait(5);
    return pred();
}

class NodeMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
    }
    void TearDown() override { m_app.reset(); }

    void Start() {
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
    }
    QString ProjectFile(const QString& name) const {
        return m_dir.filePath(plantexample::kProjectFolder + u'/' + name);
    }
    void Write(const QString& name, const QByteArray& data) {
        QFile f(ProjectFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QByteArray Read(const QString& name) const {
        QFile f(ProjectFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CNode* Node(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) return e.node.get();
        return nullptr;
    }
    bool ChooseFromNodeMenu(const CNode* node, CommandId command) {
        QTreeView* view = Frame().ProjectView()->NodeTreeView();
        auto* model = static_cast<QStandardItemModel*>(view->model());
        for (int row = 0; row < model->rowCount(); ++row)
            if (m_app->Doc()->NodeTree().Record(
                    model->item(row)->data(CPrjView::kHandleRole).value<quint64>()) == node)
                return ChooseFromTreeMenu(model->item(row), command);
        return false;
    }
    // A command of an item's context menu in the project tree, chosen as
    // the user does; false when the menu has it disabled or not at all.
    bool ChooseFromTreeMenu(QStandardItem* item, CommandId command) {
        QTreeView* view = Frame().ProjectView()->NodeTreeView();
        if (!item) return false;
        view->scrollTo(item->index());
        const QPoint at = view->visualRect(item->index()).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        bool chosen = false;
        QTimer::singleShot(0, [&chosen, command] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (CCommandActions::IdOf(a) == command && a->isEnabled()) {
                    menu->setActiveAction(a);
                    chosen = true;
                }
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        });
        emit view->customContextMenuRequested(at);
        QTest::qWait(1);
        return chosen;
    }
    // An entry of the frame's menus, by its command, with its enabling rule.
    bool ChooseMenuCommand(CommandId command) {
        Frame().Actions()->UpdateAll();
        QAction* action = Frame().Actions()->Find(command);
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    std::vector<QString> Texts() const {
        std::vector<QString> out;
        for (const auto& m : m_prompts.ShownMessages()) out.push_back(m.text);
        return out;
    }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
};

// A channel base the server refuses: the code and the server's reason,
// which names the file and the line, once; Emulation stays disabled. Once
// the file is mended, loading the node again loads its base.
TEST_F(NodeMessagesTest, ARefusedChannelBaseIsToldWithItsFileAndLine) {
    const QByteArray good = Read(plantexample::kChannelBase + QStringLiteral(".chb"));
    QByteArray broken = good;
    broken.replace("channel 11 \"Pump\"", "channel 10 \"Pump\"");
    ASSERT_NE(broken, good);
    Write(plantexample::kChannelBase + QStringLiteral(".chb"), broken);
    Start();
    CNode* boiler = Node(QStringLiteral("Boiler"));
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kLoad));
    ASSERT_TRUE(boiler->IsLoaded());
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    const ScriptedPrompts::Shown& told = m_prompts.ShownMessages()[0];
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("Math server error code: "))) << qPrintable(told.text);
    EXPECT_TRUE(told.text.contains(QStringLiteral("plant.chb:9:"))) << qPrintable(told.text);
    EXPECT_FALSE(boiler->IsChannelBaseLoaded());
    EXPECT_FALSE(ChooseMenuCommand(CSvFrame::kCmdEmulation));

    // Opening its screens asks the server again, without telling it again.
    ASSERT_TRUE(ChooseFromTreeMenu(
        Frame().ProjectView()->ItemOf(boiler->Groups()[0].screens[0].get()), treecmd::kOpen));
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(m_prompts.ShownMessages().size(), 1u);

    Write(plantexample::kChannelBase + QStringLiteral(".chb"), good);
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kUnload));
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kLoad));
    EXPECT_TRUE(boiler->IsChannelBaseLoaded());
    EXPECT_EQ(m_prompts.ShownMessages().size(), 1u);
}

// Forms bound to a channel the base lacks: unbound, and told once.
TEST_F(NodeMessagesTest, ChannelsTheBaseLacksAreUnboundAndToldOnce) {
    QByteArray base = Read(plantexample::kChannelBase + QStringLiteral(".chb"));
    base.replace("channel 20 \"Level\" analog", "channel 21 \"Level\" analog");
    Write(plantexample::kChannelBase + QStringLiteral(".chb"), base);
    Start();
    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_TRUE(ChooseFromNodeMenu(tanks, treecmd::kLoad));
    ASSERT_TRUE(tanks->IsChannelBaseLoaded());
    EXPECT_EQ(Texts(), (std::vector<QString>{QStringLiteral(
                           "It were found references to channels which not exist at the current "
                           "loaded channels base!\nOn saving it will be set to undefined.\n")}));
    std::vector<uint16_t> channels;
    for (const CScreenGroup& g : tanks->Groups())
        for (const auto& s : g.screens)
            if (s->Name() == QLatin1String("Levels"))
                for (const auto& f : s->Root().DynamicChildren())
                    if (auto* text = dynamic_cast<CCtlText*>(f.get()))
                        channels.push_back(text->Channel());
    // The level lost its channel; the temperature keeps channel 10.
    EXPECT_EQ(channels, (std::vector<uint16_t>{CCtl::kNoChannel, 10}));
}

// Two screens with one number: told when the node is loaded.
TEST_F(NodeMessagesTest, ScreensSharingANumberAreTold) {
    std::unique_ptr<CNode> node = plantexample::BuildNode(0);
    node->Groups()[1].screens[0]->SetNumber(1);
    DocumentFileState doc;
    Write(node->GraphicBaseFile(), CGraphicBase::Write(*node, doc, false));
    Start();
    CNode* boiler = Node(QStringLiteral("Boiler"));
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kLoad));
    ASSERT_TRUE(boiler->IsLoaded());
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              QStringLiteral("Some screens have the same indexes!"));
}

// Saving writes the project ini (media sets and libraries) with the node;
// a node never read asks before its file replaces one that appeared since,
// and No leaves the file and the changes as they were, with no error.
TEST_F(NodeMessagesTest, SavingWritesTheIniAndAsksBeforeReplacingAFileNeverRead) {
    QByteArray cvl;
    {
        QFile f(m_dir.filePath(plantexample::kProjectFile));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        cvl = f.readAll();
    }
    cvl.replace("Plant 2\r\n", "Plant 3\r\n");
    cvl += " Pumps 0 plant pumps\r\n";
    {
        QFile f(m_dir.filePath(plantexample::kProjectFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cvl);
    }
    Start();
    // Loading a node and saving it writes the ini again.
    ASSERT_TRUE(QFile::remove(ProjectFile(QStringLiteral("plant.ini"))));
    CNode* boiler = Node(QStringLiteral("Boiler"));
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kLoad));
    boiler->SetModified(true);
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kSave));
    const QByteArray ini = Read(QStringLiteral("plant.ini"));
    EXPECT_TRUE(ini.contains("[Object libraries]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("F0=pump.bmp")) << ini.toStdString();
    EXPECT_FALSE(boiler->IsModified());

    // A new node: a group added, then a file of its name appears.
    CNode* pumps = Node(QStringLiteral("Pumps"));
    ASSERT_NE(pumps, nullptr);
    ASSERT_TRUE(ChooseFromNodeMenu(pumps, treecmd::kAddGroup));
    Frame().ProjectView()->EndLabelEditNow();
    ASSERT_TRUE(pumps->IsModified());
    Write(QStringLiteral("pumps.dbg"), "someone else's");
    const size_t before = m_prompts.ShownMessages().size();
    m_prompts.QueueAnswer(PromptAnswer::No);
    ASSERT_TRUE(ChooseMenuCommand(CSvFrame::kCmdFileSave));
    ASSERT_EQ(m_prompts.ShownMessages().size(), before + 1);
    EXPECT_EQ(m_prompts.ShownMessages().back().text,
              QStringLiteral("The file with selected name already exists. Replace it?"));
    EXPECT_EQ(Read(QStringLiteral("pumps.dbg")), QByteArray("someone else's"));
    EXPECT_TRUE(pumps->IsModified());

    m_prompts.QueueAnswer(PromptAnswer::Yes);
    ASSERT_TRUE(ChooseMenuCommand(CSvFrame::kCmdFileSave));
    EXPECT_EQ(m_prompts.ShownMessages().size(), before + 2);
    EXPECT_NE(Read(QStringLiteral("pumps.dbg")), QByteArray("someone else's"));
    EXPECT_FALSE(pumps->IsModified());
}

}  // namespace

namespace {

// A Free Shaped Bar whose figure is an External Text that refers to no
// text, saved with the node's Save and loaded again, is that form again, not
// a record kept as stored: the figure is written whole, as the bar's own
// reader takes it.
TEST_F(NodeMessagesTest, AFreeShapedBarWhoseFigureNamesNoTextComesBackAsItself) {
    Start();
    CNode* boiler = Node(QStringLiteral("Boiler"));
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kLoad));
    CScreen* screen = boiler->AllScreens().front();
    const size_t forms = screen->Root().DynamicChildren().size();
    auto bar = std::make_unique<CFreeBarCtl>();
    auto figure = std::make_unique<CExtTextItem>();
    figure->SetItemRect(CRect(10, 20, 110, 60));
    bar->SetShape(std::move(figure));
    bar->SetOptions(CFreeBarCtl::kOptionLimitColors);
    screen->Root().AddChild(std::move(bar), false, screen);
    boiler->SetModified(true);
    const size_t before = m_prompts.ShownMessages().size();
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kSave));
    EXPECT_EQ(m_prompts.ShownMessages().size(), before) << Texts().back().toStdString();
    EXPECT_FALSE(boiler->IsModified());

    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kUnload));
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kLoad));
    ASSERT_TRUE(boiler->IsLoaded());
    screen = boiler->AllScreens().front();
    ASSERT_EQ(screen->Root().DynamicChildren().size(), forms + 1);
    const auto* read =
        dynamic_cast<const CFreeBarCtl*>(screen->Root().DynamicChildren().back().get());
    ASSERT_NE(read, nullptr) << "kept as stored";
    ASSERT_NE(read->Shape(), nullptr);
    EXPECT_EQ(read->Shape()->GetKind(), kKindExternalText);
    EXPECT_EQ(read->Shape()->ItemRect(), CRect(10, 20, 110, 60));
    EXPECT_EQ(read->Options(), CFreeBarCtl::kOptionLimitColors);
}

// File > Save with a node whose file cannot be written: the node is named,
// and the node and the project stay changed, so that closing still asks.
TEST_F(NodeMessagesTest, AFailedNodeSaveKeepsTheProjectChanged) {
    Start();
    CNode* boiler = Node(QStringLiteral("Boiler"));
    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_TRUE(ChooseFromNodeMenu(boiler, treecmd::kLoad));
    ASSERT_TRUE(ChooseFromNodeMenu(tanks, treecmd::kLoad));
    boiler->SetModified(true);
    tanks->SetModified(true);
    m_app->Doc()->SetModified(true);
    const size_t before = m_prompts.ShownMessages().size();
    {
        InjectedFileFault fault({FileOp::Write, FileOp::Create, FileOp::Rename},
                                InjectedFileFault::EndsWith(QStringLiteral("boiler.dbg")));
        ASSERT_TRUE(ChooseMenuCommand(CSvFrame::kCmdFileSave));
        EXPECT_GT(fault.Hits(), 0);
    }
    ASSERT_EQ(m_prompts.ShownMessages().size(), before + 1);
    EXPECT_TRUE(m_prompts.ShownMessages().back().text.startsWith(QStringLiteral("Boiler: ")));
    EXPECT_TRUE(boiler->IsModified());
    EXPECT_TRUE(m_app->Doc()->IsModified());
}

}  // namespace

namespace {

// The example's nodes load without a word, and in emulation every form of
// its forms screens follows its channel: the temperature's and the level's
// values arrive, the pump's forms show the pump as the server has it, and
// the free forms hide "Pump stopped" and switch the reading to the level
// while the pump runs.
TEST_F(NodeMessagesTest, TheExamplesFormsScreensFollowTheirChannelsInEmulation) {
    Start();
    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_TRUE(ChooseFromNodeMenu(Node(QStringLiteral("Boiler")), treecmd::kLoad));
    ASSERT_TRUE(ChooseFromNodeMenu(tanks, treecmd::kLoad));
    EXPECT_EQ(Texts(), std::vector<QString>{});
    std::vector<CScreen*> screens;
    for (const CScreenGroup& g : tanks->Groups())
        if (g.name == QLatin1String(plantexample::kFormsGroup))
            for (const auto& s : g.screens) screens.push_back(s.get());
    ASSERT_EQ(screens.size(), 2u);
    const auto serverPump = [this] {
        uint32_t raw = 0;
        m_app->ChannelLink().Link().Access()->ReadValue(11, 0, raw);
        return raw;
    };
    for (CScreen* screen : screens) {
        SCOPED_TRACE(screen->Name().toStdString());
        ASSERT_TRUE(ChooseFromTreeMenu(Frame().ProjectView()->ItemOf(screen), treecmd::kOpen));
        ASSERT_TRUE(tanks->IsChannelBaseLoaded());
        ASSERT_TRUE(ChooseMenuCommand(CSvFrame::kCmdEmulation));
        ASSERT_TRUE(m_app->State().emulation);
        // The calculation steps every 200 ms: a second brings every value,
        // unless the pump turns meanwhile (then once more).
        uint32_t pump = 0;
        for (int i = 0; i < 3; ++i) {
            pump = serverPump();
            QTest::qWait(1000);
            if (serverPump() == pump) break;
        }
        const CCtlText* reading = nullptr;
        const CSkvItem* pumpText = nullptr;
        for (const auto& f : screen->Root().DynamicChildren()) {
            SCOPED_TRACE(testing::Message() << "kind " << f->GetKind());
            if (const auto* stack = dynamic_cast<const CMultiBarCtl*>(f.get())) {
                for (const CMultiBarLayer& layer : stack->Layers()) EXPECT_NE(layer.value, 0.0f);
                continue;
            }
            const auto* ctl = dynamic_cast<const CCtl*>(f.get());
            if (!ctl || ctl->Channel() == CCtl::kNoChannel ||
                dynamic_cast<const CFreeFormCtl*>(ctl))
                continue;
            if (f->GetKind() == kKindDynamicText && ctl->Channel() != 11)
                reading = static_cast<const CCtlText*>(ctl);
            if (f->GetKind() == kKindGraphicAlarms && ctl->Channel() == 11) pumpText = ctl;
            if (ctl->Channel() == 11)
                EXPECT_EQ(ctl->ShownValue(), pump);
            else
                EXPECT_NE(ctl->ShownValue(), 0u);
        }
        if (screen->Number() == plantexample::kGaugesScreen) {
            ASSERT_TRUE(reading && pumpText);
            EXPECT_EQ(reading->Channel(), pump ? 20 : 10);
            EXPECT_EQ(bool(pumpText->State() & CSkvItem::kStateHidden), pump != 0);
            ASSERT_TRUE(ChooseMenuCommand(CSvFrame::kCmdEmulation));
            // Back from emulation, the reading shows the temperature again.
            EXPECT_EQ(reading->Channel(), 10);
        } else {
            // The node's user menu: Ctrl+2 opens the gauges.
            Frame().show();
            Frame().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
            ASSERT_NE(Frame().ActiveView(), nullptr);
            Frame().ActiveView()->setFocus();
            QTest::keyClick(Frame().ActiveView(), Qt::Key_2, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor([&] {
                return Frame().ActiveView() && Frame().ActiveView()->Screen() == screens[1];
            }));
            ASSERT_TRUE(ChooseMenuCommand(CSvFrame::kCmdEmulation));
        }
        EXPECT_FALSE(m_app->State().emulation);
    }
    EXPECT_EQ(Texts(), std::vector<QString>{});
}

}  // namespace
