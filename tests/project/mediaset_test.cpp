// The media sets over a project folder and an ini folder made in the test:
// their ini sections, lookups and use counts, resource libraries, metafiles,
// the XML elements with their JPEG pictures, and bad media files, which give
// one clear message naming the file and leave nothing half built.

#include "project/mediaset.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "../common/filefaults.h"
#include "../items/fakeitemcontext.h"
#include "items/bitmapitem.h"
#include "items/exttextitem.h"
#include "items/xmlout.h"
#include "metafilebuilder.h"
#include "pebuilder.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/profilefile.h"
#include "project/metafileconvert.h"
#include "project/metafileconverter.h"
#include "project/peresources.h"

namespace {

bool MapsMetafileLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = maps.readAll();
    return text.contains("libwmf") || text.contains("libemf2svg");
}

// Taken before main(), before any test has converted a metafile.
const bool kMetafileLibrariesAtStart = MapsMetafileLibraries();

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

QImage Quad() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, 0xFF000000 | kRed);
    image.setPixel(1, 0, 0xFF000000 | kGreen);
    image.setPixel(0, 1, 0xFF000000 | kBlue);
    image.setPixel(1, 1, 0xFF000000 | kWhite);
    return image;
}

QByteArray ImageBytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray PicsDll() {
    return pe::Build({
        {kResourceTypeBitmap, 7, 1033,
         pe::Dib24(2, 2,
                   [](int x, int y) {
                       return y == 0 ? (x == 0 ? kRed : kGreen) : (x == 0 ? kBlue : kWhite);
                   })},
        {kResourceTypeBitmap, 8, 1033, QByteArray(6, 'x')},  // does not load
        {kResourceTypeStr, 2, 1033,
         pe::StringBlock({{0, QStringLiteral("Насос")}, {3, QStringLiteral("valve")}})},
    });
}

class MediaSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("Plant/Pics"));
        QDir(dir.path()).mkpath(QStringLiteral("ini"));
        QDir(dir.path()).mkpath(QStringLiteral("export"));
        source.projectFolder = dir.path() + QStringLiteral("/Plant");
        source.iniFolder = dir.path() + QStringLiteral("/ini");
        Write(QStringLiteral("Plant/a.bmp"), ImageBytes(Quad(), "BMP"));
        Write(QStringLiteral("Plant/Pics/Pump.PNG"), ImageBytes(Quad(), "PNG"));
        Write(QStringLiteral("ini/b.bmp"), ImageBytes(Quad(), "BMP"));
        Write(QStringLiteral("ini/PICS.DLL"), PicsDll());
        Write(QStringLiteral("Plant/note.txt"),
              QByteArray("\xcd\xe0\xf1\xee\xf1\r\nline\0tail", 17));
        Write(QStringLiteral("Plant/red.emf"), mf::RedEmf());
        Write(QStringLiteral("Plant/red.wmf"), mf::RedWmf(true));
        Write(QStringLiteral("Plant/plain.wmf"), mf::RedWmf(false));
    }
    void Write(const QString& relative, const QByteArray& bytes) {
        QFile f(dir.path() + u'/' + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Entries the test uses are given back at its end, after its sets are
    // gone, as forms that outlive a set give theirs back.
    void TearDown() override {
        for (CMediaItem* item : uses) item->ReleaseUse();
    }
    CMediaItem* Use(CMediaItem* item) {
        if (item) uses.push_back(item);
        return item;
    }
    MediaMessageSink Sink() {
        return [this](const QString& m) { messages.push_back(m); };
    }

    QTemporaryDir dir;
    MediaSource source;
    std::vector<QString> messages;
    std::vector<CMediaItem*> uses;
};

QStringList Names(const CMediaGroup& group) {
    QStringList names;
    for (const CMediaItem* item : group.Items()) names << item->Name();
    return names;
}

}  // namespace

