// The committed example project: its files are what the example's code
// makes today, every graphic base and palette reads and writes back byte for
// byte, and the project file and channel base are accepted by their readers.

#include <gtest/gtest.h>

#include <QFile>
#include <set>

#include "examples/formscreens.h"
#include "examples/plantexample.h"
#include "forms/buttonforms.h"
#include "forms/commandlist.h"
#include "forms/transctl.h"
#include "forms/hosted/activexctl.h"
#include "forms/jumpcommand.h"
#include "forms/multibarctl.h"
#include "forms/shapeforms.h"
#include "forms/usermenuctl.h"
#include "forms/valueforms.h"
#include "items/ctl.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "platform/io/codepage.h"
#include "project/graphicbase.h"
#include "project/projectfile.h"
#include "suite/channelbasefile.h"

namespace {

QString ExamplePath(const QString& relative) {
    return QStringLiteral(SKV_EXAMPLES_DIR "/") + relative;
}

QByteArray ReadCommitted(const QString& relative) {
    QFile f(ExamplePath(relative));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Every form class the editor reads, as the editor registers them.
void RegisterAllForms() {
    RegisterItemForms();
    RegisterTransformDynamics();
    RegisterCommandLists();
    RegisterValueForms();
    RegisterShapeForms();
    RegisterButtonForms();
    RegisterHostedForms();
}

// A committed graphic base, read.
std::unique_ptr<CNode> ReadNode(const plantexample::NodeSpec& spec) {
    const QString file = plantexample::kProjectFolder + u'/' + spec.stem + ".dbg";
    auto node = std::make_unique<CNode>();
    DocumentFileState doc;
    CGraphicBase::Read(*node, ReadCommitted(file), file, doc);
    return node;
}

// The kinds of every form under an Object, nested Objects and shapes too.
void CollectKinds(const CObjectCtl& object, std::set<ItemKind>& kinds) {
    for (const auto* list : {&object.StaticChildren(), &object.DynamicChildren()})
        for (const auto& form : *list) {
            kinds.insert(form->GetKind());
            if (const auto* inner = dynamic_cast<const CObjectCtl*>(form.get()))
                CollectKinds(*inner, kinds);
        }
}

}  // namespace

TEST(ExampleProject, CommittedFilesAreWhatTheGeneratorMakes) {
    RegisterAllForms();
    for (const plantexample::ExampleFile& f : plantexample::Files()) {
        SCOPED_TRACE(f.path.toStdString());
        const QByteArray committed = ReadCommitted(f.path);
        ASSERT_FALSE(committed.isEmpty()) << "run makeexample to make it";
        EXPECT_EQ(committed, f.data);
    }
}

TEST(ExampleProject, GraphicBasesAndPalettesWriteBackByteForByte) {
    RegisterAllForms();
    for (const plantexample::NodeSpec& spec : plantexample::Nodes()) {
        SCOPED_TRACE(spec.name.toStdString());
        const QString file = plantexample::kProjectFolder + u'/' + spec.stem + ".dbg";
        const QByteArray committed = ReadCommitted(file);
        CNode node;
        DocumentFileState doc;
        CGraphicBase::Read(node, committed, file, doc);
        EXPECT_GE(node.Groups().size(), 2u);
        for (const CScreenGroup& g : node.Groups()) EXPECT_GE(g.screens.size(), 1u);
        DocumentFileState writeDoc;
        EXPECT_EQ(CGraphicBase::Write(node, writeDoc, false), committed);

        const QString pal = plantexample::kProjectFolder + u'/' + spec.name + ".pal";
        const auto palette = CNode::ReadPaletteFile(ExamplePath(pal));
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(plantexample::EncodePalette(*palette), ReadCommitted(pal));
    }
}

TEST(ExampleProject, LibraryWritesBackByteForByte) {
    RegisterAllForms();
    const QByteArray committed = ReadCommitted(plantexample::kLibraryFile);
    CNode library;
    library.SetLibrary(true);
    DocumentFileState doc;
    CGraphicBase::Read(library, committed, plantexample::kLibraryFile, doc);
    ASSERT_EQ(library.Objects().size(), 3u);
    EXPECT_EQ(library.Objects()[1]->Kind(), CScreen::kKindBlock);
    EXPECT_EQ(library.Objects()[2]->Name(), QStringLiteral("Tank"));
    DocumentFileState writeDoc;
    EXPECT_EQ(CGraphicBase::Write(library, writeDoc, false), committed);
}

TEST(ExampleProject, ProjectFileAndChannelBaseAreAccepted) {
    const ProjectFileContents contents =
        CProjectFile::Read(ExamplePath(plantexample::kProjectFile), CodePage());
    EXPECT_TRUE(contents.IsComplete()) << contents.errors.join('\n').toStdString();
    ASSERT_EQ(contents.nodes.size(), plantexample::Nodes().size());
    EXPECT_EQ(contents.nodes[1].file, QStringLiteral("tanks.dbg"));

    QString error;
    const auto base = ChannelBaseFile::Load(
        ExamplePath(plantexample::kProjectFolder + "/" + plantexample::kChannelBase + ".chb"),
        &error);
    ASSERT_TRUE(base.has_value()) << error.toStdString();
    EXPECT_EQ(base->operators.size(), 1u);
}

// The Tanks node's user menu, read from its file with the real form: its
// entries, their hot keys and the screens they open.
TEST(ExampleProject, TheTanksNodesUserMenuIsReadFromItsFile) {
    RegisterAllForms();
    const std::unique_ptr<CNode> tanks = ReadNode(plantexample::Nodes()[1]);
    const auto* menu = dynamic_cast<const CUserMenuCtl*>(tanks->UserMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items().size(), 2u);
    const struct {
        const char* text;
        uint32_t key;
        int32_t screen;
    } expected[] = {{"Tank farm", '1', 1}, {"Gauges", '2', int32_t(plantexample::kGaugesScreen)}};
    for (size_t i = 0; i < menu->Items().size(); ++i) {
        SCOPED_TRACE(i);
        const CUserMenuItem& item = *menu->Items()[i];
        EXPECT_EQ(item.Text(), QString::fromLatin1(expected[i].text));
        EXPECT_EQ(item.VirtualKey(), expected[i].key);
        EXPECT_EQ(item.Modifiers(), 4u);  // Ctrl
        ASSERT_EQ(item.Commands().Count(), 1u);
        const auto* jump = dynamic_cast<const CJumpCommand*>(item.Commands().At(0));
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->Screen(), expected[i].screen);
    }
    // The node-level forms do not hold it.
    for (const auto& form : tanks->NodeItems()) EXPECT_NE(form->GetKind(), CNode::kKindUserMenu);
}

