// The Video form: its record, its XML with the clip's frame time and count,
// placing at the clip's size, the play rule against fake animation windows,
// clips that cannot be read, and its part of the Windows CE export.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "forms/videowin.h"
#include "items/avicache.h"
#include "items/objectctl.h"
#include "items/xmlout.h"
#include "platform/io/recordstrings.h"
#include "tests/common/testclips.h"
#include "tests/forms/commandfixtures.h"
#include "tests/forms/fakechildwindows.h"

namespace {

constexpr WindowId kView = 7;
constexpr int kViewHeight = 400;

class VideoContext : public CommandContext {
public:
    FakeChildWindows children;
    QString projectFolder;
    QString iniFolder;
    IChildWindows* ChildWindows() override { return &children; }
    QString ProjectFolder() const override { return projectFolder; }
    QString IniFolder() const override { return iniFolder; }
    QStringList copied;
    bool CopyProjectFile(const QString& name, bool iniFolder) override {
        copied << (iniFolder ? QStringLiteral("ini/") : QString()) + name;
        return true;
    }
};

RecordFormat Layout(bool utf16) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    return f;
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("ini"));
        ctx.projectFolder = m_dir.path();
        ctx.iniFolder = m_dir.filePath(QStringLiteral("ini"));
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.children.ownerHeights[kView] = kViewHeight;
        ASSERT_TRUE(testclips::WriteClip(m_dir.filePath(QStringLiteral("ini/Pump.avi")),
                                         testclips::Clip(33, 17, 4, 8, 1, 5)));
    }
    std::unique_ptr<CVideoWin> Video(uint16_t flags,
                                     const QString& clip = QStringLiteral("Pump.avi")) {
        auto v = std::make_unique<CVideoWin>(&ctx);
        v->SetFlags(flags);
        v->SetFileName(clip);
        v->SetItemRect(CRect(10, 20, 43, 37));
        v->SetValueFlags(CCtl::kValueInteger);
        return v;
    }
    FakeChildWindows::Window& WindowOf(const CVideoWin& v) {
        return ctx.children.At(v.ChildWindow());
    }

    QTemporaryDir m_dir;
    VideoContext ctx;
};

}  // namespace

TEST_F(VideoTest, ANewFormPlaysByValueShowsStoppedWithABorder) {
    CVideoWin form(&ctx);
    EXPECT_EQ(form.Flags(), 14);
    XmlOut out;
    form.WriteXml(out, 600, true);
    EXPECT_TRUE(out.Data().contains("VDST=\"14\" ")) << out.Data().constData();
}

TEST_F(VideoTest, RecordRoundTrips) {
    struct Case {
        bool utf16;
        uint16_t flags;
        const char* name;
    };
    for (const Case c :
         {Case{false, 14, "Pump.avi"}, Case{true, 0x1F, "clips\\Насос.avi"}, Case{false, 0, ""}}) {
        SCOPED_TRACE(c.name);
        auto v = Video(c.flags, QString::fromUtf8(c.name));
        v->SetWindowText(QStringLiteral("caption"));
        BinaryWriter w(Layout(c.utf16));
        v->Save(w, v->GetKind());
        const QByteArray record = w.Take();
        BinaryReader r(record, QStringLiteral("node.dbg"), Layout(c.utf16));
        ASSERT_EQ(r.U16(), CVideoWin::kKind);
        CVideoWin read(&ctx);
        read.Load(r);
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(read.Flags(), c.flags);
        EXPECT_EQ(read.FileName(), QString::fromUtf8(c.name));
        EXPECT_EQ(read.WindowText(), QStringLiteral("caption"));
        BinaryWriter again(Layout(c.utf16));
        read.Save(again, read.GetKind());
        EXPECT_EQ(again.Data(), record);
    }
}