TEST_F(MediaSetTest, IniSectionsReadAndWritten) {
    const ProfileFile ini = ProfileFile::FromText(QStringLiteral(
        "[Files "
        "*.BMP]\nCount=5\nF0=a.bmp\nINI0=0\nF1=A.BMP\nF2=b.bmp\nINI2=1\nF3=\nF4=Pics\\Pump.png\n"
        "[Libraries for *.BMP]\nCount=3\nL0=pics.dll\nL1=PICS.dll\nL2=more.dll\n"));
    CBitmapMediaSet set(source, Sink());
    set.LoadIni(ini);
    ASSERT_EQ(set.Groups().size(), 4u);
    // Names that differ only in case give one entry; INI%d picks the group.
    EXPECT_EQ(Names(*set.Groups()[0]), (QStringList{"a.bmp", "Pics\\Pump.png"}));
    EXPECT_EQ(Names(*set.Groups()[1]), (QStringList{"b.bmp"}));
    EXPECT_TRUE(set.Groups()[1]->Items()[0]->IniFlag());
    EXPECT_EQ(set.Groups()[2]->Name(), QStringLiteral("pics.dll"));
    EXPECT_TRUE(set.Groups()[2]->IsLibrary());
    // The library's bitmaps that load, with their ids and the library's name.
    ASSERT_EQ(set.Groups()[2]->Items().size(), 1u);
    EXPECT_EQ(set.Groups()[2]->Items()[0]->ResourceId(), 7u);
    EXPECT_TRUE(set.Groups()[2]->Items()[0]->IsLoaded());
    EXPECT_EQ(set.Groups()[2]->Items()[0]->Name(), QStringLiteral("pics.dll"));
    // A library that is not there stays an empty group, told once.
    EXPECT_TRUE(set.Groups()[3]->Items().empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(u"more.dll")) << messages[0].toStdString();

    // Written into the file it came from: counts follow, left-over keys go.
    ProfileFile out = ProfileFile::FromText(ini.Text());
    set.SaveIni(out);
    QStringList keys = out.Keys(QStringLiteral("Files *.BMP"));
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Count", "F0", "F1", "F2", "INI0", "INI1", "INI2"}));
    EXPECT_EQ(out.GetString("Files *.BMP", "Count"), "3");
    EXPECT_EQ(out.GetString("Files *.BMP", "F1"), "Pics\\Pump.png");
    EXPECT_EQ(out.GetString("Files *.BMP", "F2"), "b.bmp");
    EXPECT_EQ(out.GetString("Files *.BMP", "INI2"), "1");
    EXPECT_EQ(out.GetString("Libraries for *.BMP", "Count"), "2");
    EXPECT_EQ(out.GetString("Libraries for *.BMP", "L0"), "pics.dll");
    EXPECT_EQ(out.GetString("Libraries for *.BMP", "L1"), "more.dll");
    EXPECT_FALSE(out.Value("Libraries for *.BMP", "L2"));

    // Read back, the same set.
    CBitmapMediaSet again(source);
    again.LoadIni(out);
    EXPECT_EQ(Names(*again.Groups()[0]), Names(*set.Groups()[0]));
    EXPECT_EQ(Names(*again.Groups()[1]), Names(*set.Groups()[1]));
    EXPECT_EQ(again.Groups().size(), 4u);

    // With no library left, the section goes rather than bringing them back.
    set.Clear();
    set.SaveIni(out);
    EXPECT_FALSE(out.HasSection("Libraries for *.BMP"));
    EXPECT_EQ(out.GetString("Files *.BMP", "Count"), "0");
    EXPECT_FALSE(out.Value("Files *.BMP", "F0"));
}

