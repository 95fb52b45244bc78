#include "shell/printlayout.h"

#include <algorithm>

PrintLayout ComputePrintLayout(QSize devicePixels, QSizeF deviceMm, const PrintMargins& m,
                               CSize screen) {
    PrintLayout out;
    const double wmm = deviceMm.width() > 0 ? deviceMm.width() : 1;
    const double hmm = deviceMm.height() > 0 ? deviceMm.height() : 1;
    out.left = int(m.left * 10 / wmm * devicePixels.width());
    out.right = int(m.right * 10 / wmm * devicePixels.width());
    out.top = int(m.top * 10 / hmm * devicePixels.height());
    out.bottom = int(m.bottom * 10 / hmm * devicePixels.height());
    const int pw = std::max(1, devicePixels.width() - out.left - out.right);
    const int ph = std::max(1, devicePixels.height() - out.top - out.bottom);
    out.screen = CSize(std::max(1, int(screen.cx)), std::max(1, int(screen.cy)));
    out.scaleX = float(pw) / float(out.screen.cx);
    out.scaleY = float(ph) / float(out.screen.cy);
    out.outWidth = pw;
    out.outHeight = ph;
    if (out.scaleX >= out.scaleY)
        out.outWidth = int(pw * (out.scaleY / out.scaleX));
    else
        out.outHeight = int(ph * (out.scaleX / out.scaleY));
    return out;
}
