// Forms whose edges and points sit at the ends of the int range, as a
// hostile or damaged file can give them: every operation of the editor runs
// on them without overflowing (the sanitizer build reports any), moves
// saturate at the ends of the range, and the record is written back byte
// for byte as it was read.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakeitemcontext.h"
#include "items/ctl.h"
#include "items/ellipseitem.h"
#include "items/exttextitem.h"
#include "items/frameitem.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "items/xmlout.h"
#include "platform/gdi/painterdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

namespace {

constexpr int kMin = INT_MIN;
constexpr int kMax = INT_MAX;
constexpr WindowId kView = 1;

// Extreme rectangles: the whole plane both ways round, empty at either end,
// one pixel from the ends, and mixed.
const CRect kRects[] = {
    {kMin, kMin, kMax, kMax},
    {kMax, kMax, kMin, kMin},
    {kMin, kMax, kMin, kMax},
    {kMax, kMin, kMax, kMin},
    {kMin, kMin, kMin + 1, kMin + 1},
    {kMax - 1, kMax - 1, kMax, kMax},
    {0, kMax, kMax, kMin},
    {kMin, 0, 0, kMax},
};

// Shifts and scales that push the rectangles over the ends.
const int kDeltas[] = {-3, 3, kMin, kMax};

std::vector<CPoint> PointsOf(const CRect& r) {
    return {{r.left, r.top},    {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom},
            {r.left, r.bottom}, {kMin, kMax},     {kMax, kMin}};
}

// Every static kind with the variants that take other drawing paths.
std::vector<std::unique_ptr<CSkvItem>> MakeForms(IItemContext* ctx, const CRect& r) {
    std::vector<std::unique_ptr<CSkvItem>> forms;
    const auto add = [&](std::unique_ptr<CSkvItem> form) {
        form->SetItemRect(r);
        forms.push_back(std::move(form));
    };
    add(std::make_unique<CSkvItem>(ctx));
    add(std::make_unique<CCtl>(ctx));
    add(std::make_unique<CLineItem>(ctx));
    {
        auto box = std::make_unique<CRectItem>(ctx);
        box->SetFillStyle(1);
        add(std::move(box));
    }
    for (uint8_t arc = 0; arc < 4; ++arc) {
        auto ellipse = std::make_unique<CEllipseItem>(ctx);
        ellipse->SetArcType(arc);
        ellipse->SetFillStyle(1);
        add(std::move(ellipse));
    }
    for (uint16_t flags : {0, 0xF}) {
        auto frame = std::make_unique<CFrameItem>(ctx);
        frame->SetFrameFlags(flags);
        frame->SetLineWidth(255);
        add(std::move(frame));
    }
    for (uint8_t figure = 0; figure < 9; ++figure) {
        for (uint8_t variant : {0, 1, 2, 3}) {
            auto volume = std::make_unique<CVolumeItem>(ctx);
            volume->SetFigure(figure);
            volume->SetVariant(variant);
            volume->SetVertical(variant & 1);
            volume->SetLineWidth(255);
            add(std::move(volume));
        }
    }
    for (uint16_t just : {0, 1, 2, 0x8001}) {
        for (bool vertical : {false, true}) {
            auto text = std::make_unique<CText>(ctx);
            text->SetText(QStringLiteral("Ab\r\ncd"));
            text->SetJustification(just);
            if (vertical) text->SetStyle(text->Style() | CSkvItem::kStyleVertical);
            LOGFONT font;
            font.lfHeight = just == 0 ? kMin : 12;
            font.lfEscapement = kMin;
            font.lfOrientation = kMax;
            text->SetFont(font);
            add(std::move(text));
        }
    }
    add(std::make_unique<CExtTextItem>(ctx));
    std::vector<std::unique_ptr<CPolylineItem>> lines;
    lines.push_back(std::make_unique<CPolylineItem>(ctx));
    lines.push_back(std::make_unique<CCurveItem>(ctx));
    lines.push_back(std::make_unique<CPipeItem>(ctx));
    lines.push_back(std::make_unique<CDoubleLineItem>(ctx));
    for (auto& line : lines) {
        line->SetPoints(PointsOf(r));
        line->SetLineWidth(255);
        add(std::move(line));
        auto closed = std::unique_ptr<CPolylineItem>(
            static_cast<CPolylineItem*>(forms.back()->Clone().release()));
        closed->SetFillStyle(1);
        forms.push_back(std::move(closed));
    }
    // An Object with a child of each kind above, and one that has a window.
    for (uint16_t window : {0, 1}) {
        auto object = std::make_unique<CObjectCtl>(ctx);
        object->SetObjectKind(CObjectCtl::kObject);
        object->SetWindowOptions(window);
        object->SetMargin(kMax);
        object->SetItemRect(r);
        for (size_t i = 0; i < forms.size(); i += 5)
            object->AddChild(forms[i]->Clone(), i % 2 == 0);
        forms.push_back(std::move(object));
    }
    return forms;
}

std::string Describe(const CSkvItem& form, const CRect& r) {
    return std::string(form.GetRuntimeClass()) + " kind " + std::to_string(form.GetKind()) +
           " at (" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Geometries that scale, turn and move a form by extreme amounts.
std::vector<CCtlGeometry> Geometries() {
    std::vector<CCtlGeometry> out;
    CCtlGeometry g;
    g.m_flags = CCtlGeometry::kScaleX | CCtlGeometry::kScaleY;
    g.m_scaleX = 3.0f;
    g.m_scaleY = -1e30f;
    g.m_scaleCentre = CPoint(kMin, kMax);
    out.push_back(g);
    CCtlGeometry turn;
    turn.m_angle = 1.0f;
    turn.m_rotationCentre = CPoint(kMax, kMin);
    turn.m_offset = CPoint(kMax, kMin);
    out.push_back(turn);
    CCtlGeometry quarter;
    quarter.m_angle = 1.5707964f;
    quarter.m_offset = CPoint(kMin, kMax);
    out.push_back(quarter);
    return out;
}

// Texts drawn on an image need a QGuiApplication; it lives until exit.
void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_items_extreme";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

class ExtremeCoordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.activeView = kView;
        ctx.painter.SetViewWindow(kView);
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.painter.Init();
    }

