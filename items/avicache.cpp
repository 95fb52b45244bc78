/*
 * Finds the file behind a clip name, turns failure reasons into the editor's language and writes
 * clips as decoded frames. GetEntry leads the export: it looks for an earlier entry, then resolves
 * the name, opens the clip and has WriteClipRecord append it. Failures travel as plain English
 * text, and LocalizeClipReason recognises them by matching that text against the formats they were
 * built from. A reason reworded without its format therefore comes back untranslated.
 */
#include "items/avicache.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "platform/avi/aviclip.h"
#include "platform/avi/clipreasons.h"
#include "platform/io/paths.h"

namespace {

// The reasons of the resolving and the record, as English formats.
constexpr char16_t kNoClipNamed[] = u"no clip file is named";
constexpr char16_t kNoIniFolder[] = u"the project has no ini folder";
constexpr char16_t kNoProjectFolder[] = u"the project has no project folder";
constexpr char16_t kOutsideIniFolder[] = u"\"%1\" is not a file name inside the ini folder";
constexpr char16_t kOutsideProjectFolder[] = u"\"%1\" is not a file name inside the project folder";
constexpr char16_t kTooManyFrameBytes[] = u"its frames take more than %1 MB";
constexpr char16_t kNoFrame[] = u"it has no frame";

}  // namespace

std::optional<QString> ResolveClipPath(const ClipFolders& folders, const QString& name,
                                       bool iniFolder, QString* refusal) {
    const QString& base = iniFolder ? folders.iniFolder : folders.projectFolder;
    const auto refuse = [&](const QString& why) -> std::optional<QString> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    if (name.isEmpty()) return refuse(QString::fromUtf16(kNoClipNamed));
    if (base.isEmpty() || !QFileInfo(base).isAbsolute())
        return refuse(QString::fromUtf16(iniFolder ? kNoIniFolder : kNoProjectFolder));
    const std::optional<QString> path = ResolveUnder(base, name);
    // A name that leads back to the base folder itself is refused as well, since it names no file.
    if (!path || *path == QDir::cleanPath(base))
        return refuse(
            QString::fromUtf16(iniFolder ? kOutsideIniFolder : kOutsideProjectFolder).arg(name));
    return path;
}

// Each format is turned into a pattern and tried against the whole reason, and the first match
// decides. A new reason needs a row in this table, or it is shown in English.
QString LocalizeClipReason(const QString& reason, const std::function<QString(uint32_t id)>& load) {
    // The string ids of the reasons' formats.
    static const std::pair<uint32_t, const char16_t*> kFormats[] = {
        {20910, clipreason::kCannotRead},
        {20911, clipreason::kCannotOpen},
        {20912, clipreason::kNotAvi},
        {20913, clipreason::kNoVideo},
        {20914, clipreason::kFrameSize},
        {20915, clipreason::kNoDecoder},
        {20916, clipreason::kUndecodable},
        {20917, clipreason::kBadFrame},
        {20918, clipreason::kOtherSize},
        {20919, clipreason::kOtherDepth},
        {20920, clipreason::kUnconvertible},
        {20921, kNoClipNamed},
        {20922, kNoIniFolder},
        {20923, kNoProjectFolder},
        {20924, kOutsideIniFolder},
        {20925, kOutsideProjectFolder},
        {20926, kTooManyFrameBytes},
        {20927, kNoFrame}};
    static const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
    for (const auto& [id, format] : kFormats) {
        const QString english = QString::fromUtf16(format);
        // The format as a pattern: its placeholders stand for anything.
        QString pattern;
        std::vector<int> numbers;
        qsizetype at = 0;
        for (auto it = placeholder.globalMatch(english); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The fixed text is escaped so that its punctuation matches literally. The format "its
            // frames take more than %1 MB" becomes a pattern with one group, which captures "256"
            // from a reason built with that number.
            pattern += QRegularExpression::escape(english.mid(at, m.capturedStart() - at));
            pattern += QStringLiteral("(.*)");
            numbers.push_back(m.captured(1).toInt());
            at = m.capturedEnd();
        }
        pattern += QRegularExpression::escape(english.mid(at));
        const QRegularExpressionMatch match =
            QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(reason);
        if (!match.hasMatch()) continue;
        QString text = load ? load(id) : QString();
        if (text.isEmpty()) return reason;
        // The arguments in the order of their numbers: each arg() fills the
        // lowest placeholder left, wherever the translation puts it.
        std::vector<std::pair<int, QString>> arguments;
        for (size_t i = 0; i < numbers.size(); ++i)
            arguments.emplace_back(numbers[i], match.captured(int(i) + 1));
        std::sort(arguments.begin(), arguments.end());
        for (const auto& [number, value] : arguments) text = text.arg(value);
        return text;
    }
    return reason;
}

