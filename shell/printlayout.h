#pragma once
// Where a printed screen goes on the page: the margins (centimetres) in
// device pixels, and the largest output size that keeps the screen's
// proportions, anchored at the top-left margin corner.

#include <QSize>
#include <QSizeF>

#include "platform/core/rect.h"

struct PrintMargins {
    float left = 0, right = 0, top = 0, bottom = 0;  // centimetres
};

struct PrintLayout {
    int left = 0, right = 0, top = 0, bottom = 0;  // margins in device pixels
    CSize screen;                                  // the logical size printed
    int outWidth = 0, outHeight = 0;               // output size in pixels
    float scaleX = 0, scaleY = 0;
    float MinScale() const { return scaleX < scaleY ? scaleX : scaleY; }
};

// device: pixels and millimetres of the page; screen: the screen's size
// (each side taken as at least 1).
PrintLayout ComputePrintLayout(QSize devicePixels, QSizeF deviceMm, const PrintMargins& margins,
                               CSize screen);