TEST_F(VideoTest, AStoredNameLongerThanItsRoomIsNotTaken) {
    auto v = Video(14, QString());
    BinaryWriter w(Layout(false));
    v->Save(w, v->GetKind());
    QByteArray record = w.Take();
    record.chop(4 + 1);  // the empty name's length and NUL
    BinaryWriter name(Layout(false));
    WriteCountedString(name, QString(300, u'x'), true, false);
    record += name.Data();
    BinaryReader r(record, QStringLiteral("node.dbg"), Layout(false));
    r.U16();
    CVideoWin read(&ctx);
    read.Load(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(read.FileName().isEmpty());
    // The load says so, with the name's length.
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_TRUE(ctx.warnings[0].contains(QStringLiteral("300"))) << ctx.warnings[0].toStdString();
}

// The stream header's and the main header's frame counts set to the value.
QByteArray WithStatedLength(QByteArray clip, uint32_t length) {
    const qsizetype strh = clip.indexOf("strh");
    const qsizetype avih = clip.indexOf("avih");
    if (strh < 0 || avih < 0) return {};
    for (const qsizetype at : {strh + 8 + 32, avih + 8 + 16})
        for (int k = 0; k < 4; ++k) clip[at + k] = char((length >> (8 * k)) & 0xFF);
    return clip;
}

TEST_F(VideoTest, XmlGivesTheClipsFrameTimeAndCountAndEscapesItsName) {
    ASSERT_TRUE(testclips::WriteClip(m_dir.filePath(QStringLiteral("a&b<c>.avi")),
                                     testclips::Clip(3, 3, 2, 24, 1, 0)));
    // The count is of the frames that decode, whatever the headers say.
    const QByteArray stated = WithStatedLength(testclips::Clip(5, 3, 8, 24), 0x7FFFFFFF);
    ASSERT_FALSE(stated.isEmpty());
    ASSERT_TRUE(testclips::WriteClip(m_dir.filePath(QStringLiteral("Long.avi")), stated));
    struct Case {
        const char* name;
        uint16_t flags;
        const char* expected;
    };
    for (const Case c :
         {Case{"Pump.avi", 0x0B, "VDST=\"11\" NAME=\"Pump\" PAUSE=\"200\" CNT=\"4\" "},
          Case{"a&b<c>.avi", 0x10, "NAME=\"a&amp;b&lt;c&gt;\" PAUSE=\"50\" CNT=\"2\" "},
          Case{"Long.avi", 0x10, "NAME=\"Long\" PAUSE=\"100\" CNT=\"8\" "},
          Case{"Missing.avi", 0, "NAME=\"Missing\" PAUSE=\"-1\" CNT=\"-1\" "},
          Case{"..\\Pump.avi", 0, "PAUSE=\"-1\" CNT=\"-1\" "}}) {
        auto v = Video(c.flags, QString::fromLatin1(c.name));
        XmlOut out;
        v->WriteXml(out, 600, true);
        const QByteArray xml = out.Data();
        EXPECT_TRUE(xml.startsWith("<VIDEO SV=\"1\" X=\"10\" Y=\"563\" CX=\"33\" CY=\"17\" "))
            << xml.constData();
        EXPECT_TRUE(xml.contains(c.expected)) << xml.constData();
        EXPECT_TRUE(xml.endsWith("/>"));
    }
}

TEST_F(VideoTest, PlacedAtTheClipsSizeWithOrWithoutTheBorder) {
    for (const bool border : {false, true}) {
        auto v = Video(border ? CVideoWin::kBorder : 0);
        EXPECT_EQ(v->BeginCreate(50, 60, kView), 1);
        const int edge = border ? 2 * kChildWindowBorder : 0;
        EXPECT_EQ(v->ItemRect(), CRect(50, 60, 50 + 33 + edge, 60 + 17 + edge));
        ASSERT_TRUE(v->HasLiveWindow());
        FakeChildWindows::Window& w = WindowOf(*v);
        EXPECT_EQ(w.style.windowClass, ChildWindowClass::Animation);
        EXPECT_EQ(w.style.border, border);
        EXPECT_EQ(w.clip, m_dir.filePath(QStringLiteral("ini/Pump.avi")));
        EXPECT_TRUE(w.shown);
        EXPECT_EQ(w.plays, 0);  // nothing plays while editing
        EXPECT_FALSE(v->CanResize(false));
    }
}

TEST_F(VideoTest, AClipThatCannotBeShownIsToldOnceAndTheFormKeepsItsName) {
    auto v = Video(0, QStringLiteral("Gone.avi"));
    EXPECT_EQ(v->BeginCreate(50, 60, kView), 1);
    EXPECT_EQ(v->ItemRect(), CRect(50, 60, 50 + 132, 60 + 132));
    // Told as a warning, which the load or the screen tells with the rest.
    EXPECT_TRUE(ctx.host.prompts.ShownMessages().empty());
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_TRUE(ctx.warnings[0].contains(QStringLiteral("Gone.avi")));
    // The window is made again in the next view opened: no second message.
    v->DetachWnd();
    v->SetOwnerWnd(kView);
    EXPECT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(v->FileName(), QStringLiteral("Gone.avi"));
    // A name that leaves its folder is refused the same way.
    auto outside = Video(0, QStringLiteral("..\\..\\etc\\clip.avi"));
    outside->SetOwnerWnd(kView);
    EXPECT_EQ(ctx.warnings.size(), 2u);
    EXPECT_TRUE(WindowOf(*outside).clip.isEmpty());
    EXPECT_EQ(outside->FileName(), QStringLiteral("..\\..\\etc\\clip.avi"));
}

TEST_F(VideoTest, ThePlayRule) {
    enum Act { kStart, kValue0, kValue1, kEnd, kStops, kStop };
    struct Step {
        Act act;
        bool shown;
        int plays;
        bool playing;
    };
    struct Case {
        const char* what;
        uint16_t flags;
        std::vector<Step> steps;
        int lastRepeat;
    };
    const uint16_t once = CVideoWin::kUseChannelValue;
    const uint16_t continuous = CVideoWin::kUseChannelValue | CVideoWin::kContinuously;
    const std::vector<Case> cases = {
        {"by value, once",
         once,
         {{kStart, false, 0, false}, {kValue1, true, 1, true}, {kEnd, false, 1, false}},
         1},
        {"by value, once, shown when stopped",
         once | CVideoWin::kShowIfStopped,
         {{kStart, true, 0, false}, {kValue1, true, 1, true}, {kEnd, true, 1, false}},
         1},
        {"by value, continuously: 0 stops and hides",
         continuous,
         {{kStart, false, 0, false},
          {kValue1, true, 1, true},
          {kValue0, true, 1, true},
          {kStops, false, 1, false}},
         -1},
        {"always, continuously: from the start, values change nothing",
         CVideoWin::kContinuously,
         {{kStart, true, 1, true}, {kValue0, true, 1, true}, {kValue1, true, 1, true}},
         -1},
        {"always, once: hides when it ends",
         0,
         {{kStart, true, 1, true}, {kValue1, true, 1, true}, {kEnd, false, 1, false}},
         1},
        {"emulation stop stops and shows the first frame again",
         continuous,
         {{kStart, false, 0, false},
          {kValue1, true, 1, true},
          {kStop, true, 1, true},
          {kStops, true, 1, false}},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = Video(c.flags);
        ASSERT_EQ(v->SetOwnerWnd(kView), 1);
        FakeChildWindows::Window& w = WindowOf(*v);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(i);
            switch (s.act) {
                case kStart:
                    ctx.emulating = true;
                    v->SetEmulation(true, kView, true);
                    v->SetValue(0, 0);
                    break;
                case kValue0:
                    v->SetValue(0, 0);
                    break;
                case kValue1:
                    v->SetValue(1, 0);
                    break;
                case kEnd:
                    ctx.children.EndClip(v->ChildWindow());
                    break;
                case kStops:
                    ctx.children.DeliverStops();
                    break;
                case kStop:
                    ctx.emulating = false;
                    v->SetEmulation(false, kView, true);
                    EXPECT_TRUE(w.rewound);
                    break;
            }
            EXPECT_EQ(w.shown, s.shown);
            EXPECT_EQ(w.plays, s.plays);
            EXPECT_EQ(v->IsPlaying(), s.playing);
        }
        EXPECT_EQ(w.lastRepeat, c.lastRepeat);
        ctx.emulating = false;
    }
}

TEST_F(VideoTest, HiddenInEmulationTheWindowHidesAndShownItPlaysAgain) {
    auto v = Video(CVideoWin::kContinuously);
    v->SetOwnerWnd(kView);
    ctx.emulating = true;
    v->SetEmulation(true, kView, true);
    FakeChildWindows::Window& w = WindowOf(*v);
    ASSERT_TRUE(w.playing);
    v->SetHidden(kView, true);
    EXPECT_FALSE(w.shown);
    ctx.children.EndClip(v->ChildWindow());
    v->SetHidden(kView, false);
    EXPECT_TRUE(w.shown);
    EXPECT_EQ(w.plays, 2);
}

TEST_F(VideoTest, TheCeExportTakesTheClipFromItsFolderOnce) {
    ASSERT_TRUE(testclips::WriteClip(m_dir.filePath(QStringLiteral("Pump.avi")),
                                     testclips::Clip(5, 5, 1, 24)));
    CAviCache cache({ctx.projectFolder, ctx.iniFolder});
    BinaryWriter out;
    Video(0, QStringLiteral("Pump.avi"))->WriteCeData(out, &cache);
    Video(0, QStringLiteral("PUMP.AVI"))->WriteCeData(out, &cache);
    Video(CVideoWin::kFromProjectDir, QStringLiteral("pump.avi"))->WriteCeData(out, &cache);
    Video(0, QString())->WriteCeData(out, &cache);
    ASSERT_EQ(cache.Entries().size(), 2u);
    EXPECT_TRUE(cache.Entries()[0].iniFolder);
    EXPECT_EQ(cache.Entries()[0].frameCount, 4u);
    EXPECT_FALSE(cache.Entries()[1].iniFolder);
    EXPECT_EQ(cache.Entries()[1].frameCount, 1u);
    EXPECT_EQ(cache.RecordCount(), 2u);
}

TEST_F(VideoTest, AScreenHandsTheClipsOfItsFormsAndOfNestedObjectsToTheExport) {
    CObjectCtl root(&ctx);
    auto nested = std::make_unique<CObjectCtl>(&ctx);
    nested->SetObjectKind(CObjectCtl::kObject);
    nested->AddChild(Video(0, QStringLiteral("Pump.avi")), false);
    root.AddChild(std::move(nested), false);
    root.AddChild(Video(0, QStringLiteral("pump.AVI")), false);
    CAviCache cache({ctx.projectFolder, ctx.iniFolder});
    BinaryWriter out;
    root.WriteCeData(out, &cache);
    ASSERT_EQ(cache.Entries().size(), 1u);
    EXPECT_EQ(cache.RecordCount(), 1u);
    EXPECT_GT(out.Pos(), 0);
}

TEST_F(VideoTest, AJoinedScreenCopiesItsClipsFromTheFolderEachComesFrom) {
    CObjectCtl root(&ctx);
    auto nested = std::make_unique<CObjectCtl>(&ctx);
    nested->SetObjectKind(CObjectCtl::kObject);
    nested->AddChild(Video(CVideoWin::kFromProjectDir, QStringLiteral("Flow.avi")), false);
    root.AddChild(std::move(nested), false);
    root.AddChild(Video(0, QStringLiteral("Pump.avi")), false);  // the shared ini folder
    root.AddChild(Video(CVideoWin::kFromProjectDir, QString()), false);
    root.CopyReferencedFiles();
    EXPECT_EQ(ctx.copied, (QStringList{"Flow.avi", "ini/Pump.avi"}));
}
