#pragma once
// The markers of the transform dynamics while a screen view edits one: an
// inverted (XOR) figure at the rotation or scale centre, or along the moving
// path, which the user drags with the mouse; Ctrl on a path vertex inserts
// a copy of it, Shift removes it. Drawing a marker twice leaves the screen
// as it was, so every change erases the marker, changes and draws it again.

#include <QString>
#include <functional>

#include "platform/core/rect.h"

class CDC;
class CMoveCtl;
class CSkvItem;
class CTransCtl;
class IPrompts;

// What the editing needs of the view.
struct TransMarkerHost {
    // Runs a drawing on the view's image (mapped for screen coordinates).
    std::function<void(const std::function<void(CDC&)>&)> draw;
    // The refusal of a removal that would leave one vertex.
    IPrompts* prompts = nullptr;
    QString refusalText;
    // The open transform dialog shows the current vertex's value.
    std::function<void(float)> showVertexValue;
};

// The marker state bit of a dynamic's state flags: set whenever its marker
// has been drawn or edited.
constexpr uint16_t kMarkerState = 0x1;

// Draws the marker with the white pen, no brush and XOR; the DC's pen, brush
// and raster operation are restored. Nothing without a target.
void DrawTransMarker(CDC& dc, const CTransCtl& dynamic);
// The Moving marker drawn with another vertex as the current one.
void DrawMoveMarker(CDC& dc, const CMoveCtl& move, int currentVertex);
// The dynamic when the document point lies on its marker, else null. A hit
// path vertex becomes the current one (only the current vertex counts while
// the marker is dragged).
CTransCtl* HitTransMarker(CTransCtl& dynamic, int x, int y);

// A press on the marker: insert and remove are Ctrl and Shift.
void BeginTransEdit(CTransCtl& dynamic, const TransMarkerHost& host, int x, int y, bool insert,
                    bool remove);
// The centre, or the current vertex, goes to the document point.
void DragTransTo(CTransCtl& dynamic, const TransMarkerHost& host, int x, int y);
void EndTransEdit(CTransCtl& dynamic);
// The highlight circle moves to the current vertex.
void HighlightCurrentVertex(CMoveCtl& move, const TransMarkerHost& host);
// A default path (0, 0), (20, 20) reaches past the far corner of the
// target: the second vertex becomes the target's size plus twice the
// marker size.
void FitDefaultPath(CMoveCtl& move, const CSkvItem& target);
