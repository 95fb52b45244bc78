// A node whose screens' roots are read on threads beside the one reading the
// file loads exactly as one read in order: the same forms and bytes, the same
// identifiers, the same warnings, and for a cut or damaged file the same
// error at the same offset.

#include "project/screenreaders.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <numeric>
#include <thread>

#include "items/itemfactory.h"
#include "items/itemregistry.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/plainitem.h"
#include "items/rawitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "platform/io/binarywriter.h"
#include "project/graphicbase.h"

namespace {

// A kind of the form table without a class here: kept as stored, and read in
// order only.
constexpr ItemKind kUnbuilt = 212;

RecordFormat Utf16Format() {
    RecordFormat f;
    f.encoding = FileEncoding::Utf16;
    return f;
}

std::unique_ptr<CRawItem> KeptRecord(int left) {
    CPlainItem plain(kUnbuilt);
    plain.SetItemRect(CRect(left, 2, left + 30, 40));
    BinaryWriter w(Utf16Format());
    plain.Save(w, kUnbuilt);
    return std::make_unique<CRawItem>(w.Data(), w.Format(), false, QStringLiteral("no class"));
}

// A line record with four bytes too many: a warning when read.
std::unique_ptr<CRawItem> OverlongLine(int left) {
    CLineItem line;
    line.SetItemRect(CRect(left, 2, left + 30, 40));
    BinaryWriter w(Utf16Format());
    line.Save(w, kKindLine);
    w.U32(0xDEADBEEF);
    return std::make_unique<CRawItem>(w.Data(), w.Format(), true, QStringLiteral("test"));
}

std::unique_ptr<CSkvItem> PlainForm(int i) {
    const CRect r(i % 900, 10 + i % 500, i % 900 + 20 + i % 13, 30 + i % 500);
    std::unique_ptr<CSkvItem> form;
    switch (i % 3) {
        case 0:
            form = std::make_unique<CLineItem>();
            break;
        case 1:
            form = std::make_unique<CRectItem>();
            break;
        default: {
            auto text = std::make_unique<CText>();
            text->SetText(QStringLiteral("Tank %1 level").arg(i));
            form = std::move(text);
            break;
        }
    }
    form->SetItemRect(r);
    form->SetColorIndex(true, uint16_t(i % 256), false);
    if (i % 17 == 3) form->SetName(QStringLiteral("form%1").arg(i));
    return form;
}

// Three groups of screens of plain forms and Objects (read beside), some
// with a form of a kind without a class or an overlong record (read in
// order, with their warnings) or a root with arguments (not stepped over).
void FillNode(CNode& node, int screensPerGroup, int formsPerScreen) {
    node.SetName(QStringLiteral("Plant"));
    node.SetSize(1024, 768);
    uint32_t number = 1;
    for (int g = 0; g < 3; ++g) {
        CScreenGroup& group = node.AddGroup(QStringLiteral("Group %1").arg(g));
        for (int s = 0; s < screensPerGroup; ++s, ++number) {
            CScreen& screen = node.AddScreen(group, std::make_unique<CScreen>());
            screen.SetNumber(number);
            screen.SetName(QStringLiteral("S%1").arg(number));
            CObjectCtl& root = screen.Root();
            root.SetCaption(QStringLiteral("Caption %1").arg(number));
            if (number % 4 == 0)
                root.SetBackground(ObjectBackground{QStringLiteral("Pictures"), number});
            for (int i = 0; i < formsPerScreen; ++i) {
                if (i % 25 == 24) {
                    auto object = std::make_unique<CObjectCtl>();
                    object->SetObjectKind(CObjectCtl::kObject);
                    object->SetItemId(i);
                    object->SetPatternName(QStringLiteral("Valve"));
                    object->AddChild(PlainForm(i), true);
                    object->AddChild(PlainForm(i + 1), true);
                    root.AddChild(std::move(object), false);
                } else {
                    root.AddChild(PlainForm(i + int(number)), true);
                }
            }
            if (number % 5 == 2) root.AddChild(KeptRecord(int(number)), false);
            if (number % 7 == 3) root.AddChild(OverlongLine(int(number)), true);
            if (number == 6) {
                ObjChannelRec argument;
                argument.name[0] = u'A';
                argument.channel = 12;
                root.SetArguments({argument});
            }
        }
    }
}

QByteArray WriteOf(CNode& node) {
    DocumentFileState doc;
    return CGraphicBase::Write(node, doc, false);
}

void CollectIds(const CSkvItem& form, std::vector<int32_t>& ids) {
    ids.push_back(form.Id());
    if (const auto* object = dynamic_cast<const CObjectCtl*>(&form)) {
        for (const auto& child : object->StaticChildren()) CollectIds(*child, ids);
        for (const auto& child : object->DynamicChildren()) CollectIds(*child, ids);
    }
}

struct Loaded {
    CGraphicBase::LoadResult result;
    QByteArray written;
    // The identifiers of the roots and forms, screen by screen, less the first.
    std::vector<int32_t> ids;
};

Loaded LoadWith(const QString& path, unsigned threads) {
    ScreenReaders::SetThreadCount(threads);
    Loaded loaded;
    CNode node;
    DocumentFileState doc;
    loaded.result = CGraphicBase::LoadNodeFile(node, path, doc);
    ScreenReaders::SetThreadCount(std::nullopt);
    if (loaded.result.status != CGraphicBase::LoadStatus::Loaded) return loaded;
    loaded.written = WriteOf(node);
    for (const CScreen* screen : node.AllScreens()) CollectIds(screen->Root(), loaded.ids);
    const int32_t first = loaded.ids.empty() ? 0 : loaded.ids.front();
    for (int32_t& id : loaded.ids) id -= first;
    return loaded;
}

void ExpectSame(const Loaded& inOrder, const Loaded& beside, const std::string& what) {
    EXPECT_EQ(beside.result.status, inOrder.result.status) << what;
    EXPECT_EQ(beside.result.message, inOrder.result.message) << what;
    EXPECT_EQ(beside.result.warnings, inOrder.result.warnings) << what;
    EXPECT_TRUE(beside.written == inOrder.written) << what;
    EXPECT_EQ(beside.ids, inOrder.ids) << what;
}

class ScreenReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ItemRegistry::Unregister(kUnbuilt);
        ASSERT_TRUE(m_dir.isValid());
        CNode node;
        FillNode(node, 15, 150);
        m_bytes = WriteOf(node);
        m_path = m_dir.filePath(QStringLiteral("plant.dbg"));
        Store(m_bytes);
    }
    void TearDown() override { RegisterItemForms(); }

    void Store(const QByteArray& bytes) {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
    QByteArray m_bytes;
    QString m_path;
};

}  // namespace

