#include "project/graphicbase.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>

#include "items/formpool.h"
#include "items/isolatedread.h"
#include "items/itemfactory.h"
#include "items/loadnotes.h"
#include "items/rawitem.h"
#include "platform/io/atomicsave.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "platform/io/fileio.h"
#include "platform/io/paths.h"
#include "platform/io/recordstrings.h"
#include "project/fileprogress.h"
#include "project/screenreaders.h"

namespace {

// A node-level form record: its kind code at least.
constexpr qint64 kMinNodeForm = 2;

// n UTF-16 code units; the text ends at the first NUL.
QString ReadUnits(BinaryReader& r, uint32_t n) {
    // In place, into a string sized once.
    const QByteArrayView bytes = r.View(qint64(n) * 2);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    uint32_t length = 0;
    while (length < n && (b[2 * length] | b[2 * length + 1]) != 0) ++length;
    if (length == 0) return QString();
    QString text(qsizetype(length), Qt::Uninitialized);
    QChar* out = text.data();
    for (uint32_t i = 0; i < length; ++i) out[i] = QChar(char16_t(b[2 * i] | b[2 * i + 1] << 8));
    return text;
}

// A counted name whose 16-bit count includes the terminator.
QString ReadName(BinaryReader& r, int capacity, const char* what) {
    const qint64 at = r.Pos();
    QString text;
    if (!ReadCountedString(r, text, capacity, false, true))
        r.FailAt(at, QStringLiteral("%1 is longer than %2 characters")
                         .arg(QLatin1String(what))
                         .arg(capacity - 1));
    return text;
}

void WriteName(BinaryWriter& w, const QString& text) {
    WriteCountedString(w, text, true, true);
}

uint8_t FilterByte(const RecordFormat& format, char16_t unit) {
    // Read with every screen: an ASCII character is its own byte.
    if (unit < 0x80 && unit != 0x1B && unit != 0x0E && unit != 0x0F &&
        format.codePage.IsAsciiCompatible())
        return uint8_t(unit);
    const QByteArray bytes = format.codePage.Encode(QStringView(&unit, 1));
    return bytes.isEmpty() ? 0 : uint8_t(bytes[0]);
}

char16_t FilterUnit(const RecordFormat& format, uint8_t byte) {
    if (byte == 0) return 0;
    const QString text =
        format.codePage.Decode(QByteArrayView(reinterpret_cast<const char*>(&byte), 1));
    return text.isEmpty() ? 0 : text[0].unicode();
}

// The screen fields that follow the name: kind, identifier counter, and by
// version the access byte, the screen block and (screens only) the four
// alarm-report bytes.
void ReadScreenFields(CScreen& screen, BinaryReader& r, bool alarmReport) {
    screen.SetKind(r.U8());
    screen.SetItemIdCounter(r.U32());
    const RecordFormat& f = r.Format();
    if (!f.AtLeast(CGraphicBase::kVersionNodeFields)) return;
    screen.SetAccess(r.U8());
    CScreen::ScreenBlock block;
    r.Read(block.data(), qint64(block.size()));
    screen.SetBlock(block);
    if (!alarmReport || !f.AtLeast(CGraphicBase::kVersionAlarmReport)) return;
    CScreen::AlarmReport alarms;
    alarms.filterChar = f.IsUtf16() ? FilterByte(f, r.U16()) : r.U8();
    alarms.useFilter = r.U8();
    alarms.notAcknowledgedOnly = r.U8();
    alarms.showOnJump = r.U8();
    screen.SetAlarms(alarms);
}

void WriteScreenFields(const CScreen& screen, BinaryWriter& w, bool alarmReport) {
    w.U8(screen.Kind());
    w.U32(screen.ItemIdCounter());
    w.U8(screen.Access());
    w.Write(screen.Block().data(), qint64(screen.Block().size()));
    if (!alarmReport) return;
    const CScreen::AlarmReport& alarms = screen.Alarms();
    if (w.Format().IsUtf16())
        w.U16(FilterUnit(w.Format(), alarms.filterChar));
    else
        w.U8(alarms.filterChar);
    w.U8(alarms.useFilter);
    w.U8(alarms.notAcknowledgedOnly);
    w.U8(alarms.showOnJump);
}

// A screen's root just made; the load drops it with the node when it fails.
void ReadRoot(CScreen& screen, BinaryReader& r) {
    CObjectCtl& root = screen.Root();
    root.ReadBodyNew(r);
    root.ResolveReferences(&root);
}

void WriteRoot(CScreen& screen, BinaryWriter& w, bool standalone) {
    screen.Root().SetArgumentRecordsFlag();
    screen.Root().WriteBody(w, standalone);
}

}  // namespace

