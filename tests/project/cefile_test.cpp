// The node file of the Windows CE runtime, read back by a small reader of
// this test's own: the node header as the graphic base has it, the body's
// offset, the clip section and the body equal to the graphic base's body.

#include "project/export/cefile.h"

#include "../common/filefaults.h"
#include "exportfixture.h"
#include "forms/videowin.h"
#include "items/objectctl.h"
#include "platform/io/binarywriter.h"
#include "project/graphicbase.h"

namespace {

// Little-endian fields of a byte string, bounded: a read past the end
// fails the test.
class Fields {
public:
    explicit Fields(const QByteArray& data) : m_data(data) {}
    uint32_t U32() {
        const auto* p = Take(4);
        return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                       uint32_t(p[3]) << 24
                 : 0;
    }
    uint16_t U16() {
        const auto* p = Take(2);
        return p ? uint16_t(p[0] | p[1] << 8) : 0;
    }
    void Skip(qint64 n) { Take(n); }
    qint64 Pos() const { return m_pos; }
    bool Ok() const { return m_ok; }

private:
    const uint8_t* Take(qint64 n) {
        if (n < 0 || m_pos + n > m_data.size()) {
            if (m_ok) ADD_FAILURE() << "read of " << n << " bytes at " << m_pos << " past the end";
            m_ok = false;
            return nullptr;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(m_data.constData()) + m_pos;
        m_pos += n;
        return p;
    }
    const QByteArray& m_data;
    qint64 m_pos = 0;
    bool m_ok = true;
};

void ReadPlainHeader(Fields& f) {
    f.U16();  // version
    const uint32_t wallpaper = f.U32();
    if (wallpaper != 0) f.Skip(qint64(wallpaper) * 2 + 4);
    f.U32();  // flags
    f.U32();  // window style
    EXPECT_EQ(f.U32(), 0u) << "a header without node-level forms";
    f.U32();  // screen counter
    f.U32();  // width
    f.U32();  // height
    f.U16();  // background
}

struct CeFile {
    qint64 headerSize = 0;
    uint32_t bodyOffset = 0;
    uint32_t clipCount = 0;
    struct Clip {
        QString name;
        uint32_t iniFolder = 0;
        uint32_t frameTime = 0;
        uint32_t frames = 0;
    };
    std::vector<Clip> clips;
    QByteArray body;
};

// The layout: the node header, the two words, the clip records, the body.
// A header without node-level forms is read here; the records of such forms
// are the forms' own, so for a node that has some the caller gives the
// header's size.
CeFile ReadCe(const QByteArray& data, qint64 headerSize = -1) {
    CeFile ce;
    Fields f(data);
    if (headerSize >= 0) {
        f.Skip(headerSize);
    } else {
        ReadPlainHeader(f);
    }
    ce.headerSize = f.Pos();
    ce.bodyOffset = f.U32();
    ce.clipCount = f.U32();
    for (uint32_t i = 0; i < ce.clipCount && f.Ok(); ++i) {
        CeFile::Clip clip;
        const uint32_t units = f.U32();
        for (uint32_t u = 0; u < units && f.Ok(); ++u)
            if (const uint16_t c = f.U16(); c != 0) clip.name += QChar(c);
        clip.iniFolder = f.U32();
        clip.frameTime = f.U32();
        clip.frames = f.U32();
        for (uint32_t k = 0; k < clip.frames && f.Ok(); ++k) {
            const qint64 at = f.Pos();
            f.U32();  // header size
            const int32_t width = int32_t(f.U32());
            const int32_t height = int32_t(f.U32());
            f.U16();  // planes
            const uint16_t bits = f.U16();
            f.Skip(40 - (f.Pos() - at));
            if (width < 0 || width > 32767 || std::abs(height) > 32767 || bits == 0 || bits > 32) {
                ADD_FAILURE() << "frame header at " << at << ": " << width << " x " << height
                              << " x " << bits;
                return ce;
            }
            if (bits <= 8) f.Skip((qint64(1) << bits) * 4);
            f.Skip(qint64(width) * std::abs(height) * bits / 8);
        }
        ce.clips.push_back(clip);
    }
    EXPECT_EQ(f.Pos(), qint64(ce.bodyOffset)) << "the body follows the last clip record";
    ce.body = data.mid(ce.bodyOffset);
    return ce;
}

class CeExportTest : public ExampleProjectTest {
protected:
    ClipFolders Folders() const { return {ProjectFolder(), m_doc->IniFolder()}; }
    std::unique_ptr<CVideoWin> Video(const QString& clip, uint16_t flags = 0) {
        auto v = std::make_unique<CVideoWin>(&m_ctx);
        v->SetFlags(flags);
        v->SetFileName(clip);
        v->SetItemRect(CRect(10, 20, 43, 37));
        return v;
    }
    qint64 HeaderSize(CNode& node) {
        BinaryWriter w;
        CGraphicBase::WriteHeader(node, w, m_doc->FileState());
        return w.Pos();
    }
    // The node body as the graphic base writer gives it for the runtime.
    QByteArray RuntimeBody(CNode& node) {
        BinaryWriter w;
        w.Format().ceRuntime = true;
        CGraphicBase::WriteHeader(node, w, m_doc->FileState());
        const qint64 body = w.Pos();
        CGraphicBase::WriteNodeBody(node, w, false);
        return w.Data().mid(body);
    }
};

TEST_F(CeExportTest, ANodeWithoutVideoIsItsGraphicBaseWithAnEmptyClipSection) {
    CNode* boiler = Load("Boiler");
    ASSERT_NE(boiler, nullptr);
    const QByteArray ce = CCeExport::Write(*boiler, m_doc->FileState(), Folders());
    const CeFile read = ReadCe(ce);
    EXPECT_EQ(read.bodyOffset, uint32_t(read.headerSize + 8));
    EXPECT_EQ(read.clipCount, 0u);
    const QByteArray dbg = CGraphicBase::Write(*boiler, m_doc->FileState(), false);
    EXPECT_EQ(ce.left(read.headerSize), dbg.left(read.headerSize));
    EXPECT_EQ(read.body, dbg.mid(read.headerSize));
}

// The example's Transfer screen plays the ini folder's flow.avi: 8 frames of
// 64 x 32 at 8 bits, 125 ms each.
TEST_F(CeExportTest, EachDistinctClipIsOneRecordAndOneThatCannotBeReadIsNone) {
    CNode* tanks = Load("Tanks");
    ASSERT_NE(tanks, nullptr);
    CScreen* other = nullptr;
    for (CScreen* s : tanks->AllScreens())
        if (s->Name() != u"Transfer") other = s;
    ASSERT_NE(other, nullptr);
    // Two more forms of that clip (its name in another case, one of them
    // nested in an Object), one clip that is nowhere, and one of the same
    // name in the project folder, which is another clip.
    auto nested = std::make_unique<CObjectCtl>(&m_ctx);
    nested->SetObjectKind(CObjectCtl::kObject);
    nested->AddChild(Video(QStringLiteral("FLOW.AVI")), false);
    other->Root().AddChild(std::move(nested), false);
    other->Root().AddChild(Video(QStringLiteral("Flow.avi")), false);
    other->Root().AddChild(Video(QStringLiteral("gone.avi")), false);
    other->Root().AddChild(Video(QStringLiteral("flow.avi"), CVideoWin::kFromProjectDir), false);
    ASSERT_TRUE(WriteBytes(QDir(ProjectFolder()).filePath("flow.avi"),
                           ReadBytes(QDir(m_doc->IniFolder()).filePath("flow.avi"))));

    QStringList problems;
    const QByteArray ce = CCeExport::Write(*tanks, m_doc->FileState(), Folders(), &problems);
    const CeFile read = ReadCe(ce, HeaderSize(*tanks));
    ASSERT_EQ(read.clipCount, 2u);
    ASSERT_EQ(read.clips.size(), 2u);
    EXPECT_EQ(read.clips[0].name, u"flow.avi");
    EXPECT_EQ(read.clips[0].iniFolder, 1u);
    EXPECT_EQ(read.clips[0].frameTime, 125u);
    EXPECT_EQ(read.clips[0].frames, 8u);
    EXPECT_EQ(read.clips[1].iniFolder, 0u);
    // Each frame: its header, 256 colours, 64 x 32 bytes.
    const qint64 record = 4 + 9 * 2 + 12 + 8 * (40 + 1024 + 64 * 32);
    EXPECT_EQ(read.bodyOffset, uint32_t(read.headerSize + 8 + 2 * record));
    EXPECT_EQ(read.body, RuntimeBody(*tanks));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(u"gone.avi")) << problems[0].toStdString();
}

TEST_F(CeExportTest, EveryNodeGoesBesideItsBaseAndAnUnloadedOneIsReadFirst) {
    CNode* boiler = Load("Boiler");
    ASSERT_NE(boiler, nullptr);
    // A change in memory is what the file of a loaded node holds.
    boiler->Groups()[0].screens[0]->SetName("Changed");
    const std::vector<CCeExport::NodeResult> results =
        CCeExport::ExportTree(m_doc->NodeTree(), m_doc->FileState());
    ASSERT_EQ(results.size(), 2u);
    for (const CCeExport::NodeResult& r : results) {
        SCOPED_TRACE(r.node.toStdString());
        EXPECT_TRUE(r.written) << r.error.toStdString();
        const QString stem = r.node.toLower();
        EXPECT_EQ(r.path, QDir(ProjectFolder()).filePath(stem + ".dbgce"));
        const QByteArray ce = ReadBytes(r.path);
        // The body the graphic base writer gives the same record: the
        // loaded one, or the file read afresh.
        CNode fresh(&m_ctx);
        CNode* record = boiler;
        if (r.node != u"Boiler") {
            DocumentFileState state;
            const auto loaded = CGraphicBase::LoadNodeFile(
                fresh, QDir(ProjectFolder()).filePath(stem + ".dbg"), state);
            ASSERT_EQ(loaded.status, CGraphicBase::LoadStatus::Loaded);
            record = &fresh;
        }
        const CeFile read = ReadCe(
            ce, record->NodeItems().empty() && !record->UserMenu() ? -1 : HeaderSize(*record));
        const QByteArray dbg = CGraphicBase::Write(*record, m_doc->FileState(), false);
        EXPECT_EQ(ce.left(read.headerSize), dbg.left(read.headerSize));
        // The clip of the Transfer screen, found in the tree's ini folder.
        EXPECT_EQ(read.clipCount, r.node == u"Tanks" ? 1u : 0u);
        EXPECT_TRUE(r.clipProblems.isEmpty()) << r.clipProblems.join(u'\n').toStdString();
        // Hosted controls store their own stream for the runtime; the rest
        // of the body is the graphic base's.
        EXPECT_EQ(read.body, RuntimeBody(*record));
        if (r.node == u"Boiler") {
            EXPECT_EQ(read.body, dbg.mid(read.headerSize));
        }
    }
    // The node that was not loaded stays so.
    EXPECT_FALSE(m_doc->NodeTree().Entries()[1].node->IsLoaded());
    EXPECT_TRUE(m_doc->NodeTree().Entries()[1].node->Groups().empty());
}

TEST_F(CeExportTest, ANodeThatCannotBeReadOrWrittenIsToldAndItsOldFileStays) {
    const QString tanksCe = QDir(ProjectFolder()).filePath("tanks.dbgce");
    const QString boilerCe = QDir(ProjectFolder()).filePath("boiler.dbgce");
    ASSERT_TRUE(WriteBytes(tanksCe, "old"));
    ASSERT_TRUE(WriteBytes(boilerCe, "old"));
    ASSERT_TRUE(QFile::remove(QDir(ProjectFolder()).filePath("tanks.dbg")));
    std::vector<CCeExport::NodeResult> results;
    {
        const InjectedFileFault fault(FileOp::Rename, InjectedFileFault::EndsWith("boiler.dbgce"));
        results = CCeExport::ExportTree(m_doc->NodeTree(), m_doc->FileState());
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].written);
    EXPECT_TRUE(results[0].error.contains("boiler.dbgce")) << results[0].error.toStdString();
    EXPECT_FALSE(results[1].written);
    EXPECT_TRUE(results[1].error.contains("tanks.dbg")) << results[1].error.toStdString();
    EXPECT_EQ(ReadBytes(tanksCe), "old");
    EXPECT_EQ(ReadBytes(boilerCe), "old");
}

TEST(CeExportNames, TheOutputNameComesFromTheLastComponent) {
    const struct {
        const char* base;
        const char* ce;
    } cases[] = {
        {"/p/plant/boiler.dbg", "/p/plant/boiler.dbgce"},
        {"/p/plant.v2/node", "/p/plant.v2/node.dbgce"},
        {"/p/plant/node.old.dbg", "/p/plant/node.old.dbgce"},
    };
    for (const auto& c : cases) EXPECT_EQ(CCeExport::OutputPath(c.base), QString(c.ce)) << c.base;
}

}  // namespace
