#include "platform/io/atomicsave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include "tests/common/filefaults.h"

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Owner, group and other permissions (not the "user" duplicates).
constexpr auto kModeBits = QFileDevice::Permissions(0x7077);

class AtomicSaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QStringList Entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_dir;
};

TEST_F(AtomicSaveTest, CreatesAndReplaces) {
    const QString path = m_dir.filePath("main.dbg");
    QString error;
    ASSERT_TRUE(AtomicSave(path, "first", &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path), "first");
    ASSERT_TRUE(AtomicSave(path, "second, longer", &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path), "second, longer");
    ASSERT_TRUE(AtomicSave(path, QByteArray(), nullptr));
    EXPECT_EQ(ReadAll(path), "");
    // No temporary file is left behind.
    EXPECT_EQ(Entries(), QStringList{"main.dbg"});
}

TEST_F(AtomicSaveTest, KeepsTheUnderscoreBackup) {
    const QString path = m_dir.filePath("main.dbg");
    const QString backup = UnderscoreBackupPath(path);
    EXPECT_EQ(backup, m_dir.filePath("_main.dbg"));

    // No previous file: no backup.
    ASSERT_TRUE(AtomicSave(path, "v1", nullptr, backup));
    EXPECT_FALSE(QFile::exists(backup));
    ASSERT_TRUE(AtomicSave(path, "v2", nullptr, backup));
    EXPECT_EQ(ReadAll(backup), "v1");
    ASSERT_TRUE(AtomicSave(path, "v3", nullptr, backup));
    EXPECT_EQ(ReadAll(backup), "v2");
    EXPECT_EQ(ReadAll(path), "v3");
    EXPECT_EQ(Entries(), (QStringList{"_main.dbg", "main.dbg"}));
}

TEST(UnderscoreBackupPath, PrefixesTheFileNameOnly) {
    EXPECT_EQ(UnderscoreBackupPath("/p/plant/main.dbg"), "/p/plant/_main.dbg");
    EXPECT_EQ(UnderscoreBackupPath("/p.d/x"), "/p.d/_x");
    EXPECT_EQ(UnderscoreBackupPath("main.dbg"), "_main.dbg");
}

TEST_F(AtomicSaveTest, MissingFolderFails) {
    const QString path = m_dir.filePath("missing/main.dbg");
    QString error;
    EXPECT_FALSE(AtomicSave(path, "data", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains("main.dbg")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AtomicSaveTest, FailedBackupLeavesTargetIntact) {
    const QString path = m_dir.filePath("main.dbg");
    ASSERT_TRUE(AtomicSave(path, "precious", nullptr));
    QString error;
    EXPECT_FALSE(AtomicSave(path, "new", &error, m_dir.filePath("missing/_main.dbg")));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), "precious");
    EXPECT_EQ(Entries(), QStringList{"main.dbg"});
}

// Whichever step of a save fails, the target and its backup stay as they
// were and no temporary file is left behind.
TEST_F(AtomicSaveTest, FailedStepLeavesTargetAndBackupIntact) {
    const QString path = m_dir.filePath("main.dbg");
    const QString backup = UnderscoreBackupPath(path);
    ASSERT_TRUE(AtomicSave(path, "old", nullptr, backup));
    ASSERT_TRUE(AtomicSave(path, "precious", nullptr, backup));
    for (FileOp op : {FileOp::Create, FileOp::Write, FileOp::Sync, FileOp::Rename}) {
        SCOPED_TRACE(int(op));
        for (const QString& failing : {backup, path}) {
            SCOPED_TRACE(failing.toStdString());
            // Temporary files are named after their target.
            const QString name = QFileInfo(failing).fileName();
            // A backup is a link where it can be, which writes nothing.
            InjectedFileFault noLink(FileOp::Link);
            InjectedFileFault fault(op, [&](const QString& p) {
                return p == failing ||
                       QFileInfo(p).fileName().startsWith("." + name + ".skenvar-save.");
            });
            QString error;
            EXPECT_FALSE(AtomicSave(path, "new", &error, backup));
            EXPECT_GT(fault.Hits(), 0);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(ReadAll(path), "precious");
            // Once the backup is made, a target that cannot be replaced
            // leaves the backup holding what the target holds.
            EXPECT_EQ(ReadAll(backup),
                      op == FileOp::Rename && failing == path ? "precious" : "old");
            EXPECT_EQ(Entries(), (QStringList{"_main.dbg", "main.dbg"}));
        }
    }
    // A previous file that cannot be read for its backup stops the save
    // when the backup cannot be linked either.
    {
        InjectedFileFault noLink(FileOp::Link);
        InjectedFileFault fault(FileOp::Read, InjectedFileFault::EndsWith("/main.dbg"));
        EXPECT_FALSE(AtomicSave(path, "new", nullptr, backup));
        EXPECT_EQ(ReadAll(path), "precious");
        EXPECT_EQ(ReadAll(backup), "precious");
    }
    ASSERT_TRUE(AtomicSave(path, "new", nullptr, backup));
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(ReadAll(backup), "precious");
}

