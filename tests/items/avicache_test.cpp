// The clip cache of the Windows CE export: one record per distinct clip
// (name without regard to case, and folder), the bytes of a record for 8
// and 24 bits with an odd width, clips that cannot be read, and the rule by
// which a clip name finds its file.

#include "items/avicache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/avi/aviclip.h"
#include "platform/io/binaryreader.h"
#include "tests/common/testclips.h"

namespace {

class AviCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("project/ini/clips")));
        m_folders = {m_dir.filePath(QStringLiteral("project")),
                     m_dir.filePath(QStringLiteral("project/ini"))};
    }
    void Put(const QString& relative, const QByteArray& clip) {
        ASSERT_TRUE(
            testclips::WriteClip(m_dir.filePath(QStringLiteral("project/") + relative), clip));
    }

    QTemporaryDir m_dir;
    ClipFolders m_folders;
};

}  // namespace

TEST_F(AviCacheTest, AClipIsWrittenOncePerNameIgnoringCaseAndPerFolder) {
    Put(QStringLiteral("ini/Pump.avi"), testclips::Clip(3, 3, 1, 24));
    Put(QStringLiteral("Pump.avi"), testclips::Clip(3, 3, 1, 24));
    struct Ask {
        const char* name;
        bool ini;
    };
    struct Case {
        std::vector<Ask> asks;
        uint32_t records;
    };
    const std::vector<Case> cases = {
        {{{"Pump.avi", true}, {"PUMP.AVI", true}, {"pump.avi", true}}, 1},
        {{{"Pump.avi", true}, {"Pump.avi", false}}, 2},
        {{{"pump.avi", false}, {"Pump.avi", true}, {"PUMP.avi", false}}, 2},
    };
    for (const Case& c : cases) {
        CAviCache cache(m_folders);
        BinaryWriter out;
        qint64 last = 0;
        for (const Ask& a : c.asks) {
            const CAviCache::Entry& e = cache.GetEntry(out, QString::fromLatin1(a.name), a.ini);
            EXPECT_TRUE(e.written);
            EXPECT_EQ(e.iniFolder, a.ini);
            last = out.Pos();
        }
        EXPECT_EQ(cache.RecordCount(), c.records);
        EXPECT_EQ(cache.Entries().size(), size_t(c.records));
        // Each record: 4 + name + terminator + 12, one frame of 40 + 3 x 3 x 3.
        const qint64 nameBytes = 2 * (QString::fromLatin1(c.asks[0].name).size() + 1);
        EXPECT_EQ(last, qint64(c.records) * (4 + nameBytes + 12 + 40 + 27));
    }
}

TEST_F(AviCacheTest, RecordBytesFor8And24BitsWithAnOddWidth) {
    struct Case {
        int bitCount, width, height, frames;
    };
    for (const Case c : {Case{8, 7, 5, 2}, Case{24, 5, 3, 2}}) {
        SCOPED_TRACE(c.bitCount);
        Put(QStringLiteral("ini/clips/Valve.avi"),
            testclips::Clip(c.width, c.height, c.frames, c.bitCount, 1, 8));
        CAviCache cache(m_folders);
        BinaryWriter out;
        out.U32(0xDEADBEEF);  // what the export wrote before
        ASSERT_TRUE(cache.GetEntry(out, QStringLiteral("clips\\Valve.avi"), true).written);
        const QByteArray bytes = out.Data();
        BinaryReader r(bytes, QStringLiteral("ce"));
        EXPECT_EQ(r.U32(), 0xDEADBEEFu);
        const QString name = QStringLiteral("clips\\Valve.avi");
        ASSERT_EQ(r.U32(), uint32_t(name.size() + 1));
        for (QChar ch : name) EXPECT_EQ(r.U16(), ch.unicode());
        EXPECT_EQ(r.U16(), 0);
        EXPECT_EQ(r.U32(), 1u);    // ini folder
        EXPECT_EQ(r.U32(), 125u);  // 1000 / 8
        ASSERT_EQ(r.U32(), uint32_t(c.frames));
        const int row = c.width * c.bitCount / 8;
        for (int f = 0; f < c.frames; ++f) {
            EXPECT_EQ(r.U32(), 40u);
            EXPECT_EQ(r.I32(), c.width);
            EXPECT_EQ(r.I32(), c.height);
            EXPECT_EQ(r.U16(), 1);
            EXPECT_EQ(r.U16(), c.bitCount);
            EXPECT_EQ(r.U32(), 0u);
            // The size states the packed rows that follow.
            EXPECT_EQ(r.U32(), uint32_t(row * c.height));
            r.Skip(16);
            const QImage source = testclips::Frame(c.width, c.height, f, c.bitCount);
            if (c.bitCount == 8) {
                for (int i = 0; i < 256; ++i) {
                    const QRgb colour = source.color(i);
                    EXPECT_EQ(r.U8(), qBlue(colour));
                    EXPECT_EQ(r.U8(), qGreen(colour));
                    EXPECT_EQ(r.U8(), qRed(colour));
                    EXPECT_EQ(r.U8(), 0);
                }
            }
            // Rows from the bottom, without padding.
            for (int y = c.height - 1; y >= 0; --y)
                for (int x = 0; x < c.width; ++x) {
                    if (c.bitCount == 8) {
                        EXPECT_EQ(r.U8(), source.pixelIndex(x, y)) << x << "," << y;
                    } else {
                        const QColor p = source.pixelColor(x, y);
                        EXPECT_EQ(r.U8(), p.blue());
                        EXPECT_EQ(r.U8(), p.green());
                        EXPECT_EQ(r.U8(), p.red());
                    }
                }
        }
        EXPECT_EQ(r.Remaining(), 0);
        EXPECT_EQ(cache.Entries()[0].frameCount, uint32_t(c.frames));
        EXPECT_EQ(cache.Entries()[0].frameTimeMs, 125u);
    }
}

