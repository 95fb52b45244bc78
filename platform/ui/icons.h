#pragma once
// The compiled-in pictures: toolbar icons (resources/icons/<name>.svg, drawn
// on a 24 x 24 grid), the bitmaps of tool variants and toolbar states by
// resource id (resources/bitmaps/<id>.svg) and cursors by resource id
// (resources/cursors/<id>.svg).

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <cstdint>

QString IconPath(const QString& name);
bool HasIcon(const QString& name);
// The icon drawn into a transparent image of size x size; a null image when
// there is no such icon.
QImage RenderIcon(const QString& name, int size);
// The icon at the usual toolbar and menu sizes; a null icon when missing.
QIcon LoadCommandIcon(const QString& name);

// A bitmap resource (the picture of a tool variant: 3039, 523, ...).
bool HasBitmap(uint32_t id);
QImage RenderBitmap(uint32_t id, int size);
QIcon LoadBitmapIcon(uint32_t id);

constexpr uint32_t kDrawingCursor = 1052;
constexpr uint32_t kMoveCursor = 30988;
// The cursor of the resource id, the arrow when there is none.
QCursor LoadResourceCursor(uint32_t id);