// ----- reading -----

void CGraphicBase::ReadHeader(CNode& node, BinaryReader& r) {
    const qint64 start = r.Pos();
    const uint16_t word = r.U16();
    if (word & kRefusedVersionBits) r.FailAt(start, kInvalidFormat);
    RecordFormat& f = r.Format();
    // Every file of the family stores its text as UTF-16.
    f.encoding = FileEncoding::Utf16;
    f.version = uint16_t(word & ~kVersionFlag);
    node.SetFileEncodingFlag(true);

    if (node.IsLibrary()) {
        // Releases before the version word began with the name length.
        const uint16_t length = int16_t(f.version) >= int16_t(kVersionNodeFields) ? r.U16() : word;
        if (length + 1 > kLibraryNameCapacity)
            r.FailAt(r.Pos() - 2, QStringLiteral("library name of %1 characters is longer than %2")
                                      .arg(length)
                                      .arg(kLibraryNameCapacity - 1));
        node.SetName(ReadUnits(r, uint32_t(length) + 1));
        CNode::LibraryHeader block;
        r.Read(block.data(), qint64(block.size()));
        node.SetLibraryHeaderBlock(block);
        node.SetScreenCounter(r.U32());
        node.SetUnsavedFile(false);
        return;
    }

    if (f.AtLeast(kVersionNodeFields)) {
        const qint64 at = r.Pos();
        const uint32_t n = r.U32();
        if (n > uint32_t(kLongNameCapacity))
            r.FailAt(at, QStringLiteral("wallpaper name of %1 characters is longer than %2")
                             .arg(n)
                             .arg(kLongNameCapacity));
        if (n > 0) {
            ObjectBackground wallpaper;
            wallpaper.name = ReadUnits(r, n);
            wallpaper.key = r.U32();
            node.SetWallpaper(wallpaper);
        } else {
            node.SetWallpaper(std::nullopt);
        }
        node.SetFlagWord(r.U32());
        node.SetWindowStyle(r.U32());
        node.ClearNodeItems();
        const uint32_t count = r.CheckCount(r.U32(), kMinNodeForm, "node-level form");
        for (uint32_t i = 0; i < count; ++i) {
            const qint64 formAt = r.Pos();
            const ItemKind kind = r.U16();
            std::unique_ptr<CSkvItem> form = CreateItemByKind(kind, node.Context());
            // Node-level records carry no length: one that cannot be read
            // cannot be stepped over either.
            if (!form)
                r.FailAt(formAt, QStringLiteral("node-level form of kind %1 has no form class "
                                                "to read it")
                                     .arg(kind));
            if (form->IsStatic())
                r.FailAt(formAt,
                         QStringLiteral("node-level form of kind %1 is not a channel-bound form")
                             .arg(kind));
            form->Load(r);
            if (kind == CNode::kKindUserMenu)
                node.SetUserMenu(std::move(form));
            else
                node.AddNodeItem(std::move(form));
        }
    } else {
        r.Skip(2);
    }
    node.SetScreenCounter(r.U32());
    const int32_t width = r.I32();
    const int32_t height = r.I32();
    node.SetSize(width, height);
    node.SetBackgroundColorIndex(r.U16());
    node.SetUnsavedFile(false);
}

