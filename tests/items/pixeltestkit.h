#pragma once
// What the static forms' tests share for pixel checks: the colours they
// look for, an image drawn on in screen coordinates (y up), and a picture of
// an image as rows of characters.

#include <QImage>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/colorref.h"
#include "platform/core/rect.h"
#include "platform/gdi/cdc.h"
#include "platform/gdi/painterdc.h"

inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
}

namespace pixelkit {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

inline QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// '.' white, 'R' red, 'B' blue, 'G' green, 'K' black, 'f' and 's' the
// button face and shadow system colours, '?' anything else.
inline std::string Art(const QImage& img) {
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y) | 0xFF000000u;
            s += c == Rgb(kWhite)                         ? '.'
                 : c == Rgb(kRed)                         ? 'R'
                 : c == Rgb(kBlue)                        ? 'B'
                 : c == Rgb(kGreen)                       ? 'G'
                 : c == Rgb(RGB(0, 0, 0))                 ? 'K'
                 : c == Rgb(GetSysColor(COLOR_BTNFACE))   ? 'f'
                 : c == Rgb(GetSysColor(COLOR_BTNSHADOW)) ? 's'
                                                          : '?';
        }
        s += '\n';
    }
    return s;
}

// Maps a DC as a screen view maps: y up, 1:1, y 0 on the bottom row.
inline void MapYUp(CDC& dc, int height) {
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportOrg(0, height - 1);
    dc.SetViewportExt(1, -1);
}

inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) (s += r) += '\n';
    return s;
}

// A white image drawn on with screen coordinates, y up.
struct PixelCanvas {
    PixelCanvas(int w, int h, std::shared_ptr<const CPalette> palette, bool transparent = false)
        : image(w, h, QImage::Format_RGB32), dc(&image) {
        image.fill(Rgb(kWhite));
        dc.SelectPalette(std::move(palette));
        if (transparent) dc.SetBkMode(TRANSPARENT);
        pixelkit::MapYUp(dc, h);  // qualified: callers may have one of their own
    }
    // The colour at a screen point.
    QRgb At(int x, int y) const { return image.pixel(x, image.height() - 1 - y) | 0xFF000000u; }
    QImage image;
    PainterDC dc;
};

}  // namespace pixelkit