// Where the backup cannot be a link it is a copy, with the old file's mode.
TEST_F(AtomicSaveTest, BackupIsCopiedWhereItCannotBeLinked) {
    const QString path = m_dir.filePath("main.dbg");
    const QString backup = UnderscoreBackupPath(path);
    ASSERT_TRUE(AtomicSave(path, "v1", nullptr));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    InjectedFileFault noLink(FileOp::Link);
    ASSERT_TRUE(AtomicSave(path, "v2", nullptr, backup));
    EXPECT_EQ(noLink.Hits(), 1);
    EXPECT_EQ(ReadAll(backup), "v1");
    EXPECT_EQ(ReadAll(path), "v2");
    EXPECT_EQ(QFileInfo(backup).permissions() & kModeBits, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(path).permissions() & kModeBits, QFile::ReadOwner | QFile::WriteOwner);
}

// The name a save of this machine (or of the machine named) gives the
// temporary file of its target while the process pid writes it.
QString TempName(const QString& target, const QString& pid, const QString& machine = {}) {
    return QStringLiteral(".%1.skenvar-save.%2.%3.0badf00d")
        .arg(target, machine.isEmpty() ? SaveTempMachineId() : machine, pid);
}

// A save of any file of the folder removes what killed saves of this
// machine left there, at once, and nothing else: not a file a user named
// alike, not a link, not a save of another machine or one still running.
TEST_F(AtomicSaveTest, TemporaryFilesOfDeadWritersOfThisMachineAreRemovedAtOnce) {
    // No process has id 0x7FFFFFF0; this test's parent is alive.
    const QString dead = QStringLiteral("2147483632");
    const QString alive = QString::number(qint64(::getppid()));
    const QString mine = SaveTempMachineId();
    ASSERT_EQ(mine.size(), 16);
    QString another = mine;
    another[0] = mine[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const struct {
        QString name;
        bool removed;
    } cases[] = {
        {TempName("main.dbg", dead), true},             // the file being saved
        {TempName("other.dbg", dead), true},            // another file's save
        {TempName("other.dbg", dead, another), false},  // another machine's
        {TempName("other.dbg", alive), false},          // a running save
        {TempName("other.dbg", dead) + "1", false},
        {TempName("other.dbg", dead, mine.toUpper()), false},
        {TempName("other.dbg", dead).mid(1), false},  // not hidden
        {TempName("other.dbg", "x" + dead), false},
        // The names of earlier saves: made by users and other programs too.
        {".main.dbg~" + dead + "-0badf00d", false},
        {".other.dbg~" + dead + "-0badf00d", false},
    };
    for (const auto& c : cases) {
        QFile f(m_dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }
    ASSERT_TRUE(AtomicSave(m_dir.filePath("main.dbg"), "data", nullptr));
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(m_dir.filePath(c.name)), !c.removed) << c.name.toStdString();
    // A folder of the pattern is no file of a save.
    const QString folder = TempName("x.dbg", dead);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(folder));
    EXPECT_EQ(RemoveStaleSaveTemps(m_dir.path()), 0);
    EXPECT_TRUE(QFileInfo(m_dir.filePath(folder)).isDir());
}

