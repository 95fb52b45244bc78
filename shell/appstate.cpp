/*
 * Implements the calculations on the shared application state: snapping to the grid, the progress
 * text and the system clocks. Rectangles lose the remainder of their edges while points are
 * rounded, both in 64 bits and clamped back to int. ProgressText puts the figure from
 * ProgressPercent into the format, and the two clock functions are the defaults behind the state's
 * replaceable clocks.
 */
#include "shell/appstate.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

// The remainder of a truncating division, in 64 bits so that no edge of a
// rectangle read from a file can overflow.
int64_t Remainder(int64_t value, int64_t step) {
    return value % step;
}

int Clamp(int64_t v) {
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int SnapCoordinate(int value, int step) {
    // With a step of 5, 12 has remainder 2, and 4 < 5 takes it down to 10; 13 has remainder 3, and
    // 6 takes it up to 15.
    const int64_t r = Remainder(value, step);
    // Half a step or more rounds up to the next multiple.
    if (2 * r < step) return Clamp(int64_t(value) - r);
    return Clamp(int64_t(value) + step - r);
}

}  // namespace

void CSvAppState::SnapRectToGrid(CRect& rect, bool bothCorners) const {
    // The step is a divisor below, so zero must not get past this line.
    if (!snapOn || snapStep <= 0) return;
    // Measured before left and top move. With a step of 5, left 12 and right 33 become 10 and 31
    // when the width of 21 is kept, but 10 and 30 when both corners snap.
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    rect.left = Clamp(rect.left - Remainder(rect.left, snapStep));
    rect.top = Clamp(rect.top - Remainder(rect.top, snapStep));
    if (bothCorners) {
        rect.right = Clamp(rect.right - Remainder(rect.right, snapStep));
        rect.bottom = Clamp(rect.bottom - Remainder(rect.bottom, snapStep));
    } else {
        rect.right = Clamp(rect.left + width);
        rect.bottom = Clamp(rect.top + height);
    }
}

void CSvAppState::SnapPointToGrid(CPoint& point) const {
    if (!snapOn || snapStep <= 0) return;
    point.x = SnapCoordinate(point.x, snapStep);
    point.y = SnapCoordinate(point.y, snapStep);
}

long long CSvAppState::ProgressPercent() const {
    // Multiplying as double keeps large byte counts from overflowing 32 bits. A total of zero
    // gives 0, and the cast drops the fraction: 2 of 3 gives 66.
    const double percent = progressTotal ? double(progressDone) * 100.0 / progressTotal : 0.0;
    return std::isfinite(percent) ? (long long)percent : 0;
}

QString CSvAppState::ProgressText() const {
    if (progressFormat.isEmpty()) return {};
    const long long whole = ProgressPercent();
    // The format is the program's own: one integer placeholder and "%%".
    QString text;
    bool filled = false;
    for (qsizetype i = 0; i < progressFormat.size(); ++i) {
        const QChar c = progressFormat[i];
        // At 40 percent, "Read %d%%" becomes "Read 40%". A percent sign that ends the format, a
        // second number placeholder or an unknown letter is copied as it stands.
        if (c == QLatin1Char('%') && i + 1 < progressFormat.size()) {
            const QChar n = progressFormat[i + 1];
            if (n == QLatin1Char('%')) {
                text += QLatin1Char('%');
                ++i;
                continue;
            }
            if (!filled &&
                (n == QLatin1Char('d') || n == QLatin1Char('i') || n == QLatin1Char('u'))) {
                text += QString::number(whole);
                filled = true;
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

int64_t CSvAppState::SystemWallMilliseconds() {
    return QDateTime::currentMSecsSinceEpoch();
}

int64_t CSvAppState::SystemBootMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // 1 s and 500000000 ns give 1500; a fraction of a millisecond is dropped.
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
