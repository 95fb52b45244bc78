// The document: which files it opens, the folders and title it derives, the
// project settings it saves, the channel base it loads, the print settings.

#include "project/svdoc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "items/itemfactory.h"
#include "platform/com/classregistry.h"
#include "platform/io/appprofile.h"
#include "platform/ui/prompts.h"
#include "suite/channelbaseserver.h"

namespace {

// Answers the document from public fields that a test sets, and records what the document asks for
// in other public fields. The test therefore steers and inspects a document through one object,
// and there is no window or real prompt behind it.
class FakeHost : public ISvDocHost {
public:
    IPrompts& Prompts() override { return prompts; }
    bool IsEmulating() const override { return emulating; }
    void MessageBeep() override { ++beeps; }
    // Null until a test fills the values field. That is how a test runs the document first without
    // a channel server and later with one.
    IChannelValue* ChannelValues() override { return values.Get(); }
    void SetPrompt(const QString& text) override { promptTexts << text; }
    void ChannelBaseLoaded(bool ok) override { loaded = ok; }

    ScriptedPrompts prompts;
    bool emulating = false;
    int beeps = 0;
    ComPtr<IChannelValue> values;
    QStringList promptTexts;
    bool loaded = false;
};

// Makes the parent folder first, because QFile does not create folders. ASSERT_TRUE leaves only
// the function it stands in, so a failed open is reported as a failure here, but the calling test
// carries on.
void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A file that cannot be opened reads as empty bytes, so a missing file and an empty one look the
// same to the caller.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A project of two nodes with empty graphic bases made by the writer.
class SvDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        m_project = m_dir.filePath("Plant.CVL");
        // The two indented lines become the two entries of the node tree. Their a and b match the
        // stems of the .dbg files written below, which go into a folder named like the project
        // file without its extension.
        Write(m_project, "x\r\nPlant 2\r\n A 0 a a\r\n B 0 b b\r\n");
        for (const char* stem : {"a", "b"}) {
            CNode node;
            node.SetName(stem);
            node.AddGroup("G");
            DocumentFileState state;
            Write(m_dir.filePath(QStringLiteral("Plant/%1.dbg").arg(stem)),
                  CGraphicBase::Write(node, state, false));
        }
    }
    // SetUp writes no file at this path. A test that wants stored settings has to write one before
    // it opens the project; otherwise the document works from its defaults.
    QString Ini() const { return m_dir.filePath("Plant/Plant.ini"); }

    QTemporaryDir m_dir;
    QString m_project;
    FakeHost m_host;
};

TEST_F(SvDocTest, OpensProjectFilesOnlyAndDerivesFoldersAndTitle) {
    CSvDoc doc(m_host, nullptr, m_dir.path());
    const QString txt = m_dir.filePath("plant.txt");
    // The text file gets exactly the bytes of the project file, so the extension is the only thing
    // left that can cause the refusal.
    Write(txt, Read(m_project));
    EXPECT_FALSE(doc.OnOpenDocument(txt));
    ASSERT_EQ(m_host.prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_host.prompts.ShownMessages()[0].text, QStringLiteral("Invalid file format !"));
    EXPECT_FALSE(doc.IsOpen());

    ASSERT_TRUE(doc.OnOpenDocument(m_project));  // the extension in capitals
    EXPECT_EQ(doc.ProjectFolder(), m_dir.filePath("Plant"));
    EXPECT_EQ(doc.ProjectIniPath(), Ini());
    EXPECT_EQ(doc.Title(), QStringLiteral("Plant (%1) ").arg(m_project));
    EXPECT_EQ(doc.NodeTree().Entries().size(), 2u);
    EXPECT_EQ(doc.AlarmBufferSize(), 10);  // no ini: the default

    // Emulating: a beep and nothing else.
    m_host.emulating = true;
    // The refusal comes before the open project is touched: the document opened above is still
    // open afterwards.
    EXPECT_FALSE(doc.OnOpenDocument(m_project));
    EXPECT_EQ(m_host.beeps, 1);
    EXPECT_TRUE(doc.IsOpen());
}