    // Every way a form is drawn, on the recording DC and on a small image.
    void DrawAll(CSkvItem& form, const CCtlGeometry* transform) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(0);
        PainterDC painter(&image);
        painter.SetMapMode(MM_ANISOTROPIC);
        painter.SetWindowExt(1, 1);
        painter.SetViewportOrg(0, 15);
        painter.SetViewportExt(1, -1);
        for (CDC* dc : {static_cast<CDC*>(&ctx.dc), static_cast<CDC*>(&painter)}) {
            CItemPainter::DCScope scope(ctx.painter, dc);
            for (uint16_t state : {CSkvItem::kEditIdle, CSkvItem::kEditSelected,
                                   CSkvItem::kEditVertices, CSkvItem::kEditCreating}) {
                form.SetEditState(state);
                form.Draw(dc, transform);
                form.DrawTrackingOutline(dc, transform);
            }
            form.DrawBoundsFrame(dc);
            ctx.dc.Clear();
        }
        form.SetEditState(CSkvItem::kEditIdle);
    }

    void HitAll(CSkvItem& form, const CCtlGeometry* transform) {
        QString tip;
        for (bool emulating : {false, true}) {
            ctx.emulating = emulating;
            for (int x : {kMin, -1, 0, kMax})
                for (int y : {kMin, 0, kMax}) {
                    form.HitTest(x, y, true, transform);
                    form.HitTest(x, y, false, transform);
                    form.HitTestPoint(x, y, transform);
                    form.GetToolTip(kView, tip, x, y, transform);
                    form.HitVertex(x, y);
                }
        }
        ctx.emulating = false;
    }

    FakeItemContext ctx;
};

