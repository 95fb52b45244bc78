#pragma once
// Text cut to a number of UTF-16 code units without leaving the first half
// of a surrogate pair at the end.

#include <QString>
#include <QStringView>

// How many code units of text a cut at maxUnits keeps.
inline qsizetype WholeUnits(QStringView text, qsizetype maxUnits) {
    if (maxUnits <= 0) return 0;
    if (text.size() <= maxUnits) return text.size();
    return text[maxUnits - 1].isHighSurrogate() ? maxUnits - 1 : maxUnits;
}

inline QString LeftWhole(const QString& text, qsizetype maxUnits) {
    return text.left(WholeUnits(text, maxUnits));
}
