// The records of the item fuzz target's corpus (its seeds, one or more for
// every form kind, and the reproducers of what it found), each read as the
// target reads it, saved, read back and saved again: no kind may write a
// record that it cannot read or that reads back as another.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <map>
#include <ostream>

#include "items/itemfactory.h"
#include "items/skvitem.h"
#include "tests/fuzz/fuzzcommon.h"

static void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

struct CorpusFile {
    QString name;
    RecordFormat format;
    ItemKind kind = 0;
    QByteArray record;
};

std::vector<CorpusFile> Corpus(const QString& folder) {
    std::vector<CorpusFile> files;
    const QDir dir(QStringLiteral(SKV_SOURCE_DIR "/tests/fuzz/item/") + folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name == QLatin1String("README")) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray data = f.readAll();
        CorpusFile file;
        file.name = folder + u'/' + name;
        if (!fuzz::SplitFormat(reinterpret_cast<const uint8_t*>(data.constData()),
                               size_t(data.size()), file.format, file.record) ||
            file.record.size() < 2)
            continue;
        file.kind = ItemKind(uint8_t(file.record[0]) | uint8_t(file.record[1]) << 8);
        file.record.remove(0, 2);
        files.push_back(std::move(file));
    }
    return files;
}

class RecordCorpusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_forms_records";
        static char* argv[] = {name, nullptr};
        static char** args = argv;
        fuzz::Init(&argc, &args);
    }
};

TEST_F(RecordCorpusTest, EveryKindsRecordsReadBackAsTheyWereSaved) {
    std::map<ItemKind, int> read;
    for (const char* folder : {"seeds", "crashes"}) {
        const std::vector<CorpusFile> files = Corpus(QString::fromLatin1(folder));
        ASSERT_FALSE(files.empty()) << folder;
        for (const CorpusFile& file : files) {
            std::unique_ptr<CSkvItem> form = CreateItemByKind(file.kind, nullptr);
            if (!form) continue;
            BinaryReader r(file.record, file.name, file.format);
            try {
                form->Load(r);
            } catch (const ReadError&) {
                // Refused as it should be: nothing to save.
                continue;
            }
            ++read[file.kind];
            EXPECT_EQ(fuzz::SavedRecordReadsBack(*form, file.format), QString())
                << file.name.toStdString();
        }
    }
    // Each form kind has records of its own that read.
    for (const ItemKind kind : FormClassKinds()) EXPECT_GT(read[kind], 0) << "kind " << kind;
}

}  // namespace
