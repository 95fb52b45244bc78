#include "project/colorbutton.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/gdi/cdc.h"

namespace {

QColor PaletteColor(const CPalette* palette, uint16_t index) {
    if (!palette || index >= palette->colors.size()) return QColor(Qt::black);
    const COLORREF c = palette->colors[index];
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QIcon Swatch(const QColor& colour, const QSize& size, bool framed) {
    QPixmap pixmap(size);
    pixmap.fill(colour);
    if (framed) {
        QPainter p(&pixmap);
        p.setPen(Qt::black);
        p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    }
    return QIcon(pixmap);
}

}  // namespace

bool CPaletteChooserDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CPaletteChooserDlg"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    const int count = m_palette ? int(m_palette->colors.size()) : 0;
    for (int i = 0; i < count; ++i) {
        auto* cell = new QToolButton(&dialog);
        cell->setObjectName(QStringLiteral("Color%1").arg(i));
        cell->setCheckable(true);
        cell->setAutoExclusive(true);
        cell->setChecked(i == m_index);
        cell->setIconSize(QSize(12, 12));
        cell->setIcon(Swatch(PaletteColor(m_palette.get(), uint16_t(i)), QSize(12, 12), false));
        QObject::connect(cell, &QToolButton::clicked, &dialog,
                         [this, i] { m_index = uint16_t(i); });
        grid->addWidget(cell, i / kColumns, i % kColumns);
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const uint16_t before = m_index;
    if (dialog.exec() == QDialog::Accepted) return true;
    m_index = before;
    return false;
}

CColorButton::CColorButton(IPrompts* prompts, QWidget* parent)
    : QPushButton(parent), m_prompts(prompts) {
    setIconSize(QSize(32, 14));
    connect(this, &QPushButton::clicked, this, [this] { ChooseColor(); });
    PaintSwatch();
}

void CColorButton::SetIndex(uint16_t index) {
    m_index = index;
    PaintSwatch();
}

void CColorButton::SetPalette(std::shared_ptr<const CPalette> palette) {
    m_palette = std::move(palette);
    PaintSwatch();
}

QColor CColorButton::SwatchColor() const {
    return PaletteColor(m_palette.get(), m_index);
}

bool CColorButton::ChooseColor() {
    if (!m_prompts) return false;
    CPaletteChooserDlg chooser(m_palette, m_index);
    if (!m_prompts->RunModal(chooser)) return false;
    SetIndex(chooser.Index());
    emit ColorChosen(m_index);
    return true;
}

void CColorButton::PaintSwatch() {
    setIcon(Swatch(SwatchColor(), iconSize(), true));
}
