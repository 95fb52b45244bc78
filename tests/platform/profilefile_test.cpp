#include "platform/io/profilefile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <ostream>

#include "platform/io/appprofile.h"
#include "tests/common/filefaults.h"

using namespace Qt::StringLiterals;

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

struct GetCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
};

TEST(ProfileFile, GetStringFollowsWindows) {
    const GetCase cases[] = {
        {"plain", "[S]\r\nk=v\r\n", "S", "k", "d", "v"},
        {"LF line ends", "[S]\nk=v\nj=w", "S", "j", "d", "w"},
        {"case-insensitive names", "[Draw Attr]\r\nSens Zone=7\r\n", "draw attr", "SENS ZONE", "d",
         "7"},
        {"blanks around names and value", "  [ S ]  \r\n  k  =  v  w \t\r\n", "S", "k", "d",
         "v  w"},
        {"double quotes removed", "[S]\r\nk= \"  v  \" \r\n", "S", "k", "d", "  v  "},
        {"single quotes removed", "[S]\r\nk='v'\r\n", "S", "k", "d", "v"},
        {"unbalanced quote kept", "[S]\r\nk=\"v\r\n", "S", "k", "d", "\"v"},
        {"mixed quotes kept", "[S]\r\nk=\"v'\r\n", "S", "k", "d", "\"v'"},
        {"one quote kept", "[S]\r\nk=\"\r\n", "S", "k", "d", "\""},
        {"no inline comments", "[S]\r\nk=v ; not a comment\r\n", "S", "k", "d",
         "v ; not a comment"},
        {"value keeps later '='", "[S]\r\nk=a=b\r\n", "S", "k", "d", "a=b"},
        {"empty value is not missing", "[S]\r\nk=\r\n", "S", "k", "d", ""},
        {"comment line is no key", "[S]\r\n;k=v\r\n", "S", "k", "d", "d"},
        {"line without '=' is no key", "[S]\r\nk\r\n", "S", "k", "d", "d"},
        {"key before any section", "k=v\r\n[S]\r\n", "S", "k", "d", "d"},
        {"key of another section", "[A]\r\nk=a\r\n[S]\r\nj=b\r\n", "S", "k", "d", "d"},
        {"first of equal keys", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "d", "1"},
        {"first of equal sections", "[S]\r\nk=1\r\n[s]\r\nk=2\r\nj=3\r\n", "S", "j", "d", "d"},
        {"missing section", "[S]\r\nk=v\r\n", "T", "k", "dflt", "dflt"},
        {"default loses trailing blanks", "", "S", "k", " d  \t", " d"},
        {"cyrillic", "[Экран]\r\nИмя=Главный\r\n", "ЭКРАН", "имя", "d", "Главный"},
    };
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileFile p = ProfileFile::FromText(QString::fromUtf8(c.text));
        EXPECT_EQ(p.GetString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                              QString::fromUtf8(c.defaultValue)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ProfileFile, GetIntFollowsWindows) {
    const std::pair<const char*, int> cases[] = {
        {"k=12", 12},
        {"k=-5", -5},
        {"k=+7", 7},
        {"k=12ab", 12},
        {"k=ab", 0},
        {"k=-", 0},
        {"k=", 99},
        {"j=1", 99},
        {"k=  42  ", 42},
        {"k=\"42\"", 42},
        {"k=0x10", 0},
        {"k=1 2", 1},
        {"k=99999999999", INT_MAX},
        {"k=-99999999999", INT_MIN},
        {"k=2147483647", INT_MAX},
        {"k=-2147483648", INT_MIN},
    };
    for (auto [line, expected] : cases) {
        SCOPED_TRACE(line);
        const ProfileFile p = ProfileFile::FromText(u"[S]\r\n"_s + QString::fromUtf8(line));
        EXPECT_EQ(p.GetInt("S", "k", 99), expected);
    }
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    std::optional<const char*> value;
    const char* after;
};

TEST(ProfileFile, WritesChangeOnlyTheirLine) {
    const WriteCase cases[] = {
        {"replace in place", "; top\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n[B]\r\nx=3\r\n", "A", "X",
         "9", "; top\r\n[A]\r\nx=9\r\n; note\r\ny=2\r\n[B]\r\nx=3\r\n"},
        {"key keeps its spelling", "[A]\r\n  MyKey = 1 \r\n", "a", "mykey", "2",
         "[A]\r\nMyKey=2\r\n"},
        {"new key after the last key", "[A]\r\nx=1\r\n; trailing\r\n\r\n[B]\r\nz=3\r\n", "A", "y",
         "2", "[A]\r\nx=1\r\ny=2\r\n; trailing\r\n\r\n[B]\r\nz=3\r\n"},
        {"new key in an empty section", "[A]\r\n; c\r\n[B]\r\n", "A", "y", "2",
         "[A]\r\ny=2\r\n; c\r\n[B]\r\n"},
        {"new key in the last section", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"new section at the end", "[A]\r\nx=1\r\n", "B", "y", "2",
         "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        {"new section after a blank line", "[A]\r\n\r\n", "B", "y", "2",
         "[A]\r\n\r\n[B]\r\ny=2\r\n"},
        {"empty file", "", "General", "Version", "5001", "[General]\r\nVersion=5001\r\n"},
        {"value written raw", "", "S", "k", " a \"b\" ", "[S]\r\nk= a \"b\" \r\n"},
        {"line breaks become blanks", "", "S", "k", "a\r\nb\nc", "[S]\r\nk=a b c\r\n"},
        {"null value deletes the key", "[A]\r\nx=1\r\n;c\r\ny=2\r\n", "a", "Y", std::nullopt,
         "[A]\r\nx=1\r\n;c\r\n"},
        {"null value deletes equal keys", "[A]\r\nx=1\r\nX=2\r\n", "A", "x", std::nullopt,
         "[A]\r\n"},
        {"deleting a missing key", "[A]\r\nx=1\r\n", "B", "x", std::nullopt, "[A]\r\nx=1\r\n"},
        {"unknown lines survive", "garbage\r\n[A]\r\nno equals\r\nx=1\r\n", "A", "x", "2",
         "garbage\r\n[A]\r\nno equals\r\nx=2\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile p = ProfileFile::FromText(QString::fromUtf8(c.before));
        const std::optional<QString> value =
            c.value ? std::optional(QString::fromUtf8(*c.value)) : std::nullopt;
        EXPECT_TRUE(p.WriteString(c.section, c.key, value));
        EXPECT_EQ(p.Text(), QString::fromUtf8(c.after));
    }
}

TEST(ProfileFile, WrittenValuesReadBack) {
    ProfileFile p;
    ASSERT_TRUE(p.WriteString("S", "k", "v"));
    ASSERT_TRUE(p.WriteString("s", "K", "w"));
    EXPECT_EQ(p.GetString("S", "k"), "w");
    EXPECT_EQ(p.Keys("S"), QStringList{"k"});
    EXPECT_TRUE(p.IsModified());
}

TEST(ProfileFile, RefusesNamesThatWouldBreakTheFile) {
    ProfileFile p = ProfileFile::FromText("[A]\r\nx=1\r\n");
    for (const char* key : {"", "  ", "a=b", ";x", "[x", "a\nb", "a\rb"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(p.WriteString("A", key, "v"));
    }
    for (const char* section : {"a]b", "a\nb"}) {
        SCOPED_TRACE(section);
        EXPECT_FALSE(p.WriteString(section, "k", "v"));
        EXPECT_FALSE(p.DeleteSection(section));
    }
    EXPECT_EQ(p.Text(), "[A]\r\nx=1\r\n");
    EXPECT_FALSE(p.IsModified());
}

TEST(ProfileFile, DeleteSectionRemovesItsLines) {
    ProfileFile p = ProfileFile::FromText(
        "; top\r\n[A]\r\nx=1\r\n[B]\r\n; about B\r\ny=2\r\n\r\n[C]\r\nz=3\r\n[b]\r\nw=4\r\n");
    EXPECT_TRUE(p.DeleteSection("b"));
    EXPECT_EQ(p.Text(), "; top\r\n[A]\r\nx=1\r\n[C]\r\nz=3\r\n");
    EXPECT_FALSE(p.HasSection("B"));
    EXPECT_TRUE(p.DeleteSection("missing"));
    EXPECT_EQ(p.Sections(), (QStringList{"A", "C"}));
}

TEST(ProfileFile, ListsSectionsAndKeysInFileOrder) {
    const ProfileFile p = ProfileFile::FromText(
        "x=0\r\n[Zeta]\r\nb=1\r\n;c=2\r\na=3\r\nB=4\r\nnot a "
        "key\r\n=5\r\n[alpha]\r\n[ZETA]\r\nq=1\r\n");
    EXPECT_EQ(p.Sections(), (QStringList{"Zeta", "alpha"}));
    EXPECT_EQ(p.Keys("zeta"), (QStringList{"b", "a"}));
    EXPECT_TRUE(p.Keys("alpha").isEmpty());
    EXPECT_TRUE(p.Keys("missing").isEmpty());
}

TEST(ProfileFile, FileThroughTheCodePage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("plant.ini");

    ProfileFile missing = ProfileFile::Load(path);
    EXPECT_TRUE(missing.LoadError().isEmpty());
    EXPECT_TRUE(missing.Sections().isEmpty());
    EXPECT_EQ(missing.GetString("S", "k", "d"), "d");

    // LF line ends and windows-1251 text on disk.
    ASSERT_TRUE(WriteFile(path,
                          "; \xca\xee\xec\xec\xe5\xed\xf2\xe0\xf0\xe8\xe9\n[Alarms]\n"
                          "Buffer size=10\n"));
    ProfileFile p = ProfileFile::Load(path);
    EXPECT_EQ(p.GetInt("alarms", "buffer size", 0), 10);
    ASSERT_TRUE(p.WriteString("Alarms", "Title", u"Тревоги"_s));
    QString error;
    ASSERT_TRUE(p.Save(&error)) << error.toStdString();
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(ReadAll(path), QByteArray("; \xca\xee\xec\xec\xe5\xed\xf2\xe0\xf0\xe8\xe9\r\n"
                                        "[Alarms]\r\nBuffer size=10\r\n"
                                        "Title=\xd2\xf0\xe5\xe2\xee\xe3\xe8\r\n"));

    // Another code page reads the same bytes differently; unmappable text becomes '?'.
    ProfileFile latin = ProfileFile::Load(path, CodePage("windows-1252"));
    EXPECT_EQ(latin.GetString("Alarms", "Title"), u"Òðåâîãè"_s);
    ASSERT_TRUE(latin.WriteString("Alarms", "Title", u"Жук"_s));
    ASSERT_TRUE(latin.Save());
    EXPECT_TRUE(ReadAll(path).contains("Title=???\r\n"));
}

TEST(ProfileFile, Utf16FilesStayUtf16) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.ini");
    QByteArray data("\xff\xfe", 2);
    for (QChar c : u"[S]\r\nk=Жук\r\n"_s)
        data.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    ASSERT_TRUE(WriteFile(path, data));
    ProfileFile p = ProfileFile::Load(path);
    EXPECT_EQ(p.GetString("S", "k"), u"Жук"_s);
    ASSERT_TRUE(p.WriteString("S", "j", u"中"_s));
    ASSERT_TRUE(p.Save());
    const QByteArray saved = ReadAll(path);
    EXPECT_TRUE(saved.startsWith(data));
    EXPECT_TRUE(saved.endsWith(QByteArray("j\0=\0\x2d\x4e\r\0\n\0", 10)));
}

TEST(ProfileFile, UnreadableFileIsNeverReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ini");
    ASSERT_TRUE(WriteFile(path, "[S]\r\nkeep=1\r\n"));
    {
        InjectedFileFault fault(FileOp::Read, InjectedFileFault::EndsWith("/p.ini"));
        ProfileFile p = ProfileFile::Load(path);
        EXPECT_EQ(fault.Hits(), 1);
        EXPECT_FALSE(p.LoadError().isEmpty());
        EXPECT_TRUE(p.WriteString("S", "k", "v"));
        QString error;
        EXPECT_FALSE(p.Save(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(WritePrivateProfileString("S", u"k"_s, u"v"_s, path));
        EXPECT_EQ(ReadAll(path), "[S]\r\nkeep=1\r\n");
    }
    // Once it can be read again, the update keeps what was there.
    EXPECT_TRUE(WritePrivateProfileString("S", u"k"_s, u"v"_s, path));
    EXPECT_EQ(ReadAll(path), "[S]\r\nkeep=1\r\nk=v\r\n");
}

TEST(ProfileFile, FolderInPlaceOfTheFileIsNeverReplaced) {
    QTemporaryDir dir;
    // A folder where the file should be cannot be read as one.
    const QString path = dir.filePath("dir.ini");
    ASSERT_TRUE(QDir().mkpath(path));
    ProfileFile p = ProfileFile::Load(path);
    EXPECT_FALSE(p.LoadError().isEmpty());
    EXPECT_TRUE(p.WriteString("S", "k", "v"));
    QString error;
    EXPECT_FALSE(p.Save(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WritePrivateProfileString("S", u"k"_s, u"v"_s, path));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(ProfileFile, PrivateProfileFunctionsOnAPath) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ini");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", path), "d");
    // Deleting from a missing file creates nothing.
    EXPECT_TRUE(WritePrivateProfileString("S", u"k"_s, std::nullopt, path));
    EXPECT_FALSE(QFile::exists(path));

    EXPECT_TRUE(WritePrivateProfileString("S", u"k"_s, u"5"_s, path));
    EXPECT_TRUE(WritePrivateProfileString("T", u"k"_s, u"6"_s, path));
    EXPECT_EQ(GetPrivateProfileInt("s", "K", 0, path), 5);
    EXPECT_EQ(ReadAll(path), "[S]\r\nk=5\r\n\r\n[T]\r\nk=6\r\n");
    EXPECT_TRUE(WritePrivateProfileString("S", std::nullopt, std::nullopt, path));
    EXPECT_EQ(ReadAll(path), "[T]\r\nk=6\r\n");
    QString error;
    EXPECT_FALSE(WritePrivateProfileString("S", u"a=b"_s, u"1"_s, path, CodePage(), &error));
    EXPECT_FALSE(error.isEmpty());
}

class AppProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = qgetenv("XDG_CONFIG_HOME");
        m_hadPrevious = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override {
        if (m_hadPrevious)
            qputenv("XDG_CONFIG_HOME", m_previous);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

TEST_F(AppProfileTest, LivesUnderTheXdgConfigFolder) {
    AppProfile profile("Zentavo", "Editor");
    EXPECT_EQ(profile.Path(), m_dir.filePath("Zentavo/Editor.ini"));
    EXPECT_EQ(AppProfile::DefaultPath("Maker\\Suite", "App"),
              m_dir.filePath("Maker/Suite/App.ini"));
    EXPECT_EQ(AppProfile::DefaultPath("..\\..", "../x"), m_dir.filePath(".._x.ini"));

    EXPECT_EQ(profile.GetProfileInt("General", "Version", 0), 0);
    EXPECT_EQ(profile.GetProfileString("Project View", "Sizes", "120 120"), "120 120");
    ASSERT_TRUE(profile.WriteProfileInt("General", "Version", 5001))
        << profile.LastError().toStdString();
    ASSERT_TRUE(profile.WriteProfileString("Project View", "Sizes", u"130 90"_s));
    EXPECT_EQ(ReadAll(profile.Path()),
              "[General]\r\nVersion=5001\r\n\r\n[Project View]\r\nSizes=130 90\r\n");

    // Written at once: a new instance sees the values.
    const AppProfile again("Zentavo", "Editor");
    EXPECT_EQ(again.GetProfileInt("general", "version", 0), 5001);
    EXPECT_EQ(again.GetProfileString("Project View", "Sizes"), "130 90");
}

TEST_F(AppProfileTest, ValuesComeBackAsWritten) {
    AppProfile profile("Zentavo", "Editor");
    for (const QString& value : {u"  padded  "_s, u"\"quoted\""_s, u"'single'"_s, u"Arial"_s,
                                 u"Жирный"_s, u""_s, u"-13 0 0 0 400 0 0 0 204 1 2 1 17"_s}) {
        ASSERT_TRUE(profile.WriteProfileString("DrawAttr", "FontName", value));
        EXPECT_EQ(AppProfile("Zentavo", "Editor").GetProfileString("DrawAttr", "FontName"), value);
    }
    const QByteArray bytes("\x00\x01\xfe\xff", 4);
    ASSERT_TRUE(profile.WriteProfileBinary("ToolBars", "State", bytes));
    EXPECT_EQ(profile.GetProfileBinary("toolbars", "state"), bytes);
    ASSERT_TRUE(profile.WriteProfileString("ToolBars", "Bad", u"0g"_s));
    EXPECT_FALSE(profile.GetProfileBinary("ToolBars", "Bad").has_value());
    EXPECT_FALSE(profile.GetProfileBinary("ToolBars", "Missing").has_value());

    ASSERT_TRUE(profile.WriteProfileString("DrawAttr", "FontName", std::nullopt));
    EXPECT_EQ(profile.GetProfileString("DrawAttr", "FontName", "Arial"), "Arial");
}

TEST_F(AppProfileTest, WritesDoNotUndoAnotherInstance) {
    AppProfile first("Zentavo", "Editor");
    AppProfile second("Zentavo", "Editor");
    ASSERT_TRUE(first.WriteProfileInt("DrawAttr", "Grid step", 10));
    ASSERT_TRUE(second.WriteProfileInt("DrawAttr", "Snap value", 3));
    const AppProfile third("Zentavo", "Editor");
    EXPECT_EQ(third.GetProfileInt("DrawAttr", "Grid step", 5), 10);
    EXPECT_EQ(third.GetProfileInt("DrawAttr", "Snap value", 5), 3);
}

TEST_F(AppProfileTest, AnsiCodePageSetting) {
    AppProfile profile("Zentavo", "Editor");
    EXPECT_EQ(profile.AnsiCodePage().Name(), "windows-1251");
    ASSERT_TRUE(profile.SetAnsiCodePage("GBK"));
    EXPECT_EQ(profile.GetProfileString("General", "CodePage"), "GBK");
    EXPECT_EQ(AppProfile("Zentavo", "Editor").AnsiCodePage().Name(), "GBK");
    ASSERT_TRUE(profile.SetAnsiCodePage("no-such-page"));
    EXPECT_EQ(profile.AnsiCodePage().Name(), "windows-1251");
}

TEST_F(AppProfileTest, FailedWriteIsReported) {
    // The company folder cannot be created where a file stands.
    ASSERT_TRUE(WriteFile(m_dir.filePath("Blocked"), "x"));
    AppProfile profile("Blocked", "Editor");
    EXPECT_FALSE(profile.WriteProfileInt("General", "Version", 1));
    EXPECT_FALSE(profile.LastError().isEmpty());
}

}  // namespace
