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

QString MediaNotFoundText(const QString& sourceName, uint32_t resourceId) {
    return QStringLiteral("Resource %1 (id = %2) not found!")
        .arg(sourceName)
        .arg(int32_t(resourceId));
}
