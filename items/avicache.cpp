#include "items/avicache.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "platform/avi/aviclip.h"
#include "platform/io/paths.h"

std::optional<QString> ResolveClipPath(const ClipFolders& folders, const QString& name,
                                       bool iniFolder, QString* refusal) {
    const QString& base = iniFolder ? folders.iniFolder : folders.projectFolder;
    const auto refuse = [&](const QString& why) -> std::optional<QString> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    if (name.isEmpty()) return refuse(QStringLiteral("no clip file is named"));
    if (base.isEmpty() || !QFileInfo(base).isAbsolute())
        return refuse(QStringLiteral("the project has no %1 folder")
                          .arg(iniFolder ? QStringLiteral("ini") : QStringLiteral("project")));
    const std::optional<QString> path = ResolveUnder(base, name);
    if (!path || *path == QDir::cleanPath(base))
        return refuse(
            QStringLiteral("\"%1\" is not a file name inside the %2 folder")
                .arg(name, iniFolder ? QStringLiteral("ini") : QStringLiteral("project")));
    return path;
}

namespace {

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
            out.U8(uint8_t(c & 0xFF));
            out.U8(uint8_t((c >> 8) & 0xFF));
            out.U8(uint8_t((c >> 16) & 0xFF));
            out.U8(0);
        }
    const int row = frame.RowBytes();
    for (int y = frame.height - 1; y >= 0; --y)
        out.Write(frame.bits.constData() + qsizetype(y) * row, row);
}

}  // namespace

bool CAviCache::WriteClipRecord(BinaryWriter& out, Entry& entry, CAviClip& clip, QString* error) {
    const qint64 start = out.Pos();
    const std::u16string name = entry.name.toStdU16String();
    out.U32(uint32_t(name.size() + 1));
    for (char16_t c : name) out.U16(uint16_t(c));
    out.U16(0);
    out.U32(entry.iniFolder ? 1 : 0);
    out.U32(clip.FrameTimeMs());
    const qint64 countAt = out.Pos();
    out.U32(0);
    uint32_t frames = 0;
    while (std::optional<AviFrame> frame = clip.NextFrame(error)) {
        WriteFrame(out, *frame);
        ++frames;
        if (out.Pos() - start > kMaxRecordBytes) {
            if (error)
                *error =
                    QStringLiteral("its frames take more than %1 MB").arg(kMaxRecordBytes >> 20);
            out.Truncate(start);
            return false;
        }
    }
    if (frames == 0) {
        if (error && error->isEmpty()) *error = QStringLiteral("it has no frame");
        out.Truncate(start);
        return false;
    }
    out.PatchU32(countAt, frames);
    entry.frameTimeMs = clip.FrameTimeMs();
    entry.frameCount = frames;
    return true;
}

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
    return uint32_t(std::count_if(m_entries.begin(), m_entries.end(),
                                  [](const Entry& e) { return e.written; }));
}
