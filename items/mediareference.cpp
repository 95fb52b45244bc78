#include "items/mediareference.h"

#include "platform/io/recordstrings.h"

void ReadMediaReference(BinaryReader& r, QString& sourceName, uint32_t& resourceId) {
    ReadCountedString(r, sourceName, kMaxMediaSourceName + 1, false, false);
    resourceId = r.U32();
}

void WriteMediaReference(BinaryWriter& w, const QString& sourceName, uint32_t resourceId) {
    WriteCountedString(w, FitStoredText(w.Format(), sourceName, kMaxMediaSourceName), true, false);
    w.U32(resourceId);
}

QString MediaNotFoundText(const QString& sourceName, uint32_t resourceId, const QString& format) {
    QString text = format.isEmpty() ? QStringLiteral("Resource %s (id = %d) not found!") : format;
    // The name goes in last, so that a "%d" in it stays as it is.
    const qsizetype id = text.indexOf(QStringLiteral("%d"));
    if (id >= 0) text.replace(id, 2, QString::number(int32_t(resourceId)));
    const qsizetype name = text.indexOf(QStringLiteral("%s"));
    if (name >= 0) text.replace(name, 2, sourceName);
    return text;
}
