#include "project/libraries/libpreview.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "items/itemcontext.h"
#include "items/itempainter.h"
#include "items/objectctl.h"
#include "platform/gdi/painterdc.h"
#include "project/node.h"
#include "project/screen.h"

void LibViewGrid::Layout(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (cells <= 0) {
        columns = rows = 0;
    } else {
        columns = std::clamp(width / kPitch, 1, cells);
        rows = cells / columns + (cells % columns ? 1 : 0);
    }
    firstRow = 0;
}

int LibViewGrid::HitTest(int x, int y) const {
    if (cells <= 0 || columns <= 0 || x < 0 || y < 0) return -1;
    const int column = x / kPitch;
    if (column >= columns) return -1;
    const int index = column + ((y + kPitch * firstRow) / kPitch) * columns;
    return index < cells ? index : -1;
}

QImage LibraryObjectPicture(const CObjectCtl& root, const CNode* library) {
    QImage image(LibViewGrid::kCell, LibViewGrid::kCell, QImage::Format_RGB32);
    image.fill(QColor(0, 155, 155));
    RECT r;
    root.GetRect(r);
    const int w = r.right - r.left, h = std::abs(r.bottom - r.top);
    if (w <= 0 || h <= 0) return image;
    PainterDC dc(&image);
    if (library) dc.SelectPalette(library->Palette());
    // The larger side fills the cell, y up, the figure centred.
    const int side = std::max(w, h);
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(side, side);
    dc.SetViewportExt(LibViewGrid::kCell, -LibViewGrid::kCell);
    dc.SetWindowOrg(std::min(r.left, r.right) - (side - w) / 2,
                    std::max(r.top, r.bottom) + (side - h) / 2);
    dc.SetViewportOrg(0, 0);
    dc.SetBkMode(TRANSPARENT);
    CItemPainter* painter = root.Context().Painter();
    if (!painter) return image;
    CItemPainter::DCScope scope(*painter, &dc);
    const int previousMode = painter->DrawingMode();
    painter->SetDrawingMode(kDrawingModeFullRepaint);
    const_cast<CObjectCtl&>(root).Draw(&dc, nullptr);
    painter->SetDrawingMode(previousMode);
    return image;
}

void CLibPreviewDlg::SetObjects(std::vector<const CObjectCtl*> list, const CNode* node, int first) {
    roots = std::move(list);
    library = node;
    selected = first >= 0 && first < int(roots.size()) ? first : -1;
}

bool CLibPreviewDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(library ? library->Name() : QString());
    auto* column = new QVBoxLayout(&dialog);
    auto* grid = new QListWidget(&dialog);
    grid->setObjectName(QString::number(kGrid));
    grid->setViewMode(QListView::IconMode);
    grid->setIconSize(QSize(LibViewGrid::kCell, LibViewGrid::kCell));
    grid->setGridSize(QSize(LibViewGrid::kPitch, LibViewGrid::kPitch));
    grid->setSpacing(0);
    grid->setMovement(QListView::Static);
    grid->setResizeMode(QListView::Adjust);
    grid->setPalette(QPalette(QColor(0, 155, 155)));
    for (const CObjectCtl* root : roots) {
        auto* cell = new QListWidgetItem(grid);
        cell->setIcon(QIcon(QPixmap::fromImage(LibraryObjectPicture(*root, library))));
        // The object under the mouse is named by its tooltip.
        const CScreen* screen = dynamic_cast<const CScreen*>(root->OwningScreen());
        cell->setToolTip(screen ? screen->Name() : root->PatternName());
    }
    if (selected >= 0) grid->setCurrentRow(selected);
    column->addWidget(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click on a picture chooses it; on empty space it cancels.
    QObject::connect(grid, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    column->addWidget(buttons);
    dialog.resize(5 * LibViewGrid::kPitch + 40, 3 * LibViewGrid::kPitch + 80);
    if (dialog.exec() != QDialog::Accepted) return false;
    selected = grid->currentRow();
    return true;
}
