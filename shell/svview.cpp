#include "shell/svview.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <tuple>

#include "forms/transctl.h"
#include "items/itempainter.h"
#include "items/objectctl.h"
#include "platform/gdi/painterdc.h"
#include "platform/ui/keptscrollbar.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/controlleditemsdlg.h"
#include "shell/formcreation.h"
#include "shell/objwnd.h"
#include "shell/printsetupdlg.h"
#include "shell/transmarkers.h"

QRect ScreenMapping::ScreenToClient(const CRect& r) const {
    const int left = std::min(r.left, r.right) - scrollX;
    const int right = std::max(r.left, r.right) - scrollX;
    const int top = screenHeight - std::max(r.top, r.bottom) - scrollY;
    const int bottom = screenHeight - std::min(r.top, r.bottom) - scrollY;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void ScreenMapping::Prepare(CDC& dc, int clientWidth, int clientHeight) const {
    dc.SetMapMode(MM_ISOTROPIC);
    if (clientWidth > 0 && clientHeight > 0) {
        dc.SetWindowExt(clientWidth, clientHeight);
        dc.SetViewportOrg(-scrollX, screenHeight - scrollY);
        dc.SetViewportExt(clientWidth, -clientHeight);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetROP2(R2_COPYPEN);
}

CSvView::CSvView(WindowId id, CItemPainter& painter, QWidget* parent)
    : QAbstractScrollArea(parent), m_id(id), m_painter(painter) {
    // A view shown again (a screen switched back inside a Screens
    // Reference, a window uncovered) paints its bars as they were.
    setHorizontalScrollBar(new CKeptScrollBar(Qt::Horizontal));
    setVerticalScrollBar(new CKeptScrollBar(Qt::Vertical));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Forms being drawn out follow the mouse between clicks, and moves
    // without a button show what a press would grab.
    viewport()->setMouseTracking(true);
    ConnectScrollSteps();
    InitEmulationMouse();
}

CSvView::~CSvView() {
    m_controlled.reset();
    m_creation.reset();
    if (m_screen) {
        ReleaseScreenForms();
        m_screen->SetView(0);
    }
}

void CSvView::SetScreen(CNode* node, CScreen* screen) {
    BindScreen(node, screen);
    RedrawImage();
}

void CSvView::SetScreenDeferred(CNode* node, CScreen* screen) {
    BindScreen(node, screen);
    m_drawAtPaint = true;
    m_imageDirty = true;
    viewport()->update();
}

void CSvView::LetGoOfScreen() {
    if (m_creation) m_creation->CancelNewForm();
    if (m_controlled && (m_controlled->Window() || m_controlled->IsPicking()))
        m_controlled->OnCancel();
    m_selection.Clear();
    m_drag = Drag::None;
    m_tracking = false;
    FreeAnimatedForms();
    m_node = nullptr;
    m_screen = nullptr;
    m_imageDirty = true;
}

void CSvView::BindScreen(CNode* node, CScreen* screen) {
    if (m_creation) m_creation->CancelNewForm();
    // A pick names forms of the screen shown; it does not outlive it.
    if (m_controlled && m_screen != screen &&
        (m_controlled->Window() || m_controlled->IsPicking()))
        m_controlled->OnCancel();
    if (m_screen && m_screen != screen) {
        // The forms of the old screen leave the selection as they are.
        for (CSkvItem* f : m_selection.Items()) f->SetEditState(CSkvItem::kEditIdle);
        m_selection.Clear();
        m_drag = Drag::None;
        m_tracking = false;
        FreeAnimatedForms();
    }
    if (m_screen) ReleaseScreenForms();
    m_node = node;
    m_screen = screen;
    if (m_screen) {
        m_screen->SetView(m_id);
        OwnScreenForms();
    }
    UpdateScrollBars();
}

void CSvView::OwnScreenForms() {
    CObjectCtl& root = m_screen->Root();
    for (const CObjectCtl::ChildList* list : {&root.DynamicChildren(), &root.StaticChildren()})
        for (const auto& child : *list) child->SetOwnerWnd(m_id);
}

void CSvView::ReleaseScreenForms() {
    m_screen->Root().DetachWnd();
}

void CSvView::PlaceLocalWindows() {
    // Nested windowed Objects have their windows here too.
    for (CObjWnd* w : viewport()->findChildren<CObjWnd*>(Qt::FindDirectChildrenOnly))
        w->PlaceOverObject();
}

void CSvView::SetGrid(const GridSettings& grid) {
    m_grid = grid;
    RedrawImage();
}

CSize CSvView::ScreenSize() const {
    return m_screen ? m_screen->GetScreenSize() : CSize(0, 0);
}

ScreenMapping CSvView::Mapping() const {
    return ScreenMapping{ScreenSize().cy, horizontalScrollBar()->value(),
                         verticalScrollBar()->value()};
}

void CSvView::UpdateScrollBars() {
    const CSize size = ScreenSize();
    QSize client = viewport()->size();
    // Bars that a smaller size needed go once the screen fits without them.
    const QSize room = maximumViewportSize();
    if (size.cx <= room.width() && size.cy <= room.height()) client = room;
    horizontalScrollBar()->setRange(0, std::max(0, int(size.cx) - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(size.cy) - client.height()));
    horizontalScrollBar()->setPageStep(client.width() / 8 * 8);
    verticalScrollBar()->setPageStep(client.height() / 8 * 8);
    horizontalScrollBar()->setSingleStep(8);
    verticalScrollBar()->setSingleStep(8);
}

void CSvView::TileBackgroundPicture(CDC& dc, const QImage& picture, const CRect& visible,
                                    CSize area) {
    if (picture.isNull() || area.cx <= 0 || area.cy <= 0) return;
    // Tiles start at the screen's top left corner, and cover the screen and
    // one tile more. A small picture is repeated into a larger tile first,
    // which gives the same pattern in far fewer blits.
    QImage tile = picture;
    constexpr int kMinTile = 64;
    if (picture.width() < kMinTile || picture.height() < kMinTile) {
        const int nx = (kMinTile + picture.width() - 1) / picture.width();
        const int ny = (kMinTile + picture.height() - 1) / picture.height();
        tile = QImage(picture.width() * nx, picture.height() * ny, QImage::Format_RGB32);
        QPainter p(&tile);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                p.drawImage(i * picture.width(), j * picture.height(), picture);
    }
    const int64_t bw = tile.width(), bh = tile.height();
    const int64_t height = area.cy;
    const int64_t right = int64_t(area.cx) + picture.width();
    const int64_t low = height - int64_t(area.cy) - picture.height();
    for (int64_t x = 0; x <= right && x <= visible.right; x += bw) {
        if (x + bw < visible.left) continue;
        for (int64_t top = height; top >= low && top >= visible.bottom; top -= bh) {
            if (top - bh > visible.top) continue;
            DrawMediaBitmap(dc, tile,
                            CRect(int32_t(x), int32_t(top), int32_t(x + bw), int32_t(top - bh)),
                            true, nullptr, nullptr);
        }
    }
}

void CSvView::DrawScreen(CDC& dc, CItemPainter& painter, CNode* node, CScreen& screen,
                         const CRect& visible, const GridSettings& grid, bool background) {
    if (node) dc.SelectPalette(node->Palette());
    CObjectCtl& root = screen.Root();
    if (background && node) {
        // A background picture, when the root or the node names one, takes
        // the place of the colour; a picture that did not load leaves the
        // area unfilled.
        IBitmapMediaEntry* picture = nullptr;
        uint16_t index;
        if (!root.UsesNodeBackground()) {
            if (root.UsesOwnBackground()) picture = root.BackgroundEntry();
            index = root.GetColorIndex(false);
        } else {
            if (node->UsesSharedBackground()) picture = node->WallpaperEntry();
            index = node->BackgroundColorIndex();
        }
        if (picture) {
            TileBackgroundPicture(dc, picture->Image(), visible, screen.GetScreenSize());
        } else if (node->Palette()) {
            if (index == 0xFFFF) index = 0;
            dc.FillRect(visible, CBrush::Solid(PALETTEINDEX(index)));
        }
    }
    if (grid.show && grid.step > 0) {
        const int old = dc.SetROP2(R2_XORPEN);
        const int x0 = (std::max(0, int(visible.left)) + grid.step - 1) / grid.step * grid.step;
        const int y0 = (std::max(0, int(visible.bottom)) + grid.step - 1) / grid.step * grid.step;
        for (int x = x0; x <= visible.right; x += grid.step)
            for (int y = y0; y <= visible.top; y += grid.step)
                dc.SetPixel(x, y, RGB(255, 255, 255));
        dc.SetROP2(old);
    }
    CItemPainter::DCScope scope(painter, &dc);
    const int previousMode = painter.DrawingMode();
    painter.SetDrawingMode(kDrawingModeFullRepaint);
    // The view's own transform is the identity: the forms draw untransformed.
    root.Draw(&dc, nullptr);
    painter.SetDrawingMode(previousMode);
}

void CSvView::RedrawImage() {
    DrawImage();
    viewport()->update();
}

void CSvView::DrawImage() {
    const QSize client = viewport()->size();
    if (client.isEmpty()) return;
    if (m_animating) {
        // An animation step draws into the image: this pass waits for the
        // next round of the event loop instead of spinning.
        m_imageDirty = true;
        QTimer::singleShot(0, viewport(), [vp = viewport()] { vp->update(); });
        return;
    }
    if (m_drawing) {
        // One pass at a time: a redraw asked for while drawing waits for
        // the next one, and the image stays the one being drawn on.
        m_imageDirty = true;
        return;
    }
    if (m_image.size() != client) m_image = QImage(client, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_imageDirty = false;
    if (m_screen) {
        m_drawing = true;
        {
            PainterDC dc(&m_image);
            const ScreenMapping map = Mapping();
            map.Prepare(dc, client.width(), client.height());
            const CPoint bottomLeft = map.ClientToScreen(0, client.height());
            const CPoint topRight = map.ClientToScreen(client.width(), 0);
            const CRect visible(bottomLeft.x, topRight.y, topRight.x, bottomLeft.y);
            m_painter.SetViewWindow(m_id);
            DrawScreen(dc, m_painter, m_node, *m_screen, visible, m_grid, true);
            // The band the repaint covered is drawn again.
            if (!m_placementBand.IsRectEmpty()) InvertBand(dc, m_placementBand);
            if (m_creation) m_creation->DrawOverlay(dc, m_painter);
            // The marker of a transform dynamic being edited.
            if (IsEditingMode() && m_transHooks.dynamic)
                if (const CTransCtl* d = m_transHooks.dynamic()) DrawTransMarker(dc, *d);
        }
        DrawMarks();
        m_drawing = false;
    }
}

void CSvView::CollectAnimatedForms() {
    FreeAnimatedForms();
    if (m_screen) m_screen->Root().RegisterAnimation(m_animated, 0);
}

void CSvView::DrawAnimatedForms() {
    if (m_animated.empty() || m_drawing || m_animating || !m_screen) return;
    FlushImage();
    if (m_image.isNull()) return;
    m_animating = true;
    std::vector<QRect> damage;
    {
        PainterDC dc(&m_image);
        dc.SetDamageLog(&damage);
        Mapping().Prepare(dc, m_image.width(), m_image.height());
        if (m_node) dc.SelectPalette(m_node->Palette());
        CItemPainter::DCScope scope(m_painter, &dc);
        // An animation step is a partial redraw: the forms draw over what
        // the image holds.
        const int previousMode = m_painter.DrawingMode();
        m_painter.SetDrawingMode(kDrawingModeAnimation);
        m_painter.SetViewWindow(m_id);
        for (const ItemValueRef& entry : m_animated)
            if (entry.form) entry.form->AnimateTick(&dc, m_id);
        m_painter.SetDrawingMode(previousMode);
    }
    m_animating = false;
    UpdateDamage(damage);
}

void CSvView::DrawChangedForms() {
    if (!m_screen || m_drawing || m_animating) return;
    FlushImage();
    if (m_image.isNull()) return;
    m_drawing = true;
    std::vector<QRect> damage;
    {
        PainterDC dc(&m_image);
        dc.SetDamageLog(&damage);
        Mapping().Prepare(dc, m_image.width(), m_image.height());
        if (m_node) dc.SelectPalette(m_node->Palette());
        CItemPainter::DCScope scope(m_painter, &dc);
        const int previousMode = m_painter.DrawingMode();
        m_painter.SetDrawingMode(kDrawingModeChanged);
        m_painter.SetViewWindow(m_id);
        m_screen->Root().Draw(&dc, nullptr);
        m_painter.SetDrawingMode(previousMode);
    }
    m_drawing = false;
    UpdateDamage(damage);
}

QRegion CSvView::RegionOf(const std::vector<QRect>& rects) {
    // Uniting one rectangle at a time costs the size of the region so far
    // each time; uniting halves keeps the whole near n log n.
    std::vector<QRegion> level;
    level.reserve(rects.size());
    for (const QRect& r : rects)
        if (!r.isEmpty()) level.emplace_back(r);
    while (level.size() > 1) {
        std::vector<QRegion> next;
        next.reserve(level.size() / 2 + 1);
        for (size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(level[i].united(level[i + 1]));
        if (level.size() % 2) next.push_back(std::move(level.back()));
        level = std::move(next);
    }
    return level.empty() ? QRegion() : level.front();
}

std::vector<QRect> CSvView::MergeDamage(std::vector<QRect> rects) {
    // Rectangles that share two edges and touch (or lie a pixel or two
    // apart) become one: the rows and columns of a screen's forms then give
    // a few long rectangles, where thousands would make every window over
    // the view intersect each of them. A pixel in a gap is copied unchanged.
    // Edges go out to a grid of a few pixels first, so that rectangles
    // drawn a pixel apart (a form's fill and its text, the two parts of a
    // bar) share them.
    constexpr int kGap = 2;
    constexpr int kSnap = 4;
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    const auto down = [](int v) { return v >= 0 ? v / kSnap * kSnap : -((-v + kSnap - 1) / kSnap) * kSnap; };
    for (QRect& r : rects)
        r = QRect(QPoint(down(r.left()), down(r.top())),
                  QPoint(down(r.right()) + kSnap - 1, down(r.bottom()) + kSnap - 1));
    const auto pass = [&rects](bool across) {
        const auto key = [across](const QRect& r) {
            return across ? std::tuple(r.top(), r.bottom(), r.left(), r.right())
                          : std::tuple(r.left(), r.right(), r.top(), r.bottom());
        };
        std::sort(rects.begin(), rects.end(),
                  [&key](const QRect& a, const QRect& b) { return key(a) < key(b); });
        std::vector<QRect> out;
        out.reserve(rects.size());
        for (const QRect& r : rects) {
            if (!out.empty()) {
                QRect& last = out.back();
                const bool sameBand = across ? last.top() == r.top() && last.bottom() == r.bottom()
                                             : last.left() == r.left() && last.right() == r.right();
                const bool touches = across ? r.left() <= last.right() + 1 + kGap
                                            : r.top() <= last.bottom() + 1 + kGap;
                if (sameBand && touches) {
                    last = last.united(r);
                    continue;
                }
            }
            out.push_back(r);
        }
        const bool merged = out.size() < rects.size();
        rects = std::move(out);
        return merged;
    };
    // Across, down and across again: rows of forms, then their columns.
    pass(true);
    if (pass(false)) pass(true);
    // What lies inside another goes; the largest are few and come first.
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    std::vector<QRect> kept;
    for (const QRect& r : rects)
        if (std::none_of(kept.begin(), kept.end(), [&r](const QRect& k) { return k.contains(r); }))
            kept.push_back(r);
    return kept;
}

void CSvView::UpdateDamage(const std::vector<QRect>& damage) {
    if (damage.empty()) return;
    viewport()->update(RegionOf(MergeDamage(damage)));
}

void CSvView::DrawOnImage(const std::function<void(CDC&, CItemPainter&)>& draw) {
    const QSize client = viewport()->size();
    if (!m_screen || m_image.isNull() || m_image.size() != client || m_drawing) return;
    m_drawing = true;
    {
        PainterDC dc(&m_image);
        Mapping().Prepare(dc, client.width(), client.height());
        if (m_node) dc.SelectPalette(m_node->Palette());
        m_painter.SetViewWindow(m_id);
        draw(dc, m_painter);
    }
    m_drawing = false;
    viewport()->update();
}

void CSvView::SetFormCreation(std::unique_ptr<CFormCreation> creation) {
    m_creation = std::move(creation);
}

void CSvView::SelectForm(CSkvItem* form) {
    if (!m_screen) return;
    emit SelectionAboutToChange();
    ClearSelection(false);
    if (form) {
        form->SetEditState(CSkvItem::kEditSelected);
        AddToSelection(form);
        form->InvalidateRect(nullptr);
    }
    OnSelectionChanged(true, true);
}

void CSvView::FlushImage() {
    if (m_imageDirty || m_image.size() != viewport()->size()) DrawImage();
}

void CSvView::InvalidateScreenRect(const CRect& rect) {
    // The image is drawn whole, once, before it is next shown; only the
    // changed part is copied again.
    m_imageDirty = true;
    viewport()->update(Mapping().ScreenToClient(rect).adjusted(-7, -7, 7, 7));
}

void CSvView::paintEvent(QPaintEvent* event) {
    // Drawn once before the copy below, however many changes asked for it.
    m_drawAtPaint = false;
    if (m_imageDirty && !m_drawing) DrawImage();
    QPainter p(viewport());
    // Only the pixels asked for, rectangle by rectangle: the bounds of many
    // small ones far apart would copy the whole image. Tall rectangles go in
    // bands, which Qt copies on this thread: a tall copy wakes its thread
    // pool, which costs the UI thread more than the copy.
    constexpr int kBand = 64;
    for (const QRect& r : event->region())
        for (int top = r.top(); top <= r.bottom(); top += kBand) {
            const QRect band(r.left(), top, r.width(), std::min(kBand, r.bottom() + 1 - top));
            p.drawImage(band.topLeft(), m_image, band);
        }
}

void CSvView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    LimitFrameWindowSize();
    UpdateScrollBars();
    ApplyPendingScroll();
    if (m_drawAtPaint) {
        m_imageDirty = true;
        viewport()->update();
    } else {
        RedrawImage();
    }
}

void CSvView::scrollContentsBy(int, int) {
    // The first scroll makes the view the window of its forms once more.
    if (!m_firstScroll && m_screen) {
        m_firstScroll = true;
        OwnScreenForms();
    }
    // The tracker follows the forms: it is kept in client coordinates.
    if (!m_selection.Empty()) {
        const ScreenMapping map = Mapping();
        m_tracker.m_rect = ScreenToClientRect(m_bounds, map.screenHeight, map.scrollX, map.scrollY);
    }
    RedrawImage();
    PlaceLocalWindows();
}

void CSvView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    emit Activated(this);
}

namespace {

QSize PreviewSize(const QWidget* parent) {
    QSize size(900, 700);
    if (parent && parent->window()->isVisible())
        size = size.expandedTo(parent->window()->size() * 0.85);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) size = size.boundedTo(screen->availableSize());
    return size;
}

// The print and preview dialogs, run through the prompts.
class CPrintDialogRun : public IModalDialog {
public:
    CPrintDialogRun(bool preview, PrinterSetup setup, std::function<void(QPrinter&)> print)
        : m_preview(preview), m_setup(std::move(setup)), m_print(std::move(print)) {}
    QString DialogName() const override {
        return m_preview ? QStringLiteral("QPrintPreviewDialog") : QStringLiteral("QPrintDialog");
    }
    bool ExecWidget(QWidget* parent) override {
        QPrinter printer(QPrinter::HighResolution);
        ApplyPrinterSetup(printer, m_setup);
        if (m_preview) {
            QPrintPreviewDialog dialog(&printer, parent);
            QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                             [this](QPrinter* p) { m_print(*p); });
            // Room to see the page: most of the window it opens over, the
            // whole page fitted in.
            dialog.resize(PreviewSize(parent));
            if (auto* preview = dialog.findChild<QPrintPreviewWidget*>())
                preview->fitInView();
            return dialog.exec() == QDialog::Accepted;
        }
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        m_print(printer);
        return true;
    }

private:
    bool m_preview;
    PrinterSetup m_setup;
    std::function<void(QPrinter&)> m_print;
};

}  // namespace