TEST_F(SvDocTest, AlarmBufferSizeIsClampedFromTheIni) {
    // 99999 is cut to 32767, the upper limit; 3 and -1 both give 10, the lower limit and also the
    // default; 500 lies between the limits and passes unchanged.
    for (auto [text, expected] : {std::pair{"99999", 32767}, {"3", 10}, {"-1", 10}, {"500", 500}}) {
        Write(Ini(), QByteArray("[Alarms]\r\nBuffer size=") + text + "\r\n");
        // A new document for each value, made after the ini is written, so that no size from the
        // previous pass can satisfy the check.
        CSvDoc doc(m_host, nullptr, m_dir.path());
        ASSERT_TRUE(doc.OnOpenDocument(m_project));
        EXPECT_EQ(doc.AlarmBufferSize(), expected) << text;
    }
}

TEST_F(SvDocTest, SavingSettingsSavesChangedNodesWithoutAskingAndKeepsTheProjectFile) {
    CSvDoc doc(m_host, nullptr, m_dir.path());
    ASSERT_TRUE(doc.OnOpenDocument(m_project));
    for (const CProjectTree::Entry& e : doc.NodeTree().Entries()) {
        // The node is loaded before it is edited, so the group is added to contents that were read
        // from its file.
        ASSERT_TRUE(doc.NodeTree().LoadNode(e.item));
        e.node->AddGroup("New");
        // The flag is set by hand to make certain that both nodes count as changed when the
        // settings are saved.
        e.node->SetModified(true);
    }
    doc.SetModified(true);
    // Taken before saving, so that the comparison below shows the project file keeps its bytes
    // while the nodes and the ini are written.
    const QByteArray project = Read(m_project);
    ASSERT_TRUE(doc.SaveProjectSettings({}));
    EXPECT_FALSE(doc.IsModified());
    for (const CProjectTree::Entry& e : doc.NodeTree().Entries())
        EXPECT_FALSE(e.node->IsModified());
    // SetUp made only a.dbg and b.dbg. The names with an underscore in front can therefore only
    // have appeared during this test.
    EXPECT_TRUE(QFile::exists(m_dir.filePath("Plant/_a.dbg")));
    EXPECT_TRUE(QFile::exists(m_dir.filePath("Plant/_b.dbg")));
    EXPECT_EQ(Read(m_project), project);
    // There was no ini when the project was opened, so the 10 written here is the default buffer
    // size.
    EXPECT_TRUE(Read(Ini()).contains("Buffer size=10"));
}

TEST_F(SvDocTest, ChannelBaseOfNodesOnly) {
    CSvDoc doc(m_host, nullptr, m_dir.path());
    ASSERT_TRUE(doc.OnOpenDocument(m_project));
    CNode& a = *doc.NodeTree().Entries()[0].node;
    EXPECT_FALSE(doc.LoadChannelBase(a));  // no server: nothing happens
    EXPECT_EQ(m_host.beeps, 0);

    ClassRegistry registry;
    ASSERT_TRUE(RegisterChannelBaseServer(registry));
    // From here on the host hands out this server through ChannelValues(), and the same calls get
    // past the check for a missing server.
    ASSERT_EQ(registry.CreateInstance(ChannelBaseServerClsid(), &m_host.values), S_OK);
    CNode library;
    library.SetLibrary(true);
    // A library is refused with a beep even though the server exists; the missing server above was
    // refused silently. The beep count tells the two refusals apart.
    EXPECT_FALSE(doc.LoadChannelBase(library));
    EXPECT_EQ(m_host.beeps, 1);

    // No such base: no node is marked as loaded, and the code is told.
    QString error;
    EXPECT_FALSE(doc.LoadChannelBase(a, &error));
    EXPECT_FALSE(a.IsChannelBaseLoaded());
    EXPECT_EQ(doc.ChannelBaseNode(), nullptr);
    EXPECT_TRUE(error.startsWith("Math server error code: "));

    // The base is looked for in the project folder under the node's stem, so writing a.chb is all
    // it takes for the call that failed above to succeed.
    Write(m_dir.filePath("Plant/a.chb"), "channelbase 1\nobject 1 \"O\"\nchannel 1 \"C\" analog\n");
    EXPECT_TRUE(doc.LoadChannelBase(a));
    EXPECT_TRUE(a.IsChannelBaseLoaded());
    EXPECT_EQ(doc.ChannelBaseNode(), &a);
    EXPECT_TRUE(m_host.loaded);
    EXPECT_EQ(m_host.promptTexts.value(0), QStringLiteral("Channel base loading ..."));
    // The server is held by the fixture's host and outlives the document and the registry of this
    // body, so the test stops it here itself.
    m_host.values->StopCalculation(1);
}

