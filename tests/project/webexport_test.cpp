// The web viewer export: the page's text as the viewer reads it, with and
// without packing; the export of the example node with its pictures, button
// pictures and archive; and the exported folder opened in a real browser.

#include "project/export/webexport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <unistd.h>

#include "exportfixture.h"
#include "platform/io/appprofile.h"

namespace {

// The expected pages are compared byte for byte, so a changed space or line break in the page's
// text fails here. The third argument of WriteWebViewerPage says whether the page names the
// archive or the loose pictures.
TEST(WebViewerPage, TheTextWithAndWithoutPacking) {
    WebExportSettings s;
    s.picturesFolder = "img";
    s.width = 1024;
    s.height = 768;
    // Title and object name are left unset, so the page shows their defaults. The XML path shrinks
    // to its file name, and the folder "img" gains the slash that lets a picture name follow it
    // directly.
    EXPECT_EQ(WriteWebViewerPage(s, "/web/plant.xml", false),
              QByteArray("<html>\n"
                         "<META http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                         "<head>\n<title>Velmora WEB console</title>\n</head>\n"
                         "<body>\n"
                         "<applet code=\"GraphApplet.class\" archive=\"graphapplet.jar,xp.jar,ZLN.jar\"\n"
                         " width=\"1024\" height=\"768\">\n"
                         " <param name=\"srcfile\" value=\"plant.xml\">\n"
                         " <param name=\"zlnobject\" value=\"/$/ObjectRoot/LocalZLN\">\n"
                         " <param name=\"images\" value=\"img/\">\n"
                         "</applet>\n</body>\n</html>\n"));
    // The title mixes Cyrillic with the four characters that would break the markup: the letters
    // must come out as UTF-8 and <, >, & and " as entities.
    s.pack = true;
    s.title = QString::fromUtf8("Котельная <1> & \"2\"");
    s.objectName = "Plant";
    // Packed, plant.jar joins the end of the archive list and the images parameter goes, although
    // picturesFolder still holds "img".
    EXPECT_EQ(WriteWebViewerPage(s, "/web/plant.xml", true),
              QByteArray("<html>\n"
                         "<META http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                         "<head>\n<title>") +
                  QString::fromUtf8("Котельная &lt;1&gt; &amp; &quot;2&quot;").toUtf8() +
                  QByteArray("</title>\n</head>\n"
                             "<body>\n"
                             "<applet code=\"GraphApplet.class\" "
                             "archive=\"graphapplet.jar,xp.jar,ZLN.jar,plant.jar\"\n"
                             " width=\"1024\" height=\"768\">\n"
                             " <param name=\"srcfile\" value=\"plant.xml\">\n"
                             " <param name=\"zlnobject\" value=\"/$/ObjectRoot/Plant\">\n"
                             "</applet>\n</body>\n</html>\n"));
    // Without a pictures folder the page names none.
    s.picturesFolder.clear();
    EXPECT_FALSE(WriteWebViewerPage(s, "/web/plant.xml", false).contains("images"));
}

// Page and archive keep the folder and base name of the XML file and only swap the extension;
// indexPage replaces the page's base name with "index".
TEST(WebViewerPage, NamesFollowTheXmlFile) {
    WebExportSettings s;
    WebPageNames n = WebPageNamesFor(s, "/web/plant.xml");
    EXPECT_EQ(n.pagePath, "/web/plant.htm");
    EXPECT_EQ(n.archivePath, "/web/plant.jar");
    EXPECT_EQ(n.archiveName, "plant.jar");
    s.indexPage = true;
    EXPECT_EQ(WebPageNamesFor(s, "/web/plant.xml").pagePath, "/web/index.htm");
    // Only the file name's last dot counts.
    s.indexPage = false;
    // Both the folder and the file name hold extra dots here. Cutting at the first dot of the path
    // would give "/web.htm", and cutting at the first dot of the name would lose ".v1".
    n = WebPageNamesFor(s, "/web.v2/plant.v1.xml");
    EXPECT_EQ(n.pagePath, "/web.v2/plant.v1.htm");
    EXPECT_EQ(n.archiveName, "plant.v1.jar");
}

TEST(WebExportSettingsTest, RefusedSettingsAndTheProfile) {
    // Backslashes count as separators and "C:" as a root on this platform too. In "a\..\..\b" the
    // first ".." returns to the start and the second climbs above it, so the path is refused
    // although it begins inside. An empty tool matters only with pack on, and a blank one counts
    // as none.
    const struct {
        const char* folder;
        bool pack;
        const char* tool;
        int width;
        WebExportSettings::Problem problem;
    } cases[] = {
        {"img", false, "", 800, WebExportSettings::kUsable},
        {"img/small", true, "/usr/bin/jar", 800, WebExportSettings::kUsable},
        {"../img", false, "", 800, WebExportSettings::kFolderLeavesExport},
        {"/tmp/img", false, "", 800, WebExportSettings::kFolderLeavesExport},
        {"C:\\img", false, "", 800, WebExportSettings::kFolderLeavesExport},
        {"a\\..\\..\\b", false, "", 800, WebExportSettings::kFolderLeavesExport},
        {"img", true, " ", 800, WebExportSettings::kNoArchiveTool},
        {"img", false, "", 0, WebExportSettings::kBadSize},
    };
    for (const auto& c : cases) {
        // Fresh settings for every row keep one row's values out of the next. The height stays at
        // its default, which therefore has to be a usable size.
        WebExportSettings s;
        s.picturesFolder = c.folder;
        s.pack = c.pack;
        s.archiveTool = c.tool;
        s.width = c.width;
        EXPECT_EQ(s.Validate(), c.problem) << c.folder;
    }
    QTemporaryDir dir;
    AppProfile profile = AppProfile::AtPath(dir.filePath("profile.ini"));
    WebExportSettings s;
    s.picturesFolder = "img";
    s.archiveTool = "/usr/bin/jar";
    s.pack = true;
    s.title = "Boiler house";
    s.indexPage = true;
    s.Save(profile);
    // A second profile object on the same path reads the values while the first is still open, so
    // Save must have made them visible beyond its own object.
    AppProfile again = AppProfile::AtPath(dir.filePath("profile.ini"));
    const WebExportSettings read = WebExportSettings::Load(again);
    EXPECT_EQ(read.picturesFolder, "img");
    EXPECT_EQ(read.archiveTool, "/usr/bin/jar");
    EXPECT_TRUE(read.pack);
    EXPECT_EQ(read.title, "Boiler house");
    // The object name was not set before Save, so the default has to survive the round trip.
    EXPECT_EQ(read.objectName, WebExportSettings::kDefaultObject);
    EXPECT_TRUE(read.indexPage);
}

// Runs the export of the example project's "Boiler" node into a temporary folder. Tests adjust
// m_settings, call Run as often as they need, and read the outcome from the result, the files
// under web/ and the questions noted in m_asked.
class WebExportTest : public ExampleProjectTest {
protected:
    void SetUp() override {
        ExampleProjectTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the lines below would go on to use a document that may not have been loaded.
        if (HasFatalFailure()) return;
        m_boiler = Load("Boiler");
        ASSERT_NE(m_boiler, nullptr);
        // The services hold plain pointers into m_doc, so the document has to stay alive for as
        // long as exports run.
        m_services.xml.texts = &m_doc->Media().Texts();
        m_services.xml.bitmaps = &m_doc->Media().Bitmaps();
        m_services.xml.doc = &m_doc->FileState();
        m_services.startFolder = m_dir.path();
        // Stands in for the question to the user: it notes the bare file name and answers with
        // m_replace, which is No until a test changes it. m_asked is not cleared between runs.
        m_services.confirmReplace = [this](const QString& path) {
            m_asked << QFileInfo(path).fileName();
            return m_replace;
        };
        m_settings.picturesFolder = "img";
    }
    // Exporting one level below m_dir keeps even a folder such as "../elsewhere" inside the
    // temporary directory, where a test can look for it.
    QString Web(const QString& name) const { return m_dir.filePath("web/" + name); }
    WebExportResult Run() {
        return RunWebExport(*m_boiler, Web("plant.xml"), m_settings, m_services);
    }

    CNode* m_boiler = nullptr;
    WebExportSettings m_settings;
    WebExportServices m_services;
    QStringList m_asked;
    bool m_replace = false;
};

TEST_F(WebExportTest, WritesTheXmlThePicturesTheButtonsAndThePage) {
    // The program's own button pictures are taken where it has them.
    ASSERT_TRUE(WriteBytes(m_dir.filePath("ini/on.jpg"), BuiltInButtonPicture("try.jpg")));
    const WebExportResult result = Run();
    EXPECT_TRUE(result.ok) << result.errors.join('\n').toStdString();
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_FALSE(result.packed);
    EXPECT_EQ(result.pagePath, Web("plant.htm"));
    EXPECT_TRUE(ReadBytes(Web("plant.xml")).startsWith("<VL_NODE "));
    // The pictures folder was made.
    for (const char* name : {"img/pump.jpg", "img/on.jpg", "img/off.jpg", "img/try.jpg"})
        EXPECT_TRUE(QFileInfo::exists(Web(name))) << name;
    // on.jpg was planted with the bytes of try.jpg, which shows that the picture came from the ini
    // folder; off.jpg was not planted and falls back to the built-in one.
    EXPECT_EQ(ReadBytes(Web("img/on.jpg")), BuiltInButtonPicture("try.jpg"));
    EXPECT_EQ(ReadBytes(Web("img/off.jpg")), BuiltInButtonPicture("off.jpg"));
    EXPECT_TRUE(ReadBytes(Web("plant.htm")).contains("<param name=\"images\" value=\"img/\">"));
    EXPECT_TRUE(m_asked.isEmpty());

    // Again: an equal button picture is not asked about; a changed one is,
    // and No keeps it.
    ASSERT_TRUE(WriteBytes(Web("img/off.jpg"), "mine"));
    // The second run finds all its files already there, yet only off.jpg is asked about: the XML,
    // the page and pump.jpg are written without a question. Answering No does not make the export
    // fail.
    EXPECT_TRUE(Run().ok);
    EXPECT_EQ(m_asked, QStringList{"off.jpg"});
    EXPECT_EQ(ReadBytes(Web("img/off.jpg")), "mine");
    m_replace = true;
    EXPECT_TRUE(Run().ok);
    EXPECT_EQ(ReadBytes(Web("img/off.jpg")), BuiltInButtonPicture("off.jpg"));
}

TEST_F(WebExportTest, PacksThePicturesWithTheToolAndNamesTheArchive) {
    // tar takes the same "cvf <archive> <files>" as jar.
    m_settings.pack = true;
    m_settings.archiveTool = "/usr/bin/tar";
    // This file lies in the pictures folder before the export, so it must neither enter the
    // archive nor be removed with the packed pictures.
    ASSERT_TRUE(WriteBytes(Web("img/keep.jpg"), "not ours"));
    const WebExportResult result = Run();
    ASSERT_TRUE(result.ok) << result.errors.join('\n').toStdString();
    EXPECT_TRUE(result.packed);
    QProcess list;
    list.start("/usr/bin/tar", {"tf", Web("plant.jar")});
    ASSERT_TRUE(list.waitForFinished());
    // The names carry no "img/" prefix: the pictures sit at the archive's root. Sorting makes the
    // comparison independent of the order in which they were packed.
    QStringList packed = QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts);
    packed.sort();
    EXPECT_EQ(packed, (QStringList{"off.jpg", "on.jpg", "pump.jpg", "try.jpg"}));
    // What the export wrote goes once packed; what was there stays.
    EXPECT_FALSE(QFileInfo::exists(Web("img/pump.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Web("img/on.jpg")));
    EXPECT_TRUE(QFileInfo::exists(Web("img/keep.jpg")));
    const QByteArray page = ReadBytes(Web("plant.htm"));
    EXPECT_TRUE(page.contains("ZLN.jar,plant.jar\"\n"));
    EXPECT_FALSE(page.contains("images"));
}

TEST_F(WebExportTest, AFailingToolIsToldAndThePageNamesTheLoosePictures) {
    m_settings.pack = true;
    // The first tool starts and exits with a failure, the second cannot be started at all; both
    // must end the same way.
    for (const char* tool : {"/bin/false", "/nonexistent/jar"}) {
        SCOPED_TRACE(tool);
        m_settings.archiveTool = tool;
        const WebExportResult result = Run();
        // Failed packing does not fail the export: the loose pictures stay and the page refers to
        // them, while the one error names the tool.
        EXPECT_TRUE(result.ok);
        EXPECT_FALSE(result.packed);
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_TRUE(result.errors[0].contains(tool)) << result.errors[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(Web("img/pump.jpg")));
        const QByteArray page = ReadBytes(Web("plant.htm"));
        EXPECT_FALSE(page.contains("plant.jar"));
        EXPECT_TRUE(page.contains("value=\"img/\""));
    }
}

TEST_F(WebExportTest, AFolderOutsideTheExportIsRefusedAndWritesNothing) {
    m_settings.picturesFolder = "../elsewhere";
    const WebExportResult result = Run();
    // The settings are refused before the first file is written, so not even the XML appears.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(Web("plant.xml")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("elsewhere")));
}

// The page opened in Debian's chromium, which loads it and gives its DOM.
QString DumpDom(const QString& page, const QString& profile) {
    // A user data folder given by the caller keeps the run away from the user's own browser
    // profile. With --dump-dom the browser prints the parsed page to standard output and exits.
    QStringList args{"--headless",
                     "--disable-gpu",
                     "--no-first-run",
                     "--disable-background-networking",
                     "--disable-component-update",
                     "--disable-sync",
                     "--user-data-dir=" + profile,
                     "--dump-dom",
                     QUrl::fromLocalFile(page).toString()};
    // As root chromium runs only without its sandbox.
    if (::geteuid() == 0) args.prepend("--no-sandbox");
    QProcess chromium;
    chromium.start("chromium", args);
    // This is false both when chromium cannot be started and when it runs longer than 60 seconds.
    // The second wait lets the killed process end before its QProcess is destroyed, and the empty
    // string tells the caller that there is no page.
    if (!chromium.waitForFinished(60000)) {
        chromium.kill();
        chromium.waitForFinished();
        return {};
    }
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

TEST_F(WebExportTest, TheExportedFolderOpensInABrowserAndNamesOnlyFilesItHas) {
    // Both passes export into the same folder, so the packed one runs over the files the loose one
    // left.
    for (const bool pack : {false, true}) {
        SCOPED_TRACE(pack ? "packed" : "loose");
        m_settings.pack = pack;
        m_settings.archiveTool = "/usr/bin/tar";
        const WebExportResult result = Run();
        ASSERT_TRUE(result.ok) << result.errors.join('\n').toStdString();
        const QString dom = DumpDom(result.pagePath, m_dir.filePath("chromium"));
        ASSERT_FALSE(dom.isEmpty()) << "chromium gave no page (scripts/setup installs it)";
        EXPECT_TRUE(dom.contains("<title>Velmora WEB console</title>"));
        // The parameters the viewer reads, as the browser parsed them.
        const auto param = [&](const QString& name) {
            // A parameter the page lacks gives an empty string, which the images check below
            // relies on.
            const QRegularExpression re("<param name=\"" + name + "\" value=\"([^\"]*)\"");
            return re.match(dom).captured(1);
        };
        EXPECT_EQ(param("zlnobject"), "/$/ObjectRoot/LocalZLN");
        const QDir folder(QFileInfo(result.pagePath).absolutePath());
        EXPECT_TRUE(QFileInfo(folder.filePath(param("srcfile"))).isFile());
        const QRegularExpression archive("archive=\"([^\"]*)\"");
        // If the attribute is missing, splitting the empty capture still gives one empty entry, so
        // the size check below catches it.
        const QStringList archives = archive.match(dom).captured(1).split(',');
        // The viewer's own archives come with the viewer; the rest are ours.
        ASSERT_GE(archives.size(), 3);
        EXPECT_EQ(archives.mid(0, 3), (QStringList{"graphapplet.jar", "xp.jar", "ZLN.jar"}));
        for (const QString& name : archives.mid(3))
            EXPECT_TRUE(QFileInfo(folder.filePath(name)).isFile()) << name.toStdString();
        // Loose pages name exactly the viewer's three archives; packed ones name more, and the
        // loop above has checked that those exist beside the page.
        EXPECT_EQ(archives.size() > 3, pack);
        const QString images = param("images");
        EXPECT_EQ(images.isEmpty(), pack);
        // The value already ends in a slash, so "img/" and "pump.jpg" join to a path relative to
        // the page's folder.
        if (!pack) {
            for (const char* picture : {"pump.jpg", "on.jpg", "off.jpg", "try.jpg"})
                EXPECT_TRUE(QFileInfo(folder.filePath(images + picture)).isFile()) << picture;
        }
    }
}

}  // namespace