TEST_F(ScreenReadersTest, ANodeReadBesideIsTheNodeReadInOrder) {
    // Several read pieces of the file, so that the readers' buffers are
    // taken again.
    ASSERT_GT(m_bytes.size(), 600 << 10);
    const Loaded inOrder = LoadWith(m_path, 0);
    ASSERT_EQ(inOrder.result.status, CGraphicBase::LoadStatus::Loaded)
        << inOrder.result.message.toStdString();
    ASSERT_FALSE(inOrder.result.warnings.isEmpty());

    for (unsigned threads : {1u, 3u, 7u}) {
        const uint64_t before = ScreenReaders::ScreensReadBeside();
        const Loaded beside = LoadWith(m_path, threads);
        // All but the screens with a kept record, an overlong one or arguments.
        EXPECT_GE(ScreenReaders::ScreensReadBeside() - before, 25u) << threads;
        ExpectSame(inOrder, beside, "threads " + std::to_string(threads));
    }
}

TEST_F(ScreenReadersTest, ANodeOfSmallScreensIsReadInOrderWhateverTheThreads) {
    // Screens of a few forms each: handing them on would cost more than
    // reading them, so the thread reading the file reads them all.
    CNode node;
    FillNode(node, 60, 6);
    Store(WriteOf(node));
    const Loaded inOrder = LoadWith(m_path, 0);
    ASSERT_EQ(inOrder.result.status, CGraphicBase::LoadStatus::Loaded)
        << inOrder.result.message.toStdString();
    const uint64_t before = ScreenReaders::ScreensReadBeside();
    const Loaded beside = LoadWith(m_path, 3);
    EXPECT_EQ(ScreenReaders::ScreensReadBeside() - before, 0u);
    ExpectSame(inOrder, beside, "small screens");
}

