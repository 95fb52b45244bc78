// The committed example project: its files are what the example's code
// makes today, every graphic base and palette reads and writes back byte for
// byte, and the project file and channel base are accepted by their readers.

#include <gtest/gtest.h>

#include <QFile>

#include "examples/plantexample.h"
#include "items/itemfactory.h"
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

}  // namespace

TEST(ExampleProject, CommittedFilesAreWhatTheGeneratorMakes) {
    RegisterItemForms();
    for (const plantexample::ExampleFile& f : plantexample::Files()) {
        SCOPED_TRACE(f.path.toStdString());
        const QByteArray committed = ReadCommitted(f.path);
        ASSERT_FALSE(committed.isEmpty()) << "run makeexample to make it";
        EXPECT_EQ(committed, f.data);
    }
}

TEST(ExampleProject, GraphicBasesAndPalettesWriteBackByteForByte) {
    RegisterItemForms();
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
    RegisterItemForms();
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