PrintLayout CSvView::PrintScreen(QPaintDevice& device, CItemPainter& painter, CNode* node,
                                 CScreen& screen, const PrintMargins& margins, bool background) {
    // A root without a size prints at the screen's size; nothing is stored.
    const PrintLayout layout = ComputePrintLayout(QSize(device.width(), device.height()),
                                                  QSizeF(device.widthMM(), device.heightMM()),
                                                  margins, screen.GetScreenSize());
    QPainter p(&device);
    if (!p.isActive()) return layout;
    PainterDC dc(&p);
    dc.SetPrinting(true);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(layout.screen.cx, layout.screen.cy);
    dc.SetViewportOrg(layout.left, layout.outHeight + layout.top);
    dc.SetViewportExt(layout.outWidth, -layout.outHeight);
    dc.SetBkMode(TRANSPARENT);
    const CRect all(0, layout.screen.cy, layout.screen.cx, 0);
    DrawScreen(dc, painter, node, screen, all, GridSettings{}, background);
    return layout;
}

bool CSvView::OnCommand(CommandId id) {
    if (id != kCmdPrint && id != kCmdPrintPreview) return OnEditCommand(id);
    if (!m_screen || !m_prompts) return true;
    CPrintDialogRun run(id == kCmdPrintPreview, m_printerSetup, [this](QPrinter& printer) {
        if (m_screen)
            PrintScreen(printer, m_painter, m_node, *m_screen, m_margins, m_printBackground);
    });
    m_prompts->RunModal(run);
    return true;
}

bool CSvView::OnUpdate(CommandId id, CCmdUI& state) {
    if (id != kCmdPrint && id != kCmdPrintPreview) return OnEditUpdate(id, state);
    state.Enable(m_screen != nullptr);
    return true;
}

bool CSvView::HasCommand(CommandId id) const {
    return id == kCmdPrint || id == kCmdPrintPreview || HasEditCommand(id);
}
