#include "platform/io/atomicsave.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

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

TEST_F(AtomicSaveTest, ReadOnlyFolderLeavesTargetIntact) {
    const QString folder = m_dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/main.dbg";
    ASSERT_TRUE(AtomicSave(path, "precious", nullptr));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Root writes into read-only folders: then there is nothing to show.
    QFile probe(folder + "/probe");
    const bool canStillWrite = probe.open(QIODevice::WriteOnly);
    if (canStillWrite) probe.remove();
    if (!canStillWrite) {
        QString error;
        EXPECT_FALSE(AtomicSave(path, "new", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ReadAll(path), "precious");
        EXPECT_FALSE(AtomicSave(path, "new", &error, UnderscoreBackupPath(path)));
        EXPECT_FALSE(QFile::exists(UnderscoreBackupPath(path)));
        EXPECT_EQ(ReadAll(path), "precious");
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (canStillWrite) GTEST_SKIP() << "running with rights that ignore folder permissions";
}

}  // namespace