TEST_F(ScreenReadersTest, CutAndDamagedFilesFailOrWarnAsReadInOrder) {
    const qsizetype size = m_bytes.size();
    for (int k = 1; k < 32; ++k) {
        const qsizetype at = size * k / 32 + 7 * k;
        Store(m_bytes.left(at));
        ExpectSame(LoadWith(m_path, 0), LoadWith(m_path, 3), "cut at " + std::to_string(at));

        // A length, count or field overwritten.
        QByteArray damaged = m_bytes;
        for (int i = 0; i < 4; ++i) damaged[at + i] = char(0xFF);
        Store(damaged);
        ExpectSame(LoadWith(m_path, 0), LoadWith(m_path, 3), "damaged at " + std::to_string(at));
    }
}

TEST(ScreenReaders, WithoutThreadsTheTasksRunOnTheThreadThatPostsAndWaits) {
    // As when the system refuses every thread.
    std::vector<int> ran;
    const std::thread::id self = std::this_thread::get_id();
    bool elsewhere = false;
    {
        ScreenReaders readers(0, false);
        for (int i = 0; i < 10; ++i)
            readers.Post([&, i] {
                elsewhere |= std::this_thread::get_id() != self;
                ran.push_back(i);
                readers.TaskEnded();
            });
        readers.WaitUntil([&] { return ran.size() >= 3; });
        EXPECT_GE(ran.size(), 3u);
    }
    // The rest ran as the readers ended, in order.
    std::vector<int> all(10);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(ran, all);
    EXPECT_FALSE(elsewhere);
}

TEST(ScreenReaders, TheThreadsAreTakenFromTheCpusTheProcessHasFree) {
    // The machine has 15 CPUs in every case: what counts is what the mask,
    // the quota and the other tasks leave.
    const auto threads = [](CpuBudget::Sources s, qint64 bytes = qint64(14) << 20,
                            uint32_t screens = 700) {
        s.onlineCpus = 15;
        return ScreenReaders::ThreadsFor(bytes, screens, CpuBudget::From(s));
    };
    EXPECT_EQ(threads({4, {}, 15, 1}), 3u) << "taskset to 4, quiet";
    EXPECT_EQ(threads({3, {}, 15, 1}), 2u) << "taskset to 3, quiet";
    EXPECT_EQ(threads({2, {}, 15, 1}), 1u) << "taskset to 2, quiet";
    EXPECT_EQ(threads({1, {}, 15, 1}), 0u) << "taskset to 1";
    EXPECT_EQ(threads({15, {2.0}, 15, 1}), 1u) << "a container with a quota of 2";
    EXPECT_EQ(threads({2, {}, 15, 9}), 0u) << "taskset to 2, 8 others running";
    EXPECT_EQ(threads({15, {4.0}, 15, 1}), 3u) << "a container with a quota of 4";
    EXPECT_EQ(threads({15, {}, 15, 1}), 3u) << "unpinned, quiet";
    EXPECT_EQ(threads({15, {}, 15, 13}), 2u) << "unpinned, 12 others running";
    EXPECT_EQ(threads({4, {}, 15, 8}), 1u) << "taskset to 4, 7 others running";
    EXPECT_EQ(threads({4, {}, 15, 11}), 0u) << "taskset to 4, 10 others running";
    EXPECT_EQ(threads({15, {}, 15, 29}), 0u) << "unpinned, 28 others running";
    EXPECT_EQ(threads({4, {}, 15, 16}), 0u) << "taskset to 4, the machine full";
    EXPECT_EQ(threads({15, {}, 15, 1}, qint64(1) << 20), 0u) << "a small file";
    EXPECT_EQ(threads({15, {}, 15, 1}, qint64(14) << 20, 10000), 0u) << "screens of 1.4 KB";
    EXPECT_EQ(threads({15, {}, 15, 1}, qint64(14) << 20, 0), 3u) << "no screen count";
}