TEST_F(ExtremeCoordsTest, EveryOperationStaysDefined) {
    const std::vector<CCtlGeometry> geometries = Geometries();
    for (const CRect& r : kRects) {
        for (auto& form : MakeForms(&ctx, r)) {
            SCOPED_TRACE(Describe(*form, r));
            form->SetName(QStringLiteral("n"));
            form->SetOwnerWnd(kView);
            form->RecalcRects();
            RECT out;
            form->GetRect(out);
            form->GetExtent();
            form->CanRotate();
            form->CreateRegion(nullptr);
            DrawAll(*form, nullptr);
            HitAll(*form, nullptr);
            XmlOut xml;
            form->WriteXml(xml, kMax, true);
            form->WriteXml(xml, kMin, false);
            for (const CCtlGeometry& g : geometries) {
                RECT t = form->ItemRect();
                form->TransformRect(t, &g);
                DrawAll(*form, &g);
                HitAll(*form, &g);
                form->EnsureGeometry().CopyFrom(&g);
                form->RecalcRects();
                // Regions of the whole plane are costly; one geometry shows their path.
                if (&g == &geometries.front()) form->CreateRegion(nullptr);
                DrawAll(*form, &g);
                form->SetState(form->State() | CSkvItem::kStateRepaint);
                form->RepaintChanged(true);
                form->SetHidden(kView, false);
                form->ClearGeometry();
            }
            // Placing against extreme parents, both fitting rules.
            for (const CRect& parent : kRects) {
                for (int mode = 0; mode < 7; ++mode) {
                    std::unique_ptr<CSkvItem> copy = form->Clone();
                    copy->StoreRelativePos(r, mode);
                    copy->ApplyRelativePos(parent);
                    copy = form->Clone();
                    copy->StoreRelativePos(parent, mode);
                    copy->FitToRect(r);
                }
            }
            // Moved, copied with a shift, drawn out with the mouse, vertex editing.
            for (int d : kDeltas) {
                const int e = SatNeg(d);
                std::unique_ptr<CSkvItem> copy = form->Clone();
                copy->DrawTracking(kView, d, e);
                copy->SetEditState(CSkvItem::kEditVertices);
                copy->HitVertex(r.left, r.top);
                copy->MoveVertex(d, d);
                copy->UpdateRectFromPoints();
                copy->InvalidateRect(nullptr);
                copy = form->Clone();
                copy->Offset(d, d);
                copy->Offset(d, e);
                if (const auto* object = dynamic_cast<const CObjectCtl*>(form.get())) {
                    for (bool shift : {false, true}) {
                        CObjectCtl target(&ctx);
                        object->CopyChildrenTo(target, shift, true);
                    }
                }
                copy = form->Clone();
                copy->BeginCreate(d, e, kView);
                copy->DrawTracking(kView, e, d);
                copy->SetEndPoint(e, d);
                copy->SetEndPoint(d, d);
            }
        }
    }
}

TEST_F(ExtremeCoordsTest, RecordsWriteBackAsReadAfterEveryOperation) {
    for (const CRect& r : kRects) {
        for (auto& form : MakeForms(&ctx, r)) {
            SCOPED_TRACE(Describe(*form, r));
            BinaryWriter w;
            form->Save(w, form->GetKind());
            const QByteArray bytes = w.Take();
            if (bytes.isEmpty()) continue;  // an external text without a source
            // Read back into a new form of the kind, measured, hit and
            // written as XML, then written again: nothing of the stored values
            // changes. (Drawing is left out: a curve places its control
            // points anew when drawn.)
            std::unique_ptr<CSkvItem> read = form->Clone();
            BinaryReader reader(bytes, QStringLiteral("extreme.dbg"));
            try {
                reader.U16();
                read->Load(reader);
            } catch (const ReadError& e) {
                ADD_FAILURE() << e.Message().toStdString();
                continue;
            }
            EXPECT_TRUE(reader.AtEnd());
            read->RecalcRects();
            RECT bounds;
            read->GetRect(bounds);
            read->GetExtent();
            HitAll(*read, nullptr);
            XmlOut xml;
            read->WriteXml(xml, 0, true);
            BinaryWriter again;
            read->Save(again, read->GetKind());
            EXPECT_EQ(again.Take(), bytes);
            BinaryWriter cloned;
            read->Clone()->Save(cloned, read->GetKind());
            EXPECT_EQ(cloned.Take(), bytes);
        }
    }
}

