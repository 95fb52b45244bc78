#include "platform/core/logfont.h"

#include <algorithm>

QString LOGFONTW::FaceName() const {
    int n = 0;
    while (n < LF_FACESIZE && lfFaceName[n] != 0) ++n;
    return QString(reinterpret_cast<const QChar*>(lfFaceName), n);
}

void LOGFONTW::SetFaceName(const QString& face) {
    std::fill(std::begin(lfFaceName), std::end(lfFaceName), char16_t(0));
    int n = std::min<int>(face.size(), LF_FACESIZE - 1);
    // Never leave half of a surrogate pair at the cut.
    if (n > 0 && n < face.size() && face.at(n - 1).isHighSurrogate()) --n;
    for (int i = 0; i < n; ++i) lfFaceName[i] = face.at(i).unicode();
}