namespace {

// Begins the progress of one file and ends it however the file ends.
class ProgressScope {
public:
    ProgressScope(IFileProgress* progress, IFileProgress::Operation operation)
        : m_progress(progress) {
        if (m_progress) m_progress->BeginProgress(operation);
    }
    ~ProgressScope() {
        if (m_progress) m_progress->EndProgress();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    IFileProgress* m_progress;
};

}  // namespace

CScreen& CGraphicBase::ReadScreen(CNode& node, CScreenGroup& group, BinaryReader& r,
                                  uint32_t number) {
    const QString name = ReadName(r, kScreenNameCapacity, "screen name");
    auto screen = std::make_unique<CScreen>(node.Context());
    screen->SetNumber(number);
    screen->SetName(name);
    node.SetScreenCounter(std::max(node.ScreenCounter(), number));
    ReadScreenFields(*screen, r, true);
    CScreen& added = node.AddScreen(group, std::move(screen));
    ReadRoot(added, r);
    return added;
}

namespace {

ReadError InScreen(const ReadError& e, uint32_t number) {
    return ReadError(e.File(), e.Position(),
                     QStringLiteral("screen %1: %2").arg(number).arg(e.What()));
}

// A screen of a node whose root is read on a reader thread from its own
// bytes: made and given its fields by the thread reading the file, added to
// the node by it in the file's order once read.
struct ScreenJob {
    enum State : int { kPending, kRead, kDeclined, kInOrder };
    uint32_t number = 0;
    std::unique_ptr<CScreen> screen;
    // The root and every form of the screen, numbered when it is added.
    CSkvItem::IdRecord ids;
    // The root's bytes; kept for a second reading in order when declined.
    BinaryReader body{QByteArray(), QString()};
    std::atomic<int> state{kPending};
};

// On a reader thread. A root that cannot be read there is left as it was,
// for the reading in order to read, or to refuse, as it would have.
void ReadApart(ScreenJob& job) {
    const size_t made = job.ids.Size();
    bool read = false;
    {
        const CSkvItem::IdRecord::Scope record(job.ids);
        const IsolatedRead::Scope isolated;
        BinaryReader r = job.body;
        try {
            CObjectCtl& root = job.screen->Root();
            read = root.ReadBody(r, true);
            if (read) root.ResolveReferences(&root);
        } catch (...) {
            // Declined, or a fault: the reading in order meets it again.
        }
    }
    if (read) {
        ScreenReaders::NoteScreenReadBeside();
        job.body = BinaryReader(QByteArray(), QString());
    } else {
        job.ids.DropFrom(made);
    }
    job.state.store(read ? ScreenJob::kRead : ScreenJob::kDeclined, std::memory_order_release);
}

// The node body read with its screens' roots on reader threads. The thread
// reading the file steps over each root by its forms' lengths and hands it
// on; the node changes only here, in the file's order, as the reading in
// order makes them (groups, screen counter, screens, identifiers), and a
// root a reader thread declined is read here in its turn. So the node, its
// forms, their identifiers, the notes and the first error are those of the
// reading in order.
class ParallelNodeBody {
public:
    ParallelNodeBody(CNode& node, BinaryReader& r, IFileProgress* progress, unsigned threads)
        : m_node(node),
          m_r(r),
          m_progress(progress),
          // The reader threads fill their chunks a step at a time: a whole
          // chunk each on huge pages would hold up to 2 MB apiece beside
          // the node while the load runs.
          m_readers(threads, false),
          m_minRootBytes(ScreenReaders::MinRootBytesApart()) {}

    void Read() {
        std::optional<ReadError> failed;
        try {
            Scan();
        } catch (const ReadError& e) {
            if (m_replaying) throw;
            failed = e;
        }
        // A screen before the fault may fail first, as it would have.
        Replay();
        if (failed) throw *failed;
    }

private:
    struct Event {
        enum Kind { kGroup, kGroupEnd, kScreen } kind;
        QString name;
        ScreenJob* job = nullptr;
    };

    void Scan() {
        BinaryReader& r = m_r;
        std::optional<QString> group;  // the open group's name
        while (!r.AtEnd()) {
            const qint64 at = r.Pos();
            const int32_t marker = r.I32();
            if (marker == CGraphicBase::kMarkerBodyEnd) return;
            if (marker == CGraphicBase::kMarkerGroup) {
                if (group) r.FailAt(at, QStringLiteral("group \"%1\" is not ended").arg(*group));
                group = ReadName(r, CGraphicBase::kScreenNameCapacity, "group name")
                            .left(CScreenGroup::kMaxNameLength);
                m_events.push_back({Event::kGroup, *group});
            } else if (marker == CGraphicBase::kMarkerGroupEnd) {
                group.reset();
                m_events.push_back({Event::kGroupEnd, {}});
            } else {
                if (!group)
                    r.FailAt(at, QStringLiteral("screen %1 outside a group").arg(uint32_t(marker)));
                ScanScreen(uint32_t(marker));
                if (m_progress) m_progress->AdvanceProgress(uint64_t(r.Pos()), uint64_t(r.End()));
            }
            r.DropBefore(r.Pos());
        }
        if (group) r.Fail(QStringLiteral("the file ends inside group \"%1\"").arg(*group));
    }

