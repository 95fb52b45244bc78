// Compound files of control states and their framing in the form's record.

#include "forms/hosted/compoundfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "forms/hosted/compoundfilecodec.h"
#include "forms/hosted/controlstate.h"

namespace {

// Looks through the process's own memory map, which Linux lists with the path of each mapped
// library. A map that cannot be opened counts as not loaded.
bool MapsGsf() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libgsf");
}

// Taken before main(), before any test has read or written a state.
const bool kGsfAtStart = MapsGsf();

// Covers both ways of storing a stream: those under 4096 bytes go into the mini stream, as the 3
// bytes here do, while 6000 bytes get sectors of their own. The nested storage has its own class
// id, so mixing it up with the root's would be seen.
CompoundStorage SampleTree() {
    CompoundStorage root;
    root.clsid = MakeGuid("{0A0B0C0D-1122-3344-5566-778899AABBCC}");
    root.SetStream(QStringLiteral("Contents"), QByteArray("\x01\x02\x03", 3));
    root.SetStream(QStringLiteral("\x03ObjInfo"), QByteArray(6000, 'x'));  // past the mini stream
    CompoundStorage sub;
    sub.clsid = MakeGuid("{11111111-2222-3333-4444-555555555555}");
    sub.SetStream(QStringLiteral("Inner"), QByteArray("abc"));
    root.AddStorage(QStringLiteral("Sub"), sub);
    return root;
}

}  // namespace

TEST(CompoundFile, ATreeIsWrittenAndReadBackWithItsClassIds) {
    const CompoundStorage tree = SampleTree();
    QString error;
    const QByteArray bytes = compoundfile::Write(tree, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    // The compound file signature.
    EXPECT_EQ(bytes.left(8).toHex(), QByteArray("d0cf11e0a1b11ae1"));
    const std::optional<CompoundStorage> read = compoundfile::Read(bytes, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->clsid, tree.clsid);
    // Asked for in lower case although it was written as "Contents": entry names are found without
    // regard to case.
    ASSERT_NE(read->Stream(QStringLiteral("contents")), nullptr);
    EXPECT_EQ(*read->Stream(QStringLiteral("Contents")), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(read->Stream(QStringLiteral("\x03ObjInfo"))->size(), 6000);
    ASSERT_EQ(read->storages.size(), 1u);
    EXPECT_EQ(read->storages[0].storage.clsid, tree.storages[0].storage.clsid);
    EXPECT_EQ(compoundfile::ReadClassId(bytes), tree.clsid);
    // Writing is repeatable: a state saved twice has the same bytes, and a
    // tree read back writes the tree it was read from.
    EXPECT_EQ(compoundfile::Write(tree), bytes);
    // What was read must be complete enough to write again; the second reading is compared as a
    // whole tree, class ids and nested storage included.
    const QByteArray again = compoundfile::Write(*read);
    EXPECT_EQ(compoundfile::Read(again), read);
}

TEST(CompoundFile, BytesThatAreNoCompoundFileAreRefused) {
    const QByteArray bytes = compoundfile::Write(SampleTree());
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a compound file at all"),
        bytes.left(300),  // cut in its header
        QByteArray(512, '\xFF'),
    };
    // Each input fails at another point: nothing at all, a wrong start, a header of 512 bytes cut
    // at 300, and a full header of wrong bytes. A refusal always comes with a message, and the
    // short way to the class id has to refuse the same inputs.
    for (const QByteArray& c : cases) {
        QString error;
        EXPECT_FALSE(compoundfile::Read(c, &error)) << c.size();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(compoundfile::ReadClassId(c));
    }
    // An entry name the format cannot hold is refused at writing.
    CompoundStorage bad;
    // The format holds 31 characters and a terminator for a name, and this one has 40. Writing
    // returns no bytes at all instead of a shortened name.
    bad.SetStream(QString(40, u'n'), QByteArray("x"));
    QString error;
    EXPECT_TRUE(compoundfile::Write(bad, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(ControlStateFrame, TheFrameRoundTripsAndOtherVersionsAreRefused) {
    ControlStateFrame frame;
    frame.itemNumber = 7;
    frame.adviseAspects = 1;
    frame.linkFlag = 0;
    frame.drawAspect = 1;
    // These 8 bytes are no compound file, and the frame still round-trips: it carries the state by
    // length alone and does not look inside.
    frame.state = QByteArray("\xD0\xCF state", 8);
    BinaryWriter w;
    WriteControlState(w, frame);
    const QByteArray bytes = w.Take();
    // The frame is a version word of 2 bytes and five 4-byte fields, 2 + 5 * 4 = 22, with the
    // state behind it.
    ASSERT_EQ(bytes.size(), 22 + 8);
    {
        BinaryReader r(bytes + QByteArray("next"), QStringLiteral("s"));
        EXPECT_EQ(ReadControlState(r), frame);
        EXPECT_EQ(r.Remaining(), 4);  // in step for the next record
    }
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The version is in bytes 0 and 1, low byte first. Setting both to 1 gives 0x101, and clearing
    // byte 1 alone gives 0, since byte 0 is already zero in what was written.
    QByteArray version101 = bytes;
    version101[0] = 0x01;
    version101[1] = 0x01;
    QByteArray version0 = bytes;
    version0[1] = 0;
    QByteArray tooLong = bytes;
    // The length is the last field, bytes 18 to 21. One more than what follows must throw and not
    // return a shorter state.
    tooLong[18] = 9;  // 9 bytes of state, 8 there
    const Case cases[] = {
        {"version 0x101", version101},
        {"version 0", version0},
        {"length past the end", tooLong},
        {"cut in the frame", bytes.left(10)},
    };
    for (const Case& c : cases) {
        BinaryReader r(c.bytes, QStringLiteral("s"));
        EXPECT_THROW(ReadControlState(r), ReadError) << c.what;
    }
}

TEST(CompoundFile, LibgsfIsLoadedWithTheFirstStateOnly) {
    // Uses the value taken at startup because another test in this process may have loaded the
    // library by now.
    EXPECT_FALSE(kGsfAtStart);
    EXPECT_FALSE(compoundfile::Write(SampleTree()).isEmpty());
    EXPECT_TRUE(MapsGsf());
}

TEST(CompoundFile, AMissingModuleIsAMessageAndReadsNothing) {
    // Written while the module can be found, so the failures below are due to the folder and not
    // to the bytes. It also means the module was in use before, and SetFolders() has to make the
    // next call look for it afresh.
    const QByteArray bytes = compoundfile::Write(SampleTree());
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir empty;
    compoundfile::SetFolders({empty.path()});
    QString readError, writeError;
    EXPECT_FALSE(compoundfile::Read(bytes, &readError));
    EXPECT_TRUE(compoundfile::Write(SampleTree(), &writeError).isEmpty());
    EXPECT_FALSE(compoundfile::ReadClassId(bytes));
    for (const QString& error : {readError, writeError}) {
        EXPECT_TRUE(error.contains(compoundfile::ModuleFileName())) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("is missing"))) << error.toStdString();
    }
    // The folders are shared by the whole process. Without this reset, later tests would find no
    // module; the read after it shows that the failure was not remembered.
    compoundfile::SetFolders({});
    EXPECT_TRUE(compoundfile::Read(bytes));
}
