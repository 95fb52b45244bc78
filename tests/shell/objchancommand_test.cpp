// "Channels Base.." of the library tree in the running editor: the library
// object's channels are edited in "Object channels list", taken back on OK,
// and the object's forms follow; the libraries answer an object's pattern
// lookup through the frame.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "items/objectargs.h"
#include "items/objectctl.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "shell/controlleditemsdlg.h"
#include "shell/objchandlgs.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "shell/svview.h"

namespace {

// Runs the whole editor on an example project written to a temporary folder and sends it commands
// through the router. Set-up picks one object and one block from the libraries, gives the object
// two known channels and clears its node's modified mark, so each test starts from the same state.
// Modal dialogs are answered by scripts in the prompts object that the application is given. The
// later tests load a node and open one of its screens, to check the lookup of patterns and channel
// lists and what a pick does to the current tool.
class ObjectChannelsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        // The application gets only a pointer, so the prompts must outlive it.
        options.prompts = &m_prompts;
        // Kept in the temporary folder, so that the test has a profile of its own that goes away
        // with the folder.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
        // Takes the first object and the first block found in any library; the null checks keep
        // later ones from replacing them.
        for (const CProjectTree::Entry& e : m_app->Doc()->LibraryTree().Entries())
            for (const auto& s : e.node->Objects())
                if (s->Kind() == CObjectCtl::kObject && !m_object) {
                    // The node that holds the object, which need not hold the block. Its modified
                    // mark is what the tests look at.
                    m_library = e.node.get();
                    m_object = s.get();
                } else if (s->Kind() == CObjectCtl::kBlock && !m_block) {
                    m_block = s.get();
                }
        ASSERT_NE(m_object, nullptr);
        ASSERT_NE(m_block, nullptr);
        // Channels of its own, whatever the example gives it.
        std::vector<ObjChannelRec> args(2);
        SetRecordText(args[0].name, QStringLiteral("Flow"));
        args[0].channel = 10;
        SetRecordText(args[1].name, QStringLiteral("Run"));
        args[1].channel = 11;
        args[1].flags = kChannelDiscrete;
        m_object->Root().SetArguments(args);
        // Cleared last, so that a mark found later comes from the command under test and not from
        // this preparation.
        m_library->SetModified(false);
    }
    // Ends the application while the prompts and the temporary folder it was given still exist.
    void TearDown() override { m_app.reset(); }

    CPrjView& Tree() { return *m_app->Frame()->ProjectView(); }
    // Asks for the command's state without running it; the answer depends on what is selected in
    // the tree.
    bool Enabled(CommandId id) { return m_app->Router().Update(id).Enabled(); }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    // This and the two pointers below own nothing: they point into the project that m_app keeps,
    // and are not to be used after TearDown.
    CNode* m_library = nullptr;
    CScreen* m_object = nullptr;
    CScreen* m_block = nullptr;
};

TEST_F(ObjectChannelsCommandTest, TheLibraryCommandEditsTheObjectsChannels) {
    ASSERT_TRUE(Tree().SelectScreen(m_block));
    EXPECT_FALSE(Enabled(treecmd::kObjectChannels));  // a block has no channel list
    ASSERT_TRUE(Tree().SelectScreen(m_object));
    ASSERT_TRUE(Enabled(treecmd::kObjectChannels));

    // A copy, because the command replaces the object's arguments.
    const std::vector<ObjChannelRec> before = m_object->Root().Arguments();
    size_t shown = 0;
    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [&](IModalDialog& d) {
        auto& dialog = static_cast<CObjChannelsDlg&>(d);
        shown = size_t(dialog.List().Count());
        // Goes to the end, after Flow and Run, so the object should come back with three channels
        // and "Extra1" as the last.
        dialog.List().AddChannels(QStringLiteral("Extra"), false, 1);
        return true;
    });
    m_app->Router().Dispatch(treecmd::kObjectChannels);
    // The dialog was opened on the object's own two channels.
    EXPECT_EQ(shown, before.size());
    ASSERT_EQ(m_object->Root().Arguments().size(), before.size() + 1);
    EXPECT_EQ(RecordText(m_object->Root().Arguments().back().name), QStringLiteral("Extra1"));
    EXPECT_TRUE(m_library->IsModified());

    // Cancel keeps the channels.
    m_library->SetModified(false);
    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [](IModalDialog& d) {
        static_cast<CObjChannelsDlg&>(d).List().DeleteAll();
        // False stands for Cancel, so the emptied list must not reach the object.
        return false;
    });
    m_app->Router().Dispatch(treecmd::kObjectChannels);
    EXPECT_EQ(m_object->Root().Arguments().size(), before.size() + 1);
    EXPECT_FALSE(m_library->IsModified());
}