TEST_F(SvDocTest, PrintSettingsInTheProfile) {
    AppProfile profile = AppProfile::AtPath(m_dir.filePath("profile.ini"));
    CSvDoc doc(m_host, nullptr, m_dir.path());
    doc.LoadPrintSettings(profile);
    EXPECT_EQ(doc.Print().leftMargin, 0.0f);
    EXPECT_FALSE(doc.Print().background);  // read with "0" by default
    doc.Print().leftMargin = 12.5f;
    // Margins are stored as text with two decimals, so 0.333 comes back as 0.33. The round trip
    // below compares the left margin, because 12.5 survives this format exactly.
    doc.Print().bottomMargin = 0.333f;
    doc.Print().background = true;
    doc.SavePrintSettings(profile);
    EXPECT_EQ(profile.GetProfileString("Print", "Left margin"), QStringLiteral("12.50"));
    EXPECT_EQ(profile.GetProfileString("Print", "Bottom margin"), QStringLiteral("0.33"));
    // A second document starts from its own defaults, so the values it shows can only have come
    // from the profile.
    CSvDoc again(m_host, nullptr, m_dir.path());
    again.LoadPrintSettings(profile);
    EXPECT_FLOAT_EQ(again.Print().leftMargin, 12.5f);
    EXPECT_TRUE(again.Print().background);
}

}  // namespace

namespace {

// The screen pane as the document sees it: which screens have views, and
// what was asked of each.
class FakeWindows : public IScreenWindows {
public:
    std::vector<CScreen*> ScreensInPane() const override { return pane; }
    void DrawChangedForms(CScreen& s) override { drawn.push_back(&s); }
    void SetViewTooltips(CScreen& s, bool on) override { tooltips.emplace_back(&s, on); }
    void EnableView(CScreen& s, bool enabled) override { enabled_.emplace_back(&s, enabled); }
    bool TooltipsSetting() const override { return setting; }
    // Collecting, drawing and freeing go into one list, marked c, d and f, so a test can check the
    // order across the three kinds of call as well as within each.
    void CollectAnimatedForms(CScreen& s) override { animation.emplace_back('c', &s); }
    void DrawAnimatedForms(CScreen& s) override { animation.emplace_back('d', &s); }
    void FreeAnimatedForms(CScreen& s) override { animation.emplace_back('f', &s); }

    std::vector<std::pair<char, CScreen*>> animation;
    std::vector<CScreen*> pane;
    std::vector<CScreen*> drawn;
    std::vector<std::pair<CScreen*, bool>> tooltips;
    std::vector<std::pair<CScreen*, bool>> enabled_;
    bool setting = true;
};

}  // namespace

