/*
 * Copies the face name between a QString and a fixed array of UTF-16 units.
 */
#include "platform/core/logfont.h"

#include <algorithm>

#include "platform/core/textcut.h"

QString LOGFONTW::FaceName() const {
    // The bound ends the scan when all 32 units are used without a NUL.
    int n = 0;
    while (n < LF_FACESIZE && lfFaceName[n] != 0) ++n;
    return QString(reinterpret_cast<const QChar*>(lfFaceName), n);
}

void LOGFONTW::SetFaceName(const QString& face) {
    // Units left from a longer name would make operator== tell equal names apart.
    std::fill(std::begin(lfFaceName), std::end(lfFaceName), char16_t(0));
    const qsizetype n = WholeUnits(face, LF_FACESIZE - 1);
    for (qsizetype i = 0; i < n; ++i) lfFaceName[i] = face.at(i).unicode();
}