// A user meets every form kind the editor makes in the example, and every
// channel-bound form of its forms screens follows a channel that moves.
TEST(ExampleProject, EveryFormKindIsOnAScreenBoundToAMovingChannel) {
    RegisterAllForms();
    std::set<ItemKind> kinds;
    std::vector<std::unique_ptr<CNode>> nodes;
    for (const plantexample::NodeSpec& spec : plantexample::Nodes()) {
        nodes.push_back(ReadNode(spec));
        for (const CScreenGroup& g : nodes.back()->Groups())
            for (const auto& s : g.screens) CollectKinds(s->Root(), kinds);
        if (nodes.back()->UserMenu()) kinds.insert(nodes.back()->UserMenu()->GetKind());
    }
    // Dynamic Text, Bars, Button, Free Shaped Bar, Color and Multicolor
    // Alarms, Graphic Alarms, Object, Running Line, the free forms that hide
    // and relink, Multilevel bar, Devices and the user menu.
    for (ItemKind kind : {200, 201, 203, 205, 206, 207, 208, 210, 211, 237, 238, 241, 242, 243})
        EXPECT_TRUE(kinds.count(kind)) << kind;

    QString error;
    const auto base = ChannelBaseFile::Load(
        ExamplePath(plantexample::kProjectFolder + "/" + plantexample::kChannelBase + ".chb"),
        &error);
    ASSERT_TRUE(base.has_value()) << error.toStdString();
    std::set<std::pair<uint16_t, uint16_t>> moving;
    for (const ObjectDef& o : base->objects)
        for (const ChannelDef& c : o.channels)
            if (c.rule) moving.insert({o.number, c.number});
    for (const CScreenGroup& g : nodes[1]->Groups()) {
        if (g.name != QLatin1String(plantexample::kFormsGroup)) continue;
        ASSERT_EQ(g.screens.size(), 2u);
        for (const auto& s : g.screens)
            for (const auto& form : s->Root().DynamicChildren()) {
                // A Multilevel bar follows the channels of its layers.
                if (const auto* stack = dynamic_cast<const CMultiBarCtl*>(form.get())) {
                    ASSERT_FALSE(stack->Layers().empty());
                    for (const CMultiBarLayer& layer : stack->Layers())
                        EXPECT_TRUE(moving.count({layer.source, layer.channel}));
                    continue;
                }
                const auto* ctl = dynamic_cast<const CCtl*>(form.get());
                if (!ctl || ctl->Channel() == CCtl::kNoChannel) continue;
                EXPECT_TRUE(moving.count({ctl->SourceId(), ctl->Channel()}))
                    << s->Name().toStdString() << ": kind " << form->GetKind();
            }
    }
}