TEST_F(ObjectChannelsCommandTest, AnEmptiedListIsNotTakenAndFormsFollowANewOne) {
    CObjectCtl& root = m_object->Root();
    auto form = std::make_unique<CCtl>(&root.Context());
    form->SetChannel(0xABCD);  // no argument has it: bound to the first
    // The root takes ownership of the form; the returned pointer is kept to look at its channel
    // afterwards.
    CCtl* bound = static_cast<CCtl*>(root.AddChild(std::move(form), false));
    const std::vector<ObjChannelRec> before = root.Arguments();

    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [](IModalDialog& d) {
        static_cast<CObjChannelsDlg&>(d).List().DeleteAll();
        return true;
    });
    // Closed with OK, but an empty list is turned down: the arguments stay, and the form is not
    // bound anew and keeps 0xABCD.
    EXPECT_FALSE(EditObjectChannels(*m_object, m_prompts));
    EXPECT_EQ(root.Arguments().size(), before.size());
    EXPECT_EQ(bound->Channel(), 0xABCD);

    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [](IModalDialog&) { return true; });
    // False only says that the channels did not change. The forms are still matched to them, which
    // moves this one from 0xABCD to the first argument's channel, 10.
    EXPECT_FALSE(EditObjectChannels(*m_object, m_prompts));  // unchanged, but applied
    EXPECT_EQ(bound->Channel(), before[0].channel);
}

TEST_F(ObjectChannelsCommandTest, ObjectsFindTheirPatternThroughTheFrame) {
    IItemContext& ctx = m_object->Root().Context();
    ASSERT_NE(ctx.ObjectLibrary(), nullptr);
    ASSERT_NE(ctx.ObjectChannels(), nullptr);
    // Clone hands over a new item, which the unique_ptr owns from here on. The copy plays an
    // object placed on a screen.
    auto placed = std::unique_ptr<CSkvItem>(m_object->Root().Clone());
    auto* instance = static_cast<CObjectCtl*>(placed.get());
    instance->SetObjectKind(CObjectCtl::kObject);
    const QString file = m_library->GraphicBaseFile();
    const QString name = m_object->Name();
    // The library's file and the object's name are what ties the placed copy to its pattern.
    instance->SetNames(&file, &name);
    // Compares addresses: the lookup must give the library's own root, not the copy or another one
    // like it.
    EXPECT_EQ(ctx.ObjectLibrary()->FindLibraryObjectRoot(*instance), &m_object->Root());

    // The channel lists come from the server once a node's base is loaded.
    CNode* boiler = nullptr;
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (e.node->Name() == "Boiler") boiler = e.node.get();
    ASSERT_NE(boiler, nullptr);
    // The load command works on the selected node, so the selection has to come first.
    Tree().SelectNode(boiler);
    m_app->Router().Dispatch(CPrjView::kCmdLoad);
    ASSERT_TRUE(boiler->IsLoaded());
    const auto list = ReadSourceChannels(*ctx.ObjectChannels(), 1);
    ASSERT_TRUE(list.has_value());
    std::vector<uint16_t> numbers;
    for (const ObjChannelRec& r : *list) numbers.push_back(r.channel);
    // The same two numbers that SetUp gave the library object.
    EXPECT_EQ(numbers, (std::vector<uint16_t>{10, 11}));
}

TEST_F(ObjectChannelsCommandTest, APickPutsTheCurrentToolAsideUntilItEnds) {
    CNode* boiler = nullptr;
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (e.node->Name() == "Boiler") boiler = e.node.get();
    ASSERT_NE(boiler, nullptr);
    Tree().SelectNode(boiler);
    m_app->Router().Dispatch(CPrjView::kCmdLoad);
    // The first screen of the node's first group. Opening it gives the frame the active view that
    // the pick below needs.
    Tree().SelectScreen(boiler->Groups()[0].screens[0].get());
    m_app->Router().Dispatch(CPrjView::kCmdOpen);
    CSvView* view = m_app->Frame()->ActiveView();
    ASSERT_NE(view, nullptr);
    // The same number serves as command and as tool: dispatching it makes it the frame's current
    // tool.
    constexpr CommandId kLineTool = 130;
    m_app->Router().Dispatch(kLineTool);
    ASSERT_EQ(m_app->Frame()->CurrentTool(), int(kLineTool));

    CControlledItemsDlg& dialog = view->ControlledItems();
    // Returns while the pick window is still open, so the state during the pick can be checked
    // here.
    dialog.StartPick({});
    ASSERT_NE(dialog.Window(), nullptr);
    EXPECT_EQ(m_app->Frame()->CurrentTool(), CControlledItemsDlg::kNoTool);
    // Cancelling ends the pick, which brings back the line tool that was set aside and returns the
    // view's mouse to selecting.
    dialog.Window()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_EQ(m_app->Frame()->CurrentTool(), int(kLineTool));
    EXPECT_EQ(view->MouseMode(), CSvView::kModeSelect);
}

}  // namespace