TEST_F(MediaSetTest, MetafileSetSectionsPerPattern) {
    const ProfileFile ini = ProfileFile::FromText(
        QStringLiteral("[Files *.EMF]\nCount=2\nF0=red.emf\nF1=RED.EMF\n[Files "
                       "*.WMF]\nCount=2\nF0=red.wmf\nF1=plain.wmf\n"));
    CMetafileSet set(source, Sink());
    set.LoadIni(ini);
    EXPECT_EQ(Names(*set.Groups()[0]), (QStringList{"red.emf"}));
    EXPECT_EQ(Names(*set.Groups()[1]), (QStringList{"red.wmf", "plain.wmf"}));
    // Loaded at once, both with and without the placeable header.
    for (const auto& group : set.Groups())
        for (const CMediaItem* item : group->Items())
            EXPECT_TRUE(item->IsLoaded()) << item->Name().toStdString();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    ProfileFile out;
    set.SaveIni(out);
    EXPECT_EQ(out.Text().toStdString(),
              QStringLiteral("[Files *.EMF]\r\nCount=1\r\nF0=red.emf\r\n\r\n[Files *.WMF]\r\n"
                             "Count=2\r\nF0=red.wmf\r\nF1=plain.wmf\r\n")
                  .toStdString());
    // A new Windows metafile goes into the WMF group, an enhanced one into the EMF group.
    CMediaItem* wmf = Use(set.Acquire(QStringLiteral("Plain.WMF"), 0));
    EXPECT_EQ(wmf, set.Groups()[1]->Items()[1]);
    EXPECT_EQ(wmf->RefCount(), 1);
}

TEST_F(MediaSetTest, AcquireCountsEveryUserAndFindsByNameOrLibrary) {
    CBitmapMediaSet set(source, Sink());
    CMediaItem* a = set.Acquire(QStringLiteral("a.bmp"), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->RefCount(), 1);  // the first user counts
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(set.Acquire(QStringLiteral("A.BMP"), 0), a);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(Names(*set.Groups()[0]), (QStringList{"a.bmp"}));
    // A file only the ini folder has goes into the ini group, flagged.
    CMediaItem* b = Use(set.Acquire(QStringLiteral("b.bmp"), 0));
    EXPECT_EQ(set.Groups()[1]->Items(), (std::vector<CMediaItem*>{b}));
    EXPECT_TRUE(b->IniFlag());
    EXPECT_TRUE(b->IsLoaded());
    // By library and id: the library group is made and read.
    CMediaItem* lib = Use(set.Acquire(QStringLiteral("PICS.DLL"), 7));
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->FromLibrary());
    EXPECT_EQ(lib->RefCount(), 1);
    EXPECT_EQ(static_cast<CBitmapMedia*>(lib)->Image().pixel(1, 0) & 0xFFFFFF, kGreen);
    EXPECT_EQ(Use(set.Acquire(QStringLiteral("pics.dll"), 7)), lib);
    EXPECT_EQ(set.Groups().size(), 3u);
    EXPECT_TRUE(messages.empty());

    // Places count only entries in use.
    CMediaItem* unused = set.Groups()[0]->Append(set.CreateItem(QStringLiteral("z.bmp"), 0));
    EXPECT_EQ(set.IndexOfItem(a), 0);
    EXPECT_EQ(set.IndexOfItem(b), 1);
    EXPECT_EQ(set.IndexOfItem(lib), 2);
    EXPECT_EQ(set.IndexOfItem(unused), -1);
    a->ReleaseUse();
    a->ReleaseUse();
    a->ReleaseUse();  // never below 0
    EXPECT_EQ(a->RefCount(), 0);
    EXPECT_EQ(set.IndexOfItem(b), 0);

    // A set of an unknown pattern makes nothing.
    CMediaSet other(QStringLiteral("*.XYZ"), "one", "two", source);
    EXPECT_EQ(other.Acquire(QStringLiteral("a.bmp"), 0), nullptr);
}

TEST_F(MediaSetTest, ClearNeverFreesAnEntryStillInUse) {
    auto set = std::make_unique<CBitmapMediaSet>(source);
    BitmapMediaRef held = BitmapMediaRef::Adopt(set->AcquireBitmap(QStringLiteral("a.bmp"), 0));
    BitmapMediaRef lib = BitmapMediaRef::Adopt(set->AcquireBitmap(QStringLiteral("pics.dll"), 7));
    ASSERT_TRUE(held && lib);
    set->Clear();
    EXPECT_TRUE(set->Groups()[0]->Items().empty());
    EXPECT_EQ(set->Groups().size(), 2u);
    EXPECT_EQ(set->IndexOfBitmap(held.Get()), -1);
    // Still whole for the forms that hold them, after the set is gone too.
    set.reset();
    EXPECT_EQ(held.Get()->Image().size(), QSize(2, 2));
    BitmapMediaRef copy = held;
    held.Reset();
    EXPECT_EQ(copy.Get()->Image().pixel(0, 1) & 0xFFFFFF, kBlue);
    // The last user frees it (the sanitizer build checks that nothing leaks).
}

