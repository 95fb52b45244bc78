/*
 * Checks how paths stored with backslashes are turned into paths on a file system that tells upper
 * from lower case. The first tests work on text alone: separators, extensions and containment. The
 * ResolveUnder tests build a real directory tree with links in it, then look up stored paths
 * beneath a base folder. A lookup either yields a path in its on-disk spelling, with missing parts
 * kept as written, or nothing if the path would leave the base.
 */
#include "platform/io/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <ostream>

// Lets gtest print a QString in failure messages. It stays outside the unnamed namespace because
// gtest finds it by argument-dependent lookup, which searches the namespace of QString.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

TEST(Paths, Separators) {
    EXPECT_EQ(FromStoredPath("ini\\Plant.INI"), "ini/Plant.INI");
    EXPECT_EQ(ToNativeSeparators("a\\b/c"), "a/b/c");
    EXPECT_EQ(ToStoredPath("screens/main.dbg"), "screens\\main.dbg");
    EXPECT_EQ(ToStoredPath(FromStoredPath("x\\y\\z")), "x\\y\\z");
}

TEST(Paths, FileNameParts) {
    struct Case {
        const char* path;
        const char* title;
        const char* stripped;
        const char* replaced;  // extension "ini"
    };
    // An extension starts at the last dot of the last component, with either slash as a separator,
    // so the dot in folder.v2 does not count. A leading dot belongs to the name, and a trailing
    // dot is removed as an empty extension.
    const Case cases[] = {
        {"C:\\P\\plant.cvl", "plant", "C:\\P\\plant", "C:\\P\\plant.ini"},
        {"/p/plant/main.dbg", "main", "/p/plant/main", "/p/plant/main.ini"},
        {"archive.tar.gz", "archive.tar", "archive.tar", "archive.tar.ini"},
        {"folder.v2/noext", "noext", "folder.v2/noext", "folder.v2/noext.ini"},
        {"folder.v2\\noext", "noext", "folder.v2\\noext", "folder.v2\\noext.ini"},
        {".hidden", ".hidden", ".hidden", ".hidden.ini"},
        {"trailing.", "trailing", "trailing", "trailing.ini"},
        {"", "", "", ".ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileTitle(c.path), c.title);
        EXPECT_EQ(StripExtension(c.path), c.stripped);
        EXPECT_EQ(ReplaceExtension(c.path, "ini"), c.replaced);
        EXPECT_EQ(ReplaceExtension(c.path, ".ini"), c.replaced);
    }
    // An empty extension removes the old one together with its dot.
    EXPECT_EQ(ReplaceExtension("a/b.dbg", ""), "a/b");
}

TEST(Paths, IsInside) {
    EXPECT_TRUE(IsInside("/p/plant", "/p/plant"));
    EXPECT_TRUE(IsInside("/p/plant/", "/p/plant/ini/x.ini"));
    // Dot-dot parts are resolved before comparing: this one becomes /p/plant/b and stays inside,
    // while /p/plant/../other becomes /p/other and does not.
    EXPECT_TRUE(IsInside("/p/plant", "/p/plant/a/../b"));
    // Whole components are compared; a bare prefix test would accept plant2.
    EXPECT_FALSE(IsInside("/p/plant", "/p/plant2/x"));
    EXPECT_FALSE(IsInside("/p/plant", "/p/plant/../other"));
    EXPECT_FALSE(IsInside("/p/plant", "/p"));
    EXPECT_FALSE(IsInside("/p/plant", "plant/x"));
    EXPECT_FALSE(IsInside("p/plant", "p/plant/x"));
    EXPECT_TRUE(IsInside("/", "/anything"));
}

class ResolveUnderTest : public ::testing::Test {
protected:
    // Files come before links because the folders that hold the links must already exist. The
    // pairs in Twins differ only in case, so the tree needs a case-sensitive file system.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_base = m_root.filePath("Plant");
        Make("Plant/Screens/Main.DBG");
        Make("Plant/Screens/Alarms.dbg");
        Make("Plant/ini/Plant.ini");
        Make("Plant/Twins/file.txt");
        Make("Plant/Twins/FILE.TXT");
        Make("Plant/Twins/Exact.txt");
        Make("Plant/Twins/EXACT.txt");
        Make("Outside/secret.txt");
        ASSERT_TRUE(QFile::link(m_root.filePath("Outside"), m_root.filePath("Plant/Escape")));
        ASSERT_TRUE(QFile::link(m_root.filePath("Outside/secret.txt"),
                                m_root.filePath("Plant/Screens/leak.dbg")));
        // Outside/none.txt is not created, so this link has no target, and its text alone shows
        // that it points out of the base.
        ASSERT_TRUE(QFile::link(m_root.filePath("Outside/none.txt"),
                                m_root.filePath("Plant/dangling.dbg")));
        ASSERT_TRUE(QFile::link(m_root.filePath("Plant/Screens"), m_root.filePath("Plant/Alias")));
    }

    // Creates an empty file along with its missing parent folders; the QFile destructor closes it.
    void Make(const QString& relative) {
        const QString path = m_root.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Removes the tree when destroyed. gtest builds a new fixture for each test, so no test sees
    // files left by another.
    QTemporaryDir m_root;
    QString m_base;
};

TEST_F(ResolveUnderTest, MatchesCaseInsensitivelyAndKeepsTheRest) {
    struct Case {
        const char* stored;
        const char* expected;  // relative to the base
    };
    const Case cases[] = {
        {"Screens\\Main.DBG", "Screens/Main.DBG"},
        {"SCREENS\\main.dbg", "Screens/Main.DBG"},
        {"screens/alarms.DBG", "Screens/Alarms.dbg"},
        {"INI\\plant.INI", "ini/Plant.ini"},
        {".\\Screens\\\\Main.dbg", "Screens/Main.DBG"},
        // Missing components are kept as written, so the caller can create them.
        {"screens\\New.dbg", "Screens/New.dbg"},
        {"NewFolder\\Sub\\x.dbg", "NewFolder/Sub/x.dbg"},
        {"Screens\\Main.dbg\\below", "Screens/Main.DBG/below"},
        // The exact name wins over other spellings; several others match nothing.
        {"Twins\\Exact.txt", "Twins/Exact.txt"},
        {"Twins\\EXACT.txt", "Twins/EXACT.txt"},
        {"Twins\\file.txt", "Twins/file.txt"},
        {"Twins\\File.txt", "Twins/File.txt"},
        // A link that stays inside is followed.
        {"alias\\main.dbg", "Alias/Main.DBG"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The result keeps the name of a link and not its target: alias\main.dbg gives
        // Alias/Main.DBG although the file lies in Screens.
        const std::optional<QString> resolved = ResolveUnder(m_base, c.stored);
        ASSERT_TRUE(resolved.has_value());
        // An empty stored path resolves to the base itself, without a trailing slash.
        const QString expected = *c.expected ? m_base + '/' + c.expected : m_base;
        EXPECT_EQ(*resolved, expected);
    }
}

// Covers climbing with dot-dot, absolute, network and drive paths, and links that point outside.
// Screens\.. is refused although it leads only back to the base, and "escape" shows that a link is
// still checked when its name matched in another case.
TEST_F(ResolveUnderTest, RefusesWhatLeavesTheBase) {
    for (const char* stored :
         {"..\\Outside\\secret.txt", "Screens\\..\\..\\Outside", "Screens\\..", "\\etc\\passwd",
          "/etc/passwd", "\\\\server\\share\\x", "C:\\P\\plant.dbg", "c:plant.dbg",
          "Escape\\secret.txt", "escape", "Screens\\leak.dbg", "dangling.dbg"}) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(ResolveUnder(m_base, stored).has_value());
    }
}

// A relative base would make the result depend on the current directory.
TEST_F(ResolveUnderTest, BaseMustBeAbsolute) {
    EXPECT_FALSE(ResolveUnder("Plant", "Screens\\Main.DBG").has_value());
    EXPECT_FALSE(ResolveUnder("", "x").has_value());
}

TEST_F(ResolveUnderTest, BaseReachedThroughALink) {
    const QString linkBase = m_root.filePath("PlantLink");
    ASSERT_TRUE(QFile::link(m_base, linkBase));
    // The base may itself be a link. The result starts with the base as the caller spelled it, yet
    // the check for leaving it still works, as the next line shows.
    EXPECT_EQ(ResolveUnder(linkBase, "screens\\main.dbg"), linkBase + "/Screens/Main.DBG");
    EXPECT_FALSE(ResolveUnder(linkBase, "Escape\\secret.txt").has_value());
}

// With no folder to search there are no names to match, so only the separators change. This lets a
// caller work out paths for a project not yet created.
TEST_F(ResolveUnderTest, MissingBaseKeepsThePathAsWritten) {
    const QString missing = m_root.filePath("NewProject");
    EXPECT_EQ(ResolveUnder(missing, "Ini\\X.ini"), missing + "/Ini/X.ini");
}

}  // namespace