// A link of the pattern among the temporaries, its writer gone, is no file
// of a save: it stays, and so does what it points to.
TEST_F(AtomicSaveTest, ALinkNamedLikeATemporaryIsLeftAlone) {
    const QString target = m_dir.filePath("notes.txt");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("notes");
    t.close();
    const QString dead = QStringLiteral("2147483632");
    const QString link = m_dir.filePath(TempName("main.dbg", dead));
    const QString dangling = m_dir.filePath(TempName("other.dbg", dead));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QFile::link(m_dir.filePath("gone.txt"), dangling));
    const QString stale = m_dir.filePath(TempName("main.dbg", "2147483631"));
    QFile s(stale);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.close();
    EXPECT_EQ(RemoveStaleSaveTemps(m_dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(ReadAll(target), "notes");
    ASSERT_TRUE(AtomicSave(m_dir.filePath("main.dbg"), "data", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), "notes");
}

// A save killed between making the backup and replacing the target leaves
// the backup a hard link to the target; the next save still ends clean.
TEST_F(AtomicSaveTest, BackupLinkedToItsTargetIsReplacedCleanly) {
    const QString path = m_dir.filePath("main.dbg");
    const QString backup = UnderscoreBackupPath(path);
    ASSERT_TRUE(AtomicSave(path, "v1", nullptr));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()),
              0);
    ASSERT_TRUE(AtomicSave(path, "v2", nullptr, backup));
    EXPECT_EQ(ReadAll(path), "v2");
    EXPECT_EQ(ReadAll(backup), "v1");
    EXPECT_EQ(Entries(), (QStringList{"_main.dbg", "main.dbg"}));
}

TEST_F(AtomicSaveTest, SaveThroughALinkReplacesWhatItPointsTo) {
    const QString target = m_dir.filePath("real.dbg");
    const QString link = m_dir.filePath("link.dbg");
    ASSERT_TRUE(AtomicSave(target, "v1", nullptr));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(AtomicSave(link, "v2", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), "v2");
}

TEST_F(AtomicSaveTest, FolderInPlaceOfTheFileFails) {
    const QString path = m_dir.filePath("main.dbg");
    ASSERT_TRUE(QDir().mkpath(path));
    QString error;
    EXPECT_FALSE(AtomicSave(path, "data", &error));
    EXPECT_TRUE(error.contains("main.dbg")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
}

}  // namespace

namespace {

TEST_F(AtomicSaveTest, AWriterInPiecesReplacesOnlyOnCommit) {
    const QString path = m_dir.filePath("node.xml");
    const QString backup = UnderscoreBackupPath(path);
    ASSERT_TRUE(AtomicSave(path, "old", nullptr));
    {
        AtomicFileWriter writer(path, backup);
        EXPECT_TRUE(writer.Write("<a>", 3));
        EXPECT_TRUE(writer.Write("</a>", 4));
        // Not committed: the target stays and the temporary file goes.
    }
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(Entries(), QStringList{"node.xml"});
    {
        AtomicFileWriter writer(path, backup);
        writer.Write("<a>", 3);
        writer.Write("</a>", 4);
        QString error;
        EXPECT_TRUE(writer.Commit(&error)) << error.toStdString();
    }
    EXPECT_EQ(ReadAll(path), "<a></a>");
    EXPECT_EQ(ReadAll(backup), "old");
    // A piece that cannot be written fails the commit; the target stays.
    {
        const InjectedFileFault fault(FileOp::Write);
        AtomicFileWriter writer(path);
        EXPECT_FALSE(writer.Write("new", 3));
        EXPECT_FALSE(writer.Write("more", 4));
        QString error;
        EXPECT_FALSE(writer.Commit(&error));
        EXPECT_TRUE(error.contains("node.xml")) << error.toStdString();
    }
    EXPECT_EQ(ReadAll(path), "<a></a>");
    // A folder that is not there is told at the commit.
    AtomicFileWriter nowhere(m_dir.filePath("gone/node.xml"));
    EXPECT_FALSE(nowhere.Write("x", 1));
    QString error;
    EXPECT_FALSE(nowhere.Commit(&error));
    EXPECT_TRUE(error.contains("gone/node.xml"));
}

}  // namespace