TEST_F(MediaSetTest, BadMediaFilesGiveOneMessageNamingTheFile) {
    Write(QStringLiteral("Plant/garbage.bmp"), QByteArray("this is no picture at all"));
    Write(QStringLiteral("Plant/short.bmp"), QByteArray("BM\x10\0\0\0", 6));
    Write(QStringLiteral("Plant/bad.emf"), mf::RedEmf().first(60));
    Write(QStringLiteral("Plant/bad.wmf"), QByteArray("\1\0\x09\0", 4));
    Write(QStringLiteral("ini/bad.dll"), PicsDll().first(300));
    struct Case {
        const char* name;
        uint32_t id;
        bool metafile;
        const char* named;  // what the message names
    };
    const Case cases[] = {
        {"gone.bmp", 0, false, "gone.bmp"},   {"garbage.bmp", 0, false, "garbage.bmp"},
        {"short.bmp", 0, false, "short.bmp"}, {"..\\outside.bmp", 0, false, "outside.bmp"},
        {"bad.dll", 7, false, "bad.dll"},     {"pics.dll", 9, false, "PICS.DLL"},  // no bitmap 9
        {"bad.emf", 0, true, "bad.emf"},      {"bad.wmf", 0, true, "bad.wmf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        CBitmapMediaSet bitmaps(source, Sink());
        CMetafileSet metafiles(source, Sink());
        CMediaSet& set = c.metafile ? static_cast<CMediaSet&>(metafiles) : bitmaps;
        CMediaItem* item = Use(set.Acquire(QString::fromUtf8(c.name), c.id));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->IsLoaded());
        if (!c.metafile) {
            EXPECT_TRUE(static_cast<CBitmapMedia*>(item)->Image().isNull());
        }
        // Asked again (another form), it is not told again.
        Use(set.Acquire(QString::fromUtf8(c.name), c.id));
        ASSERT_EQ(messages.size(), 1u) << messages.front().toStdString();
        EXPECT_TRUE(messages.back().contains(QString::fromUtf8(c.named), Qt::CaseInsensitive))
            << messages.back().toStdString();
    }

    // An unreadable file, through the file layer's seam.
    messages.clear();
    InjectedFileFault fault(FileOp::Read, InjectedFileFault::EndsWith(QStringLiteral("/a.bmp")));
    CBitmapMediaSet set(source, Sink());
    CMediaItem* a = Use(set.Acquire(QStringLiteral("a.bmp"), 0));
    EXPECT_FALSE(a->IsLoaded());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(u"a.bmp"));
    EXPECT_TRUE(messages[0].contains(InjectedFaultText()));
}

// A bitmap file cut within its two headers is refused for what it is,
// whatever the picture reader would make of it.
TEST_F(MediaSetTest, ABitmapCutInItsHeadersIsRefusedAsSuch) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "BMP"));
    for (qsizetype n = 2; n < 26; ++n) {
        SCOPED_TRACE(n);
        const QString name = QStringLiteral("cut%1.bmp").arg(n);
        Write(QStringLiteral("Plant/") + name, whole.first(n));
        messages.clear();
        CBitmapMediaSet set(source, Sink());
        CMediaItem* item = Use(set.Acquire(name, 0));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->IsLoaded());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].endsWith(name + QStringLiteral(": shorter than a bitmap header")))
            << messages[0].toStdString();
    }
}

