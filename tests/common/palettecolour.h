#pragma once
// The pixel a palette index of a node shows on screen, looked up the way
// the views draw it: a DC with the node's palette selected resolves the
// palette-index colour.

#include <QColor>

#include "platform/gdi/recordingdc.h"
#include "project/node.h"

inline QRgb ShownPaletteColour(const CNode* node, uint16_t index) {
    RecordingDC dc;
    if (node) dc.SelectPalette(node->Palette());
    const COLORREF c = dc.ResolveColor(PALETTEINDEX(index));
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