    void ScanScreen(uint32_t number) {
        BinaryReader& r = m_r;
        ScreenJob& job = m_jobs.emplace_back();
        job.number = number;
        try {
            const QString name = ReadName(r, CGraphicBase::kScreenNameCapacity, "screen name");
            {
                const CSkvItem::IdRecord::Scope record(job.ids);
                job.screen = std::make_unique<CScreen>(m_node.Context());
            }
            job.screen->SetNumber(number);
            job.screen->SetName(name);
            ReadScreenFields(*job.screen, r, true);
        } catch (const ReadError& e) {
            throw InScreen(e, number);
        }
        m_events.push_back({Event::kScreen, {}, &job});
        const qint64 rootAt = r.Pos();
        const bool stepped = CObjectCtl::StepOverBody(r);
        const qint64 end = r.Pos();
        r.Seek(rootAt);
        if (!stepped || end - rootAt < m_minRootBytes) {
            // Read here, in order, from the file's reader itself.
            job.state.store(ScreenJob::kInOrder, std::memory_order_relaxed);
            ReplayWhileScanning(true);
            return;
        }
        job.body = r.Sub(end - rootAt);
        m_readers.Post([this, &job] {
            ReadApart(job);
            m_readers.TaskEnded();
        });
        // The screens read by now are numbered while their forms are still
        // in the processors' caches.
        ReplayWhileScanning(false);
    }

    void ReplayWhileScanning(bool wait) {
        // A fault met here is the first: everything before it is replayed.
        m_replaying = true;
        Replay(wait);
        m_replaying = false;
    }

    // The events not yet taken into the node, in order; without wait only
    // up to the first screen not read yet.
    void Replay(bool wait = true) {
        while (m_replayed < m_events.size()) {
            const Event& next = m_events[m_replayed];
            if (!wait && next.kind == Event::kScreen &&
                next.job->state.load(std::memory_order_acquire) == ScreenJob::kPending)
                return;
            const Event& e = m_events[m_replayed++];
            if (e.kind == Event::kGroup) {
                m_group = &m_node.AddGroup(e.name);
                continue;
            }
            if (e.kind == Event::kGroupEnd) {
                m_group = nullptr;
                continue;
            }
            ScreenJob& job = *e.job;
            m_readers.WaitUntil(
                [&] { return job.state.load(std::memory_order_acquire) != ScreenJob::kPending; });
            m_node.SetScreenCounter(std::max(m_node.ScreenCounter(), job.number));
            job.ids.TakeIds();
            CScreen& added = m_node.AddScreen(*m_group, std::move(job.screen));
            const int state = job.state.load(std::memory_order_acquire);
            if (state == ScreenJob::kRead) {
                // Numbered on the reader threads, beside the next roots.
                m_readers.Post([&job] { job.ids.Number(); });
                continue;
            }
            job.ids.Number();
            try {
                if (state == ScreenJob::kInOrder) {
                    ReadRoot(added, m_r);
                } else {
                    BinaryReader body = job.body;
                    ReadRoot(added, body);
                }
            } catch (const ReadError& error) {
                throw InScreen(error, job.number);
            }
        }
    }