// Moves saturate at the ends of the range, edge by edge; the polyline's
// points and its rectangle go the same way.
TEST_F(ExtremeCoordsTest, OffsetSaturatesEachEdge) {
    struct Case {
        CRect rect;
        int dx, dy;
        CRect expected;
    };
    const Case cases[] = {
        {{kMin, kMin, kMax, kMax}, -3, -3, {kMin, kMin, kMax - 3, kMax - 3}},
        {{kMin, kMin, kMax, kMax}, 3, 3, {kMin + 3, kMin + 3, kMax, kMax}},
        {{kMin, 0, 10, kMax}, kMax, kMin, {-1, kMin, kMax, -1}},
        {{kMax, kMax, kMin, kMin}, kMin, kMax, {-1, kMax, kMin, -1}},
        {{10, 20, 30, 40}, -5, 7, {5, 27, 25, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        CSkvItem item(&ctx);
        item.SetItemRect(c.rect);
        item.Offset(c.dx, c.dy);
        EXPECT_EQ(item.ItemRect(), c.expected);

        CPolylineItem line(&ctx);
        line.SetPoints({{c.rect.left, c.rect.top}, {c.rect.right, c.rect.bottom}});
        line.SetItemRect(c.rect);
        line.Offset(c.dx, c.dy);
        EXPECT_EQ(line.ItemRect(), c.expected);
        EXPECT_EQ(line.Points()[0], CPoint(c.expected.left, c.expected.top));
        EXPECT_EQ(line.Points()[1], CPoint(c.expected.right, c.expected.bottom));
    }
}

// An Object moved as a whole moves its children with it; copying the
// children with a shift brings the bounds' lower corner to the origin, as
// far as the range allows.
TEST_F(ExtremeCoordsTest, ObjectMovesAndShiftsChildrenSaturated) {
    struct Case {
        CRect child;
        int dx, dy;
        CRect moved;    // child after Offset(dx, dy)
        CRect shifted;  // child of the copy made with a shift
    };
    const Case cases[] = {
        {{kMin, kMin, 0, 0}, -3, -3, {kMin, kMin, -3, -3}, {0, 0, kMax, kMax}},
        {{kMin, kMin, kMax, kMax}, kMax, kMax, {-1, -1, kMax, kMax}, {0, 0, kMax, kMax}},
        {{100, 200, 150, 250}, 10, -10, {110, 190, 160, 240}, {0, 0, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.child.left << "," << c.child.top);
        CObjectCtl object(&ctx);
        object.SetObjectKind(CObjectCtl::kObject);
        auto child = std::make_unique<CSkvItem>(&ctx);
        child->SetItemRect(c.child);
        CSkvItem* added = object.AddChild(std::move(child), true);

        CObjectCtl copy(&ctx);
        object.CopyChildrenTo(copy, true, false);
        ASSERT_EQ(copy.StaticChildren().size(), 1u);
        EXPECT_EQ(copy.StaticChildren()[0]->ItemRect(), c.shifted);

        object.Offset(c.dx, c.dy);
        EXPECT_EQ(added->ItemRect(), c.moved);
    }
}

// A windowed Object keeps its children in window coordinates: moving them
// to the screen and back, and the margin, saturate rather than wrap.
TEST_F(ExtremeCoordsTest, WindowedObjectChildrenAndMarginSaturate) {
    CObjectCtl object(&ctx);
    object.SetObjectKind(CObjectCtl::kObject);
    object.SetWindowOptions(CObjectCtl::kWindowShown);
    object.SetItemRect(CRect(kMin, kMax, 0, 0));
    auto child = std::make_unique<CSkvItem>(&ctx);
    child->SetItemRect(CRect(-5, 5, 10, -10));
    CSkvItem* added = object.AddChild(std::move(child), false);
    object.OffsetChildren(true);
    EXPECT_EQ(added->ItemRect(), CRect(kMin, kMax, kMin + 10, kMax - 10));
    object.OffsetChildren(false);
    EXPECT_EQ(added->ItemRect(), CRect(0, 0, 10, -10));  // the left edge lost its 5 at the end

    object.SetMargin(kMax);
    RECT r{kMax - 1, kMin + 1, 0, 0};
    object.AdjustForMargin(r);
    EXPECT_EQ(CRect(r), CRect(kMax, kMin, kMax, -kMax));

    XmlOut xml;
    object.WriteXml(xml, 0, true);
    EXPECT_FALSE(xml.Data().isEmpty());
}

}  // namespace