TEST_F(MediaSetTest, TextSetLoadsFilesAndStringsAndWritesXml) {
    CTextMediaSet set(source, Sink());
    ITextMediaEntry* note = set.AcquireText(QStringLiteral("NOTE.TXT"), 0);
    ASSERT_NE(note, nullptr);
    // ANSI text through the code page, up to its first NUL.
    EXPECT_EQ(note->Text(), QStringLiteral("Насос\r\nline"));
    // Strings of block 2 at places 0 and 3 are ids 16 and 19.
    set.AddLibraryGroup(QStringLiteral("pics.dll"));
    std::vector<uint32_t> ids;
    for (const CMediaItem* item : set.Groups()[2]->Items()) ids.push_back(item->ResourceId());
    EXPECT_EQ(ids, (std::vector<uint32_t>{16, 19}));
    ITextMediaEntry* valve = set.AcquireText(QStringLiteral("pics.dll"), 19);
    ASSERT_NE(valve, nullptr);
    EXPECT_EQ(valve->Text(), QStringLiteral("valve"));
    EXPECT_EQ(set.IndexOfText(valve), 1);
    ITextMediaEntry* gone = set.AcquireText(QStringLiteral("gone.txt"), 0);
    EXPECT_EQ(messages.size(), 1u);

    XmlOut out;
    set.WriteXml(out);
    EXPECT_EQ(QString::fromUtf8(out.Data()),
              QStringLiteral("<TXTSET ID1=\"0\" TXT1=\"NOTE.TXT\" ID2=\"0\" TXT2=\"gone.txt\" "
                             "ID3=\"19\" TXT3=\"pics.dll\"  >  <LNS1 STR1=\"Насос\" STR2=\"line\"  "
                             "/>  <LNS2 STR1=\"?\"  />  <LNS3 STR1=\"valve\"  />  </TXTSET> "));
    for (ITextMediaEntry* e : {note, valve, gone}) e->Release();
}

TEST_F(MediaSetTest, BitmapXmlWritesUniqueJpegsInsideTheExportFolder) {
    Write(QStringLiteral("ini/a.bmp"), ImageBytes(Quad(), "BMP"));
    CBitmapMediaSet set(source, Sink());
    const QString exportFolder = dir.path() + QStringLiteral("/export");
    Use(set.Acquire(QStringLiteral("a.bmp"), 0));
    CMediaItem* second = set.Groups()[1]->Append(set.CreateItem(QStringLiteral("A.bmp"), 0));
    second->SetIniFlag(true);
    Use(set.Acquire(QStringLiteral("A.bmp"), 0));  // finds the first group's a.bmp
    CMediaItem* iniA = set.Groups()[1]->Items()[0];
    Use(iniA)->AddUse();
    QString error;
    ASSERT_TRUE(iniA->Load(source, nullptr, &error)) << error.toStdString();
    Use(set.Acquire(QStringLiteral("Pics\\Pump.png"), 0));
    Use(set.Acquire(QStringLiteral("pics.dll"), 7));
    Use(set.Acquire(QStringLiteral("..\\..\\escape.bmp"), 0));  // not loaded
    messages.clear();

    XmlOut out;
    set.WriteXml(out, exportFolder, [](double) { return 80; });
    EXPECT_EQ(QString::fromUtf8(out.Data()),
              QStringLiteral("<IMGSET ID1=\"0\" IMG1=\"a.jpg\" ID2=\"0\" IMG2=\"Pump.jpg\" "
                             "ID3=\"0\" IMG3=\"..\\..\\escape.bmp\" ID4=\"0\" IMG4=\"A_2.jpg\" "
                             "ID5=\"7\" IMG5=\"pics7.jpg\" />"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(QDir(exportFolder).entryList(QDir::Files, QDir::Name),
              (QStringList{"A_2.jpg", "Pump.jpg", "a.jpg", "pics7.jpg"}));
    QImageReader reader(exportFolder + QStringLiteral("/pics7.jpg"));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(2, 2));

    // A picture that cannot be written keeps the entry's name, told.
    const QString other = dir.path() + QStringLiteral("/export2");
    QDir().mkpath(other);
    InjectedFileFault fault(FileOp::Create);
    XmlOut failed;
    set.WriteXml(failed, other);
    EXPECT_TRUE(failed.Data().contains("IMG1=\"a.bmp\""));
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty());
}