    CNode& m_node;
    BinaryReader& m_r;
    IFileProgress* m_progress;
    // Before the readers: their tasks read the jobs until they end.
    std::deque<ScreenJob> m_jobs;
    std::vector<Event> m_events;
    ScreenReaders m_readers;
    const qint64 m_minRootBytes;
    size_t m_replayed = 0;
    CScreenGroup* m_group = nullptr;
    bool m_replaying = false;
};

}  // namespace

void CGraphicBase::ReadNodeBody(CNode& node, BinaryReader& r, IFileProgress* progress) {
    // The header's screen counter tells about how large a screen is.
    if (const unsigned threads = ScreenReaders::ThreadsFor(r.End(), node.ScreenCounter());
        threads > 0) {
        ParallelNodeBody(node, r, progress, threads).Read();
        return;
    }
    CScreenGroup* group = nullptr;
    while (!r.AtEnd()) {
        const qint64 at = r.Pos();
        const int32_t marker = r.I32();
        if (marker == kMarkerBodyEnd) return;
        if (marker == kMarkerGroup) {
            if (group) r.FailAt(at, QStringLiteral("group \"%1\" is not ended").arg(group->name));
            group = &node.AddGroup(ReadName(r, kScreenNameCapacity, "group name"));
        } else if (marker == kMarkerGroupEnd) {
            group = nullptr;
        } else {
            if (!group)
                r.FailAt(at, QStringLiteral("screen %1 outside a group").arg(uint32_t(marker)));
            try {
                ReadScreen(node, *group, r, uint32_t(marker));
            } catch (const ReadError& e) {
                throw ReadError(
                    e.File(), e.Position(),
                    QStringLiteral("screen %1: %2").arg(uint32_t(marker)).arg(e.What()));
            }
            if (progress) progress->AdvanceProgress(uint64_t(r.Pos()), uint64_t(r.End()));
        }
        // Nothing before the next record is read again.
        r.DropBefore(r.Pos());
    }
    // A writer always ends its groups: a group still open is a cut file.
    if (group) r.Fail(QStringLiteral("the file ends inside group \"%1\"").arg(group->name));
}

void CGraphicBase::ReadLibraryBody(CNode& node, BinaryReader& r, IFileProgress* progress) {
    const RecordFormat& f = r.Format();
    const bool singleByteNames =
        f.AtLeast(kVersionNodeFields) && f.MaskedVersion() <= kVersionLastSingleByteNames;
    while (!r.AtEnd()) {
        const uint32_t number = r.U32();
        try {
            QString name;
            if (singleByteNames) {
                const qint64 at = r.Pos();
                const uint16_t length = r.U16();
                if (length > kLongNameCapacity)
                    r.FailAt(at, QStringLiteral("object name of %1 bytes is longer than %2")
                                     .arg(length)
                                     .arg(kLongNameCapacity));
                QByteArray bytes = r.Bytes(length);
                const qsizetype nul = bytes.indexOf('\0');
                if (nul >= 0) bytes.truncate(nul);
                name = f.codePage.Decode(bytes);
            } else {
                name = ReadName(r, kLongNameCapacity, "object name");
            }
            auto screen = std::make_unique<CScreen>(node.Context());
            screen->SetNumber(number);
            // The record keeps 15 characters of a longer name.
            screen->SetName(name);
            ReadScreenFields(*screen, r, false);
            CScreen& added = node.AddObject(std::move(screen));
            ReadRoot(added, r);
        } catch (const ReadError& e) {
            throw ReadError(e.File(), e.Position(),
                            QStringLiteral("object %1: %2").arg(number).arg(e.What()));
        }
        if (progress) progress->AdvanceProgress(uint64_t(r.Pos()), uint64_t(r.End()));
        r.DropBefore(r.Pos());
    }
}

void CGraphicBase::Read(CNode& node, const QByteArray& data, const QString& fileName,
                        DocumentFileState& doc) {
    RecordFormat format;
    format.encoding = doc.encoding;
    format.version = doc.readVersion;
    format.codePage = doc.codePage;
    BinaryReader r(data, fileName, format);
    Read(node, r, doc);
}

void CGraphicBase::Read(CNode& node, BinaryReader& r, DocumentFileState& doc) {
    const DocumentFileState before = doc;
    CNode read(node.Context());
    read.SetLibrary(node.IsLibrary());
    read.SetName(node.Name());
    read.SetSize(node.Width(), node.Height());
    IFileProgress* progress = doc.progress;
    const ProgressScope scope(progress, node.IsLibrary() ? IFileProgress::Operation::LoadLibrary
                                                         : IFileProgress::Operation::LoadNode);
    // The node's forms, placed together; a large node on huge pages.
    const FormPool::Scope pool(r.End() >= kLargeFileBytes);
    // Its repeated labels and names, read once.
    const SharedTexts::Scope texts;
    try {
        ReadHeader(read, r);
        doc.encoding = FileEncoding::Utf16;
        doc.readVersion = r.Format().version;
        doc.nodeBeingRead = node.IsLibrary() ? nullptr : &read;
        if (node.IsLibrary())
            ReadLibraryBody(read, r, progress);
        else
            ReadNodeBody(read, r, progress);
    } catch (...) {
        doc = before;
        throw;
    }
    node.TakeFileContentsFrom(read);
    if (!node.IsLibrary()) doc.nodeBeingRead = &node;
}

CGraphicBase::LoadResult CGraphicBase::LoadNodeFile(CNode& node, const QString& path,
                                                    DocumentFileState& doc) {
    LoadResult result;
    RecordFormat format;
    format.encoding = doc.encoding;
    format.version = doc.readVersion;
    format.codePage = doc.codePage;
    // Read a piece at a time as the screens are read: the file never lies
    // in memory whole beside the node made of it.
    FileStreamResult opened = OpenFileStream(path, kMaxFileSize, path, format);
    if (!opened.Ok()) {
        node.EnsureScreenCounter();
        // Too large to be a graphic base is a read failure; anything else
        // is a file that cannot be opened.
        const bool tooLarge = opened.status == FileReadStatus::TooLarge;
        result.status = tooLarge ? LoadStatus::ReadFailed : LoadStatus::CannotOpen;
        result.message =
            tooLarge ? opened.error : QStringLiteral("cannot open %1").arg(opened.error);
        return result;
    }
    BinaryReader& r = *opened.reader;
    const LoadNotes::Scope notes(node.IsLibrary());
    try {
        if (r.End() >= 2) {
            const uint16_t word = r.U16();
            r.Seek(0);
            if (word & kRefusedVersionBits) {
                node.EnsureScreenCounter();
                result.status = LoadStatus::InvalidFormat;
                result.message = kInvalidFormat;
                return result;
            }
        }
        Read(node, r, doc);
    } catch (const ReadError& e) {
        node.EnsureScreenCounter();
        result.status = LoadStatus::ReadFailed;
        result.message = e.Message();
        return result;
    }
    node.SetLoaded(true);
    node.EnsureScreenCounter();
    result.status = LoadStatus::Loaded;
    result.duplicateNumbers = node.HasDuplicateNumbers();
    result.unloadableControls = notes.UnloadableControls();
    result.warnings = notes.Warnings();
    return result;
}

// ----- writing -----

void CGraphicBase::WriteHeader(CNode& node, BinaryWriter& w, DocumentFileState& doc) {
    w.U16(doc.StoredWriteVersion());
    doc.encoding = FileEncoding::Utf16;
    w.Format().encoding = FileEncoding::Utf16;
    w.Format().version = doc.writeVersion;
    w.Format().codePage = doc.codePage;

    if (node.IsLibrary()) {
        const QString name = node.Name().left(CNode::kMaxNameLength);
        w.U16(uint16_t(name.size()));
        for (QChar c : name) w.U16(c.unicode());
        w.U16(0);
        w.Write(node.LibraryHeaderBlock().data(), qint64(node.LibraryHeaderBlock().size()));
        w.U32(node.ScreenCounter());
        return;
    }

    if (const auto& wallpaper = node.Wallpaper()) {
        WriteCountedString(w, wallpaper->name, true, false);
        w.U32(wallpaper->key);
    } else {
        w.U32(0);
    }
    w.U32(node.FlagWord());
    w.U32(node.WindowStyle());
    // The user menu goes last.
    const CSkvItem* menu = node.UserMenu();
    // Forms that write no record (an external text that has lost its
    // source) are not counted, so that the count matches what follows.
    const qint64 countAt = w.Pos();
    w.U32(0);
    uint32_t count = 0;
    const auto save = [&](const CSkvItem& form) {
        const qint64 at = w.Pos();
        form.Save(w, form.GetKind());
        if (w.Pos() > at) ++count;
    };
    for (const auto& form : node.NodeItems()) save(*form);
    if (menu) save(*menu);
    w.PatchU32(countAt, count);
    node.EnsureScreenCounter();
    w.U32(node.ScreenCounter());
    w.I32(node.Width());
    w.I32(node.Height());
    w.U16(node.BackgroundColorIndex());
}

void CGraphicBase::WriteNodeBody(CNode& node, BinaryWriter& w, bool standalone,
                                 const WriteScope& scope, IFileProgress* progress) {
    const auto inScope = [&](const CScreen& screen) {
        return screen.Number() != 0 && (!scope.screen || scope.screen == &screen);
    };
    uint64_t total = 0, done = 0;
    if (progress)
        for (const CScreen* screen : node.AllScreens()) total += inScope(*screen) ? 1 : 0;
    const auto written = [&] {
        if (progress) progress->AdvanceProgress(++done, total);
    };
    if (node.IsLibrary()) {
        for (const auto& object : node.Objects()) {
            if (!inScope(*object)) continue;
            w.U32(object->Number());
            WriteName(w, object->Name());
            WriteScreenFields(*object, w, false);
            WriteRoot(*object, w, standalone);
            written();
            w.HandOn();
        }
        return;
    }
    for (const CScreenGroup& group : node.Groups()) {
        if (scope.group && scope.group != &group) continue;
        // One screen goes with its own group alone.
        if (scope.screen &&
            std::none_of(group.screens.begin(), group.screens.end(),
                         [&](const auto& screen) { return screen.get() == scope.screen; }))
            continue;
        w.I32(kMarkerGroup);
        WriteName(w, group.name.left(CScreenGroup::kMaxNameLength));
        for (const auto& screen : group.screens) {
            if (!inScope(*screen)) continue;
            w.U32(screen->Number());
            WriteName(w, screen->Name());
            WriteScreenFields(*screen, w, true);
            WriteRoot(*screen, w, standalone);
            written();
            w.HandOn();
        }
        w.I32(kMarkerGroupEnd);
    }
}

QByteArray CGraphicBase::Write(CNode& node, DocumentFileState& doc, bool standalone,
                               const WriteScope& scope) {
    BinaryWriter w;
    const ProgressScope progress(doc.progress, node.IsLibrary()
                                                   ? IFileProgress::Operation::SaveLibrary
                                                   : IFileProgress::Operation::SaveNode);
    WriteHeader(node, w, doc);
    WriteNodeBody(node, w, standalone, scope, doc.progress);
    return w.Take();
}

// What a save hands the file at a time: few calls, and a buffer that stays
// in the processor's cache between being written and being copied out.
constexpr qint64 kSavePieceBytes = qint64(256) << 10;

bool CGraphicBase::SaveNodeFile(CNode& node, const QString& path, DocumentFileState& doc,
                                const SaveOptions& options, QString* error) {
    const bool replacing = QFileInfo::exists(path);
    if (!options.exportCopy && node.IsUnsavedFile() && replacing) {
        // Answered No, the user knows: no reason to tell.
        const bool asked = bool(options.confirmReplace);
        if (!asked || !options.confirmReplace()) {
            if (error)
                *error =
                    asked ? QString() : QStringLiteral("%1 exists and was not replaced").arg(path);
            return false;
        }
    }
    const std::optional<QString> backup =
        options.exportCopy ? std::nullopt : std::optional<QString>(UnderscoreBackupPath(path));
    // The records go to the new file a piece at a time as they are written
    // (the whole file never lies in memory); the file replaces the old one
    // only once every record is written and on the disk, as with AtomicSave.
    AtomicFileWriter file(path, backup);
    try {
        BinaryWriter w;
        w.SetSink([&file](const char* data, qint64 size) { return file.Write(data, size); },
                  kSavePieceBytes);
        const ProgressScope progress(doc.progress, node.IsLibrary()
                                                       ? IFileProgress::Operation::SaveLibrary
                                                       : IFileProgress::Operation::SaveNode);
        WriteHeader(node, w, doc);
        w.HandOn();
        WriteNodeBody(node, w, options.exportCopy, options.scope, doc.progress);
        w.HandOnAll();
    } catch (const RecordWriteError& e) {
        // The new file goes with the writer; the old one is untouched.
        if (error) *error = QStringLiteral("%1: %2").arg(path, e.What());
        return false;
    }
    if (!file.Commit(error)) return false;
    if (!options.exportCopy) {
        node.SetFileEncodingFlag(true);
        node.SetUnsavedFile(false);
        if (options.scope.IsWhole()) node.SetModified(false);
    }
    return true;
}