namespace {

// The fields follow the BITMAPINFOHEADER layout, so their order and widths must not change. The
// colour count of 256 for 8 bits has to agree with the table WriteFrame puts after the header.
void WriteInfoHeader(BinaryWriter& out, const AviFrame& frame) {
    out.U32(40);
    out.I32(frame.width);
    out.I32(frame.height);  // positive: rows from the bottom
    out.U16(1);
    out.U16(uint16_t(frame.bitCount));
    out.U32(0);  // BI_RGB
    out.U32(uint32_t(frame.RowBytes()) * uint32_t(frame.height));
    out.U32(0);
    out.U32(0);
    out.U32(frame.bitCount == 8 ? 256 : 0);
    out.U32(0);
}

void WriteFrame(BinaryWriter& out, const AviFrame& frame) {
    WriteInfoHeader(out, frame);
    if (frame.bitCount == 8)
        for (uint32_t c : frame.palette) {
            // The low byte of a palette value is blue: 0x00102030 is written as the bytes 30 20 10
            // 00.
            out.U8(uint8_t(c & 0xFF));
            out.U8(uint8_t((c >> 8) & 0xFF));
            out.U8(uint8_t((c >> 16) & 0xFF));
            out.U8(0);
        }
    const int row = frame.RowBytes();
    // The positive height promises the bottom row first, so the rows go out in reverse: for a
    // height of 3, rows 2, 1 and 0.
    for (int y = frame.height - 1; y >= 0; --y)
        out.Write(frame.bits.constData() + qsizetype(y) * row, row);
}

}  // namespace

// Appends at the current position and remembers where it began; both failure paths cut the output
// back to that point, so no partial record remains. Name and folder flag must already be in the
// entry, while frame time and count are filled in on success only.
bool CAviCache::WriteClipRecord(BinaryWriter& out, Entry& entry, CAviClip& clip, QString* error) {
    const qint64 start = out.Pos();
    const std::u16string name = entry.name.toStdU16String();
    // The length counts the terminator: "a.avi" has 5 code units and is stored as 6.
    out.U32(uint32_t(name.size() + 1));
    for (char16_t c : name) out.U16(uint16_t(c));
    out.U16(0);
    out.U32(entry.iniFolder ? 1 : 0);
    out.U32(clip.FrameTimeMs());
    const qint64 countAt = out.Pos();
    // The count is unknown until decoding ends, so a 0 holds its place and is patched afterwards.
    out.U32(0);
    uint32_t frames = 0;
    while (std::optional<AviFrame> frame = clip.NextFrame(error)) {
        WriteFrame(out, *frame);
        ++frames;
        // Checked after each frame, so the output can pass the limit by up to one frame before it
        // is cut back.
        if (out.Pos() - start > kMaxRecordBytes) {
            if (error) *error = QString::fromUtf16(kTooManyFrameBytes).arg(kMaxRecordBytes >> 20);
            out.Truncate(start);
            return false;
        }
    }
    if (frames == 0) {
        // A reason given by the decoder is kept. This works only if the text was empty on entry,
        // which is why GetEntry clears it before the call.
        if (error && error->isEmpty()) *error = QString::fromUtf16(kNoFrame);
        out.Truncate(start);
        return false;
    }
    // Decoding that stops after at least one frame still gives a record, holding the frames read
    // so far.
    out.PatchU32(countAt, frames);
    entry.frameTimeMs = clip.FrameTimeMs();
    entry.frameCount = frames;
    return true;
}

// The reference points into m_entries, so a later call that adds a clip can make it invalid. Copy
// what has to last.
const CAviCache::Entry& CAviCache::GetEntry(BinaryWriter& out, const QString& name,
                                            bool iniFolder) {
    for (const Entry& e : m_entries)
        if (e.iniFolder == iniFolder && e.name.compare(name, Qt::CaseInsensitive) == 0) return e;
    Entry entry;
    entry.name = name;
    entry.iniFolder = iniFolder;
    QString error;
    if (const std::optional<QString> path = ResolveClipPath(m_folders, name, iniFolder, &error))
        if (const std::unique_ptr<CAviClip> clip = CAviClip::OpenFile(*path, &error)) {
            error.clear();
            entry.written = WriteClipRecord(out, entry, *clip, &error);
        }
    if (!entry.written) m_problems << QStringLiteral("%1: %2").arg(name, error);
    m_entries.push_back(std::move(entry));
    return m_entries.back();
}

uint32_t CAviCache::RecordCount() const {
    // Counts entries with a record only; clips that failed are in Entries() too, so its size can
    // be larger.
    return uint32_t(std::count_if(m_entries.begin(), m_entries.end(),
                                  [](const Entry& e) { return e.written; }));
}