TEST(SaveBitmapAsJpeg, ReturnsTheWritersResult) {
    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(SaveBitmapAsJpeg(Quad(), dir.filePath("q.jpg"), 90, &error)) << error.toStdString();
    EXPECT_FALSE(SaveBitmapAsJpeg(QImage(), dir.filePath("null.jpg"), 90, &error));
    EXPECT_TRUE(error.contains(u"null.jpg"));
    {
        InjectedFileFault fault(FileOp::Write);
        EXPECT_FALSE(SaveBitmapAsJpeg(Quad(), dir.filePath("w.jpg"), 90, &error));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("w.jpg")));
    EXPECT_EQ(JpegQualityFor(9.9), 100);
    EXPECT_EQ(JpegQualityFor(10), 70);
    EXPECT_EQ(JpegQualityFor(999), 30);
    EXPECT_EQ(JpegQualityFor(1000), 0);
    EXPECT_EQ(JpegQualityFor(5000), 0);
}

TEST(MetafileMedia, EnhancedByTheFirstLetterOfAThreeLetterExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"plan.emf", true}, {"PLAN.EMF", true}, {"plan.emfx", false}, {"plan.wmf", false},
        {"e", false},       {"", false},        {"emf", true},
    };
    for (const auto& [name, enhanced] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CMetafileMedia(QString::fromLatin1(name), 0).IsEnhanced(), enhanced);
    }
}

TEST(MetafileMedia, PlaceableHeaderIsSkippedAndShortHeadersRefused) {
    EXPECT_EQ(StripPlaceableHeader(mf::RedWmf(true)), mf::RedWmf(false));
    EXPECT_EQ(StripPlaceableHeader(mf::RedWmf(false)), mf::RedWmf(false));
    QString error;
    EXPECT_TRUE(WmfToSvg(mf::RedWmf(false).first(17), &error).isEmpty());
    EXPECT_TRUE(error.contains(u"shorter"));
    EXPECT_TRUE(EmfToSvg(mf::RedEmf().first(87), &error).isEmpty());
    EXPECT_TRUE(error.contains(u"shorter"));
    QByteArray notEmf = mf::RedEmf();
    pe::Put32(notEmf, 40, 0x12345678);
    EXPECT_TRUE(EmfToSvg(notEmf, &error).isEmpty());
}

TEST_F(MediaSetTest, MetafilesPlayUprightIntoTheirRectangle) {
    for (const char* name : {"red.emf", "red.wmf", "plain.wmf"}) {
        SCOPED_TRACE(name);
        CMetafileSet set(source, Sink());
        MetafileMediaRef entry =
            MetafileMediaRef::Adopt(set.AcquireMetafile(QString::fromLatin1(name), 0));
        ASSERT_TRUE(entry && entry.Get()->IsLoaded());
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        PainterDC dc(&image);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetViewportOrg(0, 59);
        dc.SetViewportExt(1, -1);
        entry.Get()->Play(dc, CRect(10, 10, 50, 50));
        EXPECT_EQ(image.pixel(30, 30) & 0xFFFFFF, kRed);
        EXPECT_EQ(image.pixel(5, 30) & 0xFFFFFF, kWhite);
        EXPECT_EQ(image.pixel(55, 30) & 0xFFFFFF, kWhite);
        // Nothing into a rectangle without width.
        RecordingDC rec;
        entry.Get()->Play(rec, CRect(10, 10, 10, 50));
        EXPECT_TRUE(rec.Calls().empty());
        entry.Get()->Play(rec, CRect(10, 10, 50, 50));
        ASSERT_EQ(rec.Calls().size(), 1u);
        EXPECT_EQ(rec.Calls()[0].op, QStringLiteral("DrawImage"));
    }
    EXPECT_TRUE(messages.empty());
}

TEST(MetafileMedia, EveryCutOfAMetafileIsReadOrRefusedCleanly) {
    // Whatever the libraries make of a cut file, it must not take the editor
    // down; the sanitizer build checks that nothing is read out of bounds.
    for (const bool enhanced : {true, false}) {
        const QByteArray whole = enhanced ? mf::RedEmf() : mf::RedWmf(false);
        for (qsizetype n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(n);
            QString error;
            const QByteArray svg =
                enhanced ? EmfToSvg(whole.first(n), &error) : WmfToSvg(whole.first(n), &error);
            EXPECT_TRUE(!svg.isEmpty() || !error.isEmpty());
        }
    }
}

