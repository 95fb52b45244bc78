#pragma once
// The base of the channel-bound forms whose figure is a static form of the
// screen (a line, rectangle, ellipse, polyline, curve ...): the Free Shaped
// Bar, the colour alarms and the Running Line. The form owns that linked
// shape and is drawn through it; all geometry (placing, moving, fitting,
// hiding, naming, point editing) is passed on to the shape, and the form's
// own rectangle follows the shape's.

#include <memory>

#include "items/ctl.h"

class CItemPainter;

class CShapeCtl : public CCtl {
public:
    explicit CShapeCtl(IItemContext* ctx = nullptr);
    ~CShapeCtl() override;

    // The linked shape; null until one is linked.
    CSkvItem* Shape() const { return m_shape.get(); }
    // Links a static form as the figure (null unlinks); the form's
    // rectangle takes the shape's.
    void SetShape(std::unique_ptr<CSkvItem> shape);
    std::unique_ptr<CSkvItem> TakeShape();

    // ----- CSkvItem operations, passed on to the shape -----
    const char* GetRuntimeClass() const override { return "CShapeCtl"; }
    void StoreRelativePos(const CRect& parent, int mode) override;
    void ApplyRelativePos(const CRect& parent) override;
    void FitToRect(const CRect& parent) override;
    void SetName(const QString& text) override;
    void GetName(QString& text) const override;
    void ClearName() override;
    // The shape's answer, with the form's own geometry in place of the
    // given one when the form has one.
    bool GetToolTip(WindowId window, QString& text, int x, int y,
                    const CCtlGeometry* transform) override;
    uint16_t CanRotate() const override;
    bool CanMove() const override;
    int SetOwnerWnd(WindowId window) override;
    void SetHidden(WindowId window, bool hide) override;
    // The exact figure of the shape: in emulation the area of a shape that
    // has one, else the shape's own precise test.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    void InvalidateRect(const CRect* rect) override;
    CPoint* HitVertex(int x, int y) override;
    CPoint* MoveVertex(int x, int y) override;
    void UpdateRectFromPoints() override;
    void Offset(int dx, int dy) override;
    // The shape's identifier only; the form's comes with the screen.
    void AssignNewId(IItemScreen& screen) override;
    // Complete at once (1) with a shape; 0 without.
    int BeginCreate(int x, int y, WindowId view) override;
    void SetEditState(uint16_t state) override;
    void DrawTracking(WindowId window, int x, int y) override;
    bool CanEditVertices() const override;
    void DrawTrackingOutline(CDC* dc, const CCtlGeometry* tracking) override;

    // The emulation switch of the form and then of its shape.
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    // The CCtl part, a byte telling whether a shape follows, then the
    // shape's whole record (its own kind code first).
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // The CCtl part; the source's shape is copied into this form's shape,
    // or cloned when this form has none.
    void CopyFrom(const CSkvItem& source) override;
    // A shape form is never made on its own.
    std::unique_ptr<CSkvItem> Clone() const override { return nullptr; }

    // The form's item rectangle := the shape's.
    virtual void SyncRectFromShape();

protected:
    // The shape's colours, as the alarms recolour it.
    uint16_t ShapeColor(bool foreground) const {
        return m_shape ? m_shape->GetColorIndex(foreground) : 0;
    }
    void SetShapeColor(bool foreground, uint16_t color) {
        if (m_shape) m_shape->SetColorIndex(foreground, color, false);
    }
    // The shape gets a copy of the form's own geometry, when there is one.
    void CopyGeometryToShape();
    // Draws the shape into dc (the painter's DC when null) with the parent
    // transform, inverting (R2_XORPEN) when xorMode is set.
    void DrawShape(CDC* dc, const CCtlGeometry* transform, bool xorMode = false);
    // The painter's drawing mode, 0 without a painter.
    int DrawingMode() const;
    bool IsFullRepaint() const;
    // The CCtl value as a float (an integer value converted).
    float ValueAsFloat() const;

private:
    std::unique_ptr<CSkvItem> m_shape;
};
