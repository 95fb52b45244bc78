// A save killed at any moment leaves the old file or the new one, whole, and
// the backup the format asks for; the next save succeeds and leaves nothing
// of the killed one behind. A child process saves over and over and is
// killed with SIGKILL at random moments within a few saves' time.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <ostream>

#include "platform/io/atomicsave.h"
#include "tests/crashsave/savers.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct KillCase {
    SaveKind kind;
    const char* arg;
    int kills;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.arg;
}

class CrashSaveTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(CrashSaveTest, KilledSaveLeavesAWholeFile) {
    const KillCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = SavedFile(c.kind, dir.path());
    const QString backup = SavedBackup(c.kind, dir.path());

    // The two contents, as this process's own saves make them; a save of the
    // same content gives the same bytes.
    Saver saver(c.kind, dir.path());
    QString error;
    ASSERT_TRUE(saver.Save(0, &error)) << error.toStdString();
    const QByteArray first = ReadAll(target);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(saver.Save(1, &error)) << error.toStdString();
    const qint64 saveNs = std::max<qint64>(timer.nsecsElapsed(), 100000);
    const QByteArray second = ReadAll(target);
    ASSERT_TRUE(saver.Save(0, &error)) << error.toStdString();
    ASSERT_EQ(ReadAll(target), first);
    ASSERT_NE(first, second);
    QStringList whole = {QFileInfo(target).fileName()};
    if (!backup.isEmpty()) whole << QFileInfo(backup).fileName();
    whole.sort();

    QRandomGenerator random(20261219);
    int seen[2] = {0, 0};
    int leftovers = 0;
    for (int i = 0; i < c.kills; ++i) {
        SCOPED_TRACE(i);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(CRASHSAVE_CHILD), {QString::fromLatin1(c.arg), dir.path()});
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.canReadLine()) ASSERT_TRUE(child.waitForReadyRead(10000));
        ASSERT_EQ(child.readLine(), "saving\n");
        // Anywhere within about three saves.
        QThread::usleep(random.bounded(quint64(3 * saveNs / 1000 + 1)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child stopped by itself";

        const QByteArray now = ReadAll(target);
        ASSERT_TRUE(now == first || now == second) << "target is " << now.size() << " bytes";
        ++seen[now == second];
        if (!backup.isEmpty()) {
            const QByteArray b = ReadAll(backup);
            ASSERT_TRUE(b == first || b == second) << "backup is " << b.size() << " bytes";
        }
        QStringList entries =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        entries.sort();
        if (entries != whole) ++leftovers;

        // The next save (of the other content, so that the file really
        // changes) succeeds and clears what the killed one left.
        const int next = now == first ? 1 : 0;
        ASSERT_TRUE(saver.Save(next, &error)) << error.toStdString();
        ASSERT_EQ(ReadAll(target), next ? second : first);
        entries =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        entries.sort();
        ASSERT_EQ(entries, whole) << entries.join(QLatin1Char(' ')).toStdString();
    }
    // The child did save between kills (else nothing was tested).
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    RecordProperty("kills_leaving_temporaries", leftovers);
}

// The temporary file of a save killed midway goes at the next look into
// its folder (a load, a save), at once: its process is gone and its name
// says it was of this machine.
TEST(CrashSave, TheTemporaryOfAKilledSaveGoesAtTheNextLookAtItsFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Saver saver(SaveKind::Node, dir.path());
    QString error;
    ASSERT_TRUE(saver.Save(0, &error)) << error.toStdString();
    const QByteArray saved = ReadAll(SavedFile(SaveKind::Node, dir.path()));
    const auto entries = [&] {
        QStringList list =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        list.sort();
        return list;
    };
    const QStringList whole = entries();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CRASHSAVE_CHILD), {QStringLiteral("hold"), dir.path()});
    ASSERT_TRUE(child.waitForStarted(10000));
    while (!child.canReadLine()) ASSERT_TRUE(child.waitForReadyRead(10000));
    ASSERT_EQ(child.readLine(), "holding\n");
    const QString pid = QString::number(child.processId());
    const QStringList during = entries();
    ASSERT_EQ(during.size(), whole.size() + 1) << during.join(u' ').toStdString();
    QString temporary;
    for (const QString& name : during)
        if (!whole.contains(name)) temporary = name;
    EXPECT_TRUE(temporary.startsWith(QStringLiteral(".plant.dbg.skenvar-save.") +
                                     SaveTempMachineId() + u'.' + pid + u'.'))
        << temporary.toStdString();
    EXPECT_EQ(QFileInfo(dir.filePath(temporary)).size(), 8 << 20);
    // While it runs, its temporary stays.
    EXPECT_EQ(RemoveStaleSaveTemps(dir.path()), 0);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));

    EXPECT_EQ(RemoveStaleSaveTemps(dir.path()), 1);
    EXPECT_EQ(entries(), whole);
    EXPECT_EQ(ReadAll(SavedFile(SaveKind::Node, dir.path())), saved);
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashSaveTest,
                         ::testing::Values(KillCase{SaveKind::Node, "node", 200},
                                           KillCase{SaveKind::ProjectIni, "ini", 100},
                                           KillCase{SaveKind::AppProfile, "profile", 100}),
                         [](const auto& info) { return std::string(info.param.arg); });

}  // namespace