TEST(MetafileMedia, FieldsTheLibrariesTrustAreCheckedFirst) {
    // Header counts the libraries size buffers or read by are taken from the
    // records; records that break the file's structure are refused.
    const struct {
        bool enhanced;
        qsizetype pos;
        uint32_t value;
        bool read;
    } cases[] = {
        {false, 12, 0x40000007, true},  // largest record: huge
        {false, 12, 1, true},           // largest record: too small
        {false, 18, 0x1000, false},     // a record past the end
        {false, 18, 2, false},          // a record shorter than its head
        {true, 48, 0xFFFFFFF0, true},   // byte count
        {true, 60, 0x7FFFFFFF, true},   // description length
        {true, 64, 0, true},            // description offset: the file's size
        {true, 92, 26, false},          // a record size not in words
        {true, 92, 0x1000, false},      // a record past the end
        {true, 148, 1, false},          // no end record
        {true, 4, 90, false},           // a header size not in words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enhanced << " at " << c.pos << " = " << c.value);
        QByteArray bad = c.enhanced ? mf::RedEmf() : mf::RedWmf(false);
        pe::Put32(bad, c.pos, c.pos == 64 ? uint32_t(bad.size()) : c.value);
        QString error;
        const QByteArray svg = c.enhanced ? EmfToSvg(bad, &error) : WmfToSvg(bad, &error);
        EXPECT_EQ(!svg.isEmpty(), c.read) << qPrintable(error);
        EXPECT_EQ(error.isEmpty(), c.read);
    }
}

// What the libraries are handed carries the counts of the records, not the
// header's, whatever the header said.
TEST(MetafileMedia, TheLibrariesGetTheRecordsCountsInTheHeader) {
    const auto u32 = [](const QByteArray& b, qsizetype at) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | uint8_t(b[at + k]);
        return v;
    };
    const QByteArray emf = mf::RedEmf();
    const struct {
        qsizetype pos;
        uint32_t value;
    } emfCases[] = {{48, 0xFFFFFFF0}, {48, 88}, {52, 1}, {52, 0x7FFFFFFF}, {60, 0x7FFFFFFF}};
    for (const auto& c : emfCases) {
        SCOPED_TRACE(testing::Message() << c.pos << " = " << c.value);
        QByteArray bad = emf;
        pe::Put32(bad, c.pos, c.value);
        QString error;
        const QByteArray given = EmfForLibrary(bad + QByteArray(12, '\0'), &error);
        ASSERT_FALSE(given.isEmpty()) << qPrintable(error);
        EXPECT_EQ(given.size(), emf.size());  // up to the end record
        EXPECT_EQ(u32(given, 48), uint32_t(emf.size()));
        EXPECT_EQ(u32(given, 52), 5u);
        // A description outside the header is none.
        if (c.pos == 60) {
            EXPECT_EQ(u32(given, 60), 0u);
            EXPECT_EQ(u32(given, 64), 0u);
        }
    }
    for (uint32_t largest : {1u, 3u, 0x40000007u}) {
        SCOPED_TRACE(largest);
        QByteArray bad = mf::RedWmf(false);
        pe::Put32(bad, 12, largest);
        QString error;
        const QByteArray given = WmfForLibrary(bad, &error);
        ASSERT_FALSE(given.isEmpty()) << qPrintable(error);
        EXPECT_EQ(u32(given, 12), 7u);  // the red brush's record
    }
}

TEST(MetafileMedia, HostileFieldsAreReadOrRefusedCleanly) {
    // Every 16-bit field of each metafile set to values that break sizes and
    // counts: read or refused, never out of bounds and never without end.
    for (const bool enhanced : {true, false}) {
        const QByteArray whole = enhanced ? mf::RedEmf() : mf::RedWmf(false);
        for (qsizetype pos = 0; pos + 2 <= whole.size(); pos += 2) {
            for (const uint16_t value :
                 {uint16_t(0), uint16_t(1), uint16_t(0x7FFF), uint16_t(0xFFFF)}) {
                SCOPED_TRACE(testing::Message() << enhanced << " at " << pos << " = " << value);
                QByteArray bad = whole;
                pe::Put16(bad, pos, value);
                QString error;
                const QByteArray svg = enhanced ? EmfToSvg(bad, &error) : WmfToSvg(bad, &error);
                EXPECT_TRUE(!svg.isEmpty() || !error.isEmpty());
            }
        }
    }
}