TEST_F(AviCacheTest, AClipThatCannotBeReadWritesNoRecordAndIsNotTriedAgain) {
    Put(QStringLiteral("Broken.avi"), QByteArray("RIFF\x10\0\0\0AVI junk", 16));
    CAviCache cache(m_folders);
    BinaryWriter out;
    for (const char* name : {"Missing.avi", "Broken.avi", "..\\Outside.avi", "missing.AVI"})
        EXPECT_FALSE(cache.GetEntry(out, QString::fromLatin1(name), false).written);
    EXPECT_EQ(out.Pos(), 0);
    EXPECT_EQ(cache.RecordCount(), 0u);
    // The second "missing" is the first one's entry.
    EXPECT_EQ(cache.Entries().size(), 3u);
    ASSERT_EQ(cache.Problems().size(), 3);
    EXPECT_TRUE(cache.Problems()[2].startsWith(QStringLiteral("..\\Outside.avi: ")));
}

TEST_F(AviCacheTest, AClipNameIsAPlainNameInsideItsFolder) {
    Put(QStringLiteral("ini/clips/Fan.avi"), testclips::Clip(2, 2, 1, 24));
    struct Case {
        const char* name;
        bool ini;
        const char* found;  // null: refused
    };
    for (const Case c :
         {Case{"clips\\Fan.avi", true, "project/ini/clips/Fan.avi"},
          Case{"CLIPS\\fan.AVI", true, "project/ini/clips/Fan.avi"},
          Case{"ini\\clips\\Fan.avi", false, "project/ini/clips/Fan.avi"},
          Case{"New.avi", false, "project/New.avi"}, Case{"..\\Fan.avi", true, nullptr},
          Case{"clips\\..\\..\\Fan.avi", true, nullptr}, Case{"C:\\clips\\Fan.avi", true, nullptr},
          Case{"\\clips\\Fan.avi", true, nullptr}, Case{"/etc/passwd", false, nullptr},
          Case{"", true, nullptr}}) {
        QString why;
        const std::optional<QString> path =
            ResolveClipPath(m_folders, QString::fromLatin1(c.name), c.ini, &why);
        if (c.found) {
            ASSERT_TRUE(path) << c.name << ": " << why.toStdString();
            EXPECT_EQ(*path, m_dir.filePath(QString::fromLatin1(c.found))) << c.name;
        } else {
            EXPECT_FALSE(path) << c.name;
            EXPECT_FALSE(why.isEmpty()) << c.name;
        }
    }
    // A project without folders names no file.
    EXPECT_FALSE(ResolveClipPath({}, QStringLiteral("Fan.avi"), true));
}