TEST(SvDocScreens, EmulationWalksShownScreensOnceAndSparesLibraryObjects) {
    FakeHost host;
    CSvDoc doc(host, nullptr, QString());
    FakeWindows windows;
    doc.SetScreenWindows(&windows);
    CNode node;
    CScreenGroup& group = node.AddGroup("G");
    CScreen& a = node.AddScreen(group, std::make_unique<CScreen>());
    CScreen& b = node.AddScreen(group, std::make_unique<CScreen>());
    CScreen object;
    object.SetKind(CScreen::kKindObject);
    // A screen counts as shown once it has a view number; the library object gets one too, so that
    // only its kind can exclude it.
    a.SetView(0xE901);
    b.SetView(0xE902);
    object.SetView(0xE903);
    // Each shown inside the other: every screen is switched once.
    a.AddLinkedScreen(&b);
    // The links now form a ring. A walk that did not remember the screens it had visited would
    // never end here.
    b.AddLinkedScreen(&a);
    doc.CollectNodeScreens(node);
    ASSERT_EQ(doc.NodeScreens(), (std::vector<CScreen*>{&a, &b}));

    doc.SetScreenEmulation(a, true, false);
    EXPECT_EQ(windows.tooltips, (std::vector<std::pair<CScreen*, bool>>{{&a, true}, {&b, true}}));
    windows.tooltips.clear();
    // A screen shown inside another one alone: no walk beyond it.
    b.SetNoWalk(true);
    windows.setting = false;
    // Emulation is switched on, yet the tooltip flag passed is false: it follows the windows'
    // setting, which was turned off just above.
    doc.SetScreenEmulation(b, true, false);
    EXPECT_EQ(windows.tooltips, (std::vector<std::pair<CScreen*, bool>>{{&b, false}}));
    b.SetNoWalk(false);

    doc.SetScreenEmulation(object, true, false);
    // The library object has its view disabled instead. The list has this single entry, so
    // switching a and b earlier made no such call.
    EXPECT_EQ(windows.enabled_, (std::vector<std::pair<CScreen*, bool>>{{&object, false}}));

    // The timer's redraw: the pane's screens and those shown inside them,
    // never a library object.
    windows.pane = {&object, &a};
    doc.RedrawScreenWindows();
    // The pane holds only a; b is reached through its link, and the link back to a does not draw a
    // again.
    EXPECT_EQ(windows.drawn, (std::vector<CScreen*>{&a, &b}));

    doc.StopScreensEmulation();
    // Stopping also drops the links between screens, so the next start does not walk stale ones.
    EXPECT_TRUE(a.LinkedScreens().empty());
    EXPECT_TRUE(b.LinkedScreens().empty());
    doc.OnCloseDocument();
    EXPECT_TRUE(doc.NodeScreens().empty());
}

TEST(SvDocScreens, AnimatedFormsAreCollectedSteppedAndFreedWithTheShownScreens) {
    FakeHost host;
    CSvDoc doc(host, nullptr, QString());
    FakeWindows windows;
    doc.SetScreenWindows(&windows);
    CNode node;
    CScreenGroup& group = node.AddGroup("G");
    CScreen& a = node.AddScreen(group, std::make_unique<CScreen>());
    CScreen& b = node.AddScreen(group, std::make_unique<CScreen>());
    CScreen& closed = node.AddScreen(group, std::make_unique<CScreen>());
    CScreen object;
    object.SetKind(CScreen::kKindObject);
    a.SetView(0xE901);
    b.SetView(0xE902);
    object.SetView(0xE903);
    a.AddLinkedScreen(&b);
    a.AddLinkedScreen(&object);
    doc.CollectNodeScreens(node);
    using Calls = std::vector<std::pair<char, CScreen*>>;

    // Switching on: every shown node screen collects, the one without a
    // view and the library object do not.
    doc.StartScreensEmulation();
    // Only whether each screen was collected is checked, since b can be reached both from the
    // node's list and through a. Order and repeats are left open.
    bool collectedA = false, collectedB = false;
    for (const auto& [what, s] : windows.animation) {
        EXPECT_EQ(what, 'c');
        EXPECT_TRUE(s == &a || s == &b);
        collectedA |= s == &a;
        collectedB |= s == &b;
    }
    EXPECT_TRUE(collectedA && collectedB);
    (void)closed;

    // The timer: the pane's screen, then the one shown inside it.
    windows.animation.clear();
    windows.pane = {&object, &a};
    doc.RedrawScreenWindows();
    EXPECT_EQ(windows.animation, (Calls{{'d', &a}, {'d', &b}}));

    windows.animation.clear();
    doc.StopScreensEmulation();
    // Freeing goes through all the node's screens in order, including the closed one that never
    // collected anything, and again leaves out the library object.
    EXPECT_EQ(windows.animation, (Calls{{'f', &a}, {'f', &b}, {'f', &closed}}));
}