namespace {

class SetsContext : public FakeItemContext {
public:
    explicit SetsContext(const MediaSource& source)
        : texts(std::make_unique<CTextMediaSet>(source)),
          bitmaps(std::make_unique<CBitmapMediaSet>(source)) {}
    ITextMediaSet* TextMedia() override { return texts.get(); }
    IBitmapMediaSet* BitmapMedia() override { return bitmaps.get(); }
    std::unique_ptr<CTextMediaSet> texts;
    std::unique_ptr<CBitmapMediaSet> bitmaps;
};

}  // namespace

TEST_F(MediaSetTest, FormsDrawTheirEntriesThroughTheSets) {
    auto ctx = std::make_unique<SetsContext>(source);
    ctx->painter.SetDrawingMode(kDrawingModeFullRepaint);
    auto text = std::make_unique<CExtTextItem>(ctx.get());
    ASSERT_TRUE(text->SetSource(QStringLiteral("note.txt"), 0));
    text->SetItemRect(CRect(0, 100, 200, 0));
    auto picture = std::make_unique<CBitmapItem>(ctx.get());
    ASSERT_TRUE(picture->SetSource(QStringLiteral("A.BMP"), 0));
    picture->BeginCreate(2, 3, 0);
    EXPECT_EQ(picture->ItemRect(), CRect(2, 3, 4, 5));
    // The sets may be cleared while the forms hold their entries.
    ctx->texts->Clear();
    ctx->bitmaps->Clear();

    RecordingDC rec;
    rec.SetMapMode(MM_ANISOTROPIC);
    rec.SetViewportOrg(0, 599);
    rec.SetViewportExt(1, -1);
    {
        CItemPainter::DCScope scope(ctx->painter, &rec);
        text->Draw(&rec, nullptr);
    }
    QStringList lines;
    for (const DrawCall& c : rec.Calls())
        if (c.op == u"TextOut") lines << c.text;
    EXPECT_EQ(lines, (QStringList{"Насос", "line"}));

    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::white);
    PainterDC dc(&image);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(0, 5);
    dc.SetViewportExt(1, -1);
    {
        CItemPainter::DCScope scope(ctx->painter, &dc);
        picture->Draw(&dc, nullptr);
    }
    EXPECT_EQ(image.pixel(2, 0) & 0xFFFFFF, kRed);  // screen y 5 is image row 0
    EXPECT_EQ(image.pixel(3, 0) & 0xFFFFFF, kGreen);
    EXPECT_EQ(image.pixel(2, 1) & 0xFFFFFF, kBlue);
    // The forms give their entries back after the sets are gone.
    ctx->texts.reset();
    ctx->bitmaps.reset();
    text.reset();
    picture.reset();
}

TEST(MetafileMedia, TheLibrariesAreLoadedWithTheFirstMetafileOnly) {
    EXPECT_FALSE(kMetafileLibrariesAtStart);
    QString error;
    EXPECT_FALSE(EmfToSvg(mf::RedEmf(), &error).isEmpty()) << error.toStdString();
    EXPECT_TRUE(MapsMetafileLibraries());
}

TEST(MetafileMedia, AMissingModuleIsAMessage) {
    QTemporaryDir empty;
    metafile::SetFolders({empty.path()});
    for (const bool enhanced : {true, false}) {
        QString error;
        EXPECT_TRUE(
            (enhanced ? EmfToSvg(mf::RedEmf(), &error) : WmfToSvg(mf::RedWmf(false), &error))
                .isEmpty());
        EXPECT_TRUE(error.contains(metafile::ModuleFileName())) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("is missing"))) << error.toStdString();
    }
    metafile::SetFolders({});
    QString error;
    EXPECT_FALSE(WmfToSvg(mf::RedWmf(false), &error).isEmpty()) << error.toStdString();
}
