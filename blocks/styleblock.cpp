/*
 * Holds the common behaviour of the style bar's property blocks and the pictures and sizes of
 * their buttons. CreateControls puts a block under a parent and lets the subclass build its
 * controls, DestroyControls takes them away, and in between choices pass to the bar and mark the
 * block modified. A picture goes from StyleBitmap through ButtonPicture to SetButtonImage, which
 * also stores it on the button so that it can be read back or painted over. Controls are looked up
 * by object name, the control id in decimal.
 */
#include "blocks/styleblock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "blocks/toolstylebar.h"
#include "platform/ui/icons.h"
#include "platform/ui/retirewidget.h"
#include "platform/ui/stringtable.h"

namespace {

// Dynamic properties on the button itself: the picture it shows, and the text that picture
// replaced, which FreeButtonBitmap puts back.
const char* const kBitmapProperty = "styleBitmap";
const char* const kBitmapTextProperty = "styleBitmapText";

// A new QImage has undefined pixels, so the fill is needed before anything is drawn.
QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage PenStylePicture(uint32_t id) {
    QImage image = Canvas(16, 15);
    QPainter p(&image);
    static constexpr Qt::PenStyle kStyles[4] = {Qt::SolidLine, Qt::DotLine, Qt::DashLine,
                                                Qt::DashDotLine};
    // The id indexes the table directly, so it must lie in 501 to 504; StyleBitmap checks that.
    p.setPen(QPen(Qt::black, 1, kStyles[id - 501]));
    p.drawLine(1, 7, 14, 7);
    return image;
}

// The bar is centred on row 7: width 3 starts at 7 - 1 = 6 and covers rows 6 to 8, width 12 covers
// rows 1 to 12.
QImage WidthPicture(int width) {
    QImage image = Canvas(16, 15);
    QPainter p(&image);
    p.fillRect(QRect(1, 7 - width / 2, 14, std::max(1, width)), Qt::black);
    return image;
}

QImage LineEndPicture(uint32_t id) {
    QImage image = Canvas(16, 15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    static constexpr Qt::PenCapStyle kCaps[3] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap};
    // Round and square caps reach half the pen width, 3.5 pixels, past each end of the line, while
    // the flat cap stops at 5 and 11. That difference in length and shape is what the picture
    // shows.
    p.setPen(QPen(Qt::black, 7, Qt::SolidLine, kCaps[id - 3131]));
    p.drawLine(5, 7, 11, 7);
    return image;
}

// The fill styles as 8 x 8 patterns: none, solid, the six hatches and the
// checker board of the pattern fill.
QImage FillPicture(int style) {
    QImage image = Canvas(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool ink = false;
            switch (style) {
                case 0:
                    ink = false;
                    break;
                case 1:
                    ink = true;
                    break;
                case 2:  // horizontal
                    ink = y == 3;
                    break;
                case 3:  // vertical
                    ink = x == 3;
                    break;
                case 4:  // down diagonal
                    // The diagonals run on when the picture is tiled: (7, 7) is followed by (0, 0)
                    // of the next tile. The up diagonal below sets (2, 5), since 7 - 5 = 2.
                    ink = x == y;
                    break;
                case 5:  // up diagonal
                    ink = x == 7 - y;
                    break;
                case 6:  // cross
                    ink = x == 3 || y == 3;
                    break;
                case 7:  // diagonal cross
                    ink = x == y || x == 7 - y;
                    break;
                default:  // pattern
                    ink = (x + y) % 2 == 0;
                    break;
            }
            if (ink) image.setPixel(x, y, qRgb(0, 0, 0));
        }
    return image;
}

QImage JustifyPicture(uint32_t id) {
    QImage image = Canvas(16, 15);
    QPainter p(&image);
    for (int row = 0; row < 4; ++row) {
        const int w = row % 2 ? 8 : 12;
        // Rows are 12 and 8 pixels wide in turn. For 520 both start at 2; for 522 both end at 14,
        // starting at 2 and 6; otherwise they are centred, starting at 2 and 4.
        const int x = id == 520 ? 2 : id == 522 ? 14 - w : (16 - w) / 2;
        p.fillRect(QRect(x, 2 + row * 3, w, 2), Qt::black);
    }
    return image;
}

// The arrows of the Up (32743) and Down (32742) buttons of the lists.
QImage ArrowPicture(uint32_t id) {
    QImage image(12, 10, QImage::Format_ARGB32_Premultiplied);
    // Transparent and not white as the other pictures are, so the button's own colour shows around
    // the arrow.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const bool up = id == 32743;
    const QPointF tip(6, up ? 1 : 9), left(1, up ? 8 : 2), right(11, up ? 8 : 2);
    const QPointF points[3] = {tip, left, right};
    p.drawPolygon(points, 3);
    return image;
}

QImage MarkerPicture(uint32_t id) {
    QImage image = Canvas(16, 15);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawLine(1, 7, 14, 7);
    const QRect box(5, 4, 6, 6);
    switch (id) {
        case 2060:
            p.fillRect(box, Qt::black);
            break;
        case 2061:
            p.setBrush(Qt::black);
            p.drawEllipse(box);
            break;
        case 2062:
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            break;
        case 2063: {
            const QPoint tri[3] = {{8, 3}, {11, 10}, {5, 10}};
            p.setBrush(Qt::black);
            p.drawPolygon(tri, 3);
            break;
        }
        // Id 2059 ends here and shows the plain line without a marker.
        default:
            break;
    }
    return image;
}

}  // namespace

// ----- CStyleBlock -----

CStyleBlock::CStyleBlock(uint16_t templateId, CToolStyleBar* bar)
    : QWidget(nullptr), m_templateId(templateId), m_bar(bar) {
    // An explicit hide keeps Qt from showing the block together with a parent before
    // CreateControls calls show.
    hide();
}

CStyleBlock::~CStyleBlock() = default;

bool CStyleBlock::CreateControls(uint16_t templateId, QWidget* parent) {
    // Controls of an earlier template go first, through ResetContents, so two sets never stand
    // side by side.
    if (m_hasControls) DestroyControls();
    m_templateId = templateId;
    if (parentWidget() != parent) setParent(parent);
    if (!BuildControls(templateId)) {
        // Clears away whatever a failed build left behind. The block then counts as having no
        // controls, though it keeps the new parent and template id.
        RetireControls();
        return false;
    }
    m_hasControls = true;
    // Cleared after the build, so that filling in the controls doesn't count as a change by the
    // user.
    m_modified = false;
    adjustSize();
    show();
    return true;
}

void CStyleBlock::DestroyControls() {
    if (!m_hasControls) return;
    // Called while the controls still exist and HasControls is still true, so an override can use
    // them.
    ResetContents();
    m_hasControls = false;
    // Quiet before hidden: the focus leaving a field of the block reports
    // nothing to a block that is going.
    RetireControls();
    hide();
}

void CStyleBlock::RetireControls() {
    // A control of the block may be the one whose key, click or choice
    // brought the block down: it goes once that event is delivered.
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        RetireWidget(control);
    // A widget takes a new layout only when it has none, so the old one must go before the next
    // BuildControls.
    delete layout();
}

void CStyleBlock::OnPopupChoice(uint16_t controlId, uint16_t command) {
    // The command serves twice: as the id of the picture to show and as the choice reported to the
    // bar.
    SetButtonBitmap(this, controlId, command);
    if (m_bar) m_bar->OnStyleCommand(controlId, command);
    m_modified = true;
}

// With no bar or an unknown id it returns before the modified flag is touched.
bool CStyleBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    if (!m_bar) return false;
    if (controlId == 409)
        m_bar->Choices().SetPenColor(colour);
    else if (controlId == 1024)
        m_bar->Choices().SetFillColor(colour);
    else
        return false;
    m_modified = true;
    return true;
}

QAbstractButton* CStyleBlock::Button(int controlId) const {
    // The search is recursive, so buttons inside group boxes are found too.
    return findChild<QAbstractButton*>(QString::number(controlId));
}

void CStyleBlock::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape neither close nor hide a block.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // An accepted key goes no further; otherwise it would travel on to the parent widgets.
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

// ----- pictures -----

QImage StyleBitmap(uint32_t id) {
    // Ranges of ids are turned into drawing arguments: 505 to 507 give widths 1 to 3, 3042 to 3050
    // widths 4 to 12, 510 to 517 fill styles 0 to 7. These tests come before HasBitmap, so a drawn
    // picture takes precedence over a compiled-in one of the same id.
    if (id >= 501 && id <= 504) return PenStylePicture(id);
    if (id >= 505 && id <= 507) return WidthPicture(int(id - 504));
    if (id >= 3042 && id <= 3050) return WidthPicture(int(id - 3038));
    if (id >= 3131 && id <= 3133) return LineEndPicture(id);
    if (id >= 510 && id <= 517) return FillPicture(int(id - 510));
    if (id == 1036) return FillPicture(8);
    if (id >= 520 && id <= 522) return JustifyPicture(id);
    if (id >= 2059 && id <= 2063) return MarkerPicture(id);
    if (id == 32742 || id == 32743) return ArrowPicture(id);
    if (id == 508) return Canvas(90, 15);
    if (id == 509) return Canvas(16, 15);
    if (HasBitmap(id)) return RenderBitmap(id, 24);
    return {};
}

QImage ButtonPicture(const QImage& bitmap) {
    // The size alone decides, so any 8 x 8 picture is tiled; a null image has size 0 x 0 and
    // passes through.
    if (bitmap.size() != QSize(8, 8)) return bitmap;
    QImage tiled(16, 15, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&tiled);
    p.fillRect(tiled.rect(), QBrush(bitmap));
    return tiled;
}

QImage ButtonBitmap(const QAbstractButton* button) {
    return button ? button->property(kBitmapProperty).value<QImage>() : QImage();
}

void SetButtonImage(QAbstractButton* button, const QImage& image) {
    if (!button) return;
    // The image is stored as given, since DrawFontSample reads it back to paint on it. A null
    // image is stored as well and makes ButtonBitmap report none.
    button->setProperty(kBitmapProperty, image);
    if (image.isNull()) {
        button->setIcon(QIcon());
        return;
    }
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.size());
}

void FitListButtons(QWidget* block, std::initializer_list<int> ids, int upId, int downId) {
    if (!block) return;
    // The arrows come first because the widths below depend on them: a button that got a picture
    // has lost its text and is measured by its icon, 12 + 14 = 26.
    SetButtonBitmap(block, upId, 32743);
    SetButtonBitmap(block, downId, 32742);
    for (const int id : ids) {
        auto* button = block->findChild<QPushButton*>(QString::number(id));
        if (!button) continue;
        const int shown =
            button->text().isEmpty()
                ? button->iconSize().width()
                : button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&'));
        // A text 20 pixels wide, counted without its & mark, gives 34; anything narrower than 12
        // stays at 26.
        button->setFixedWidth(std::max(26, shown + 14));
    }
}

void SetButtonBitmap(QWidget* dialog, int controlId, uint32_t bitmapId) {
    auto* button =
        dialog ? dialog->findChild<QAbstractButton*>(QString::number(controlId)) : nullptr;
    if (!button) return;
    SetButtonImage(button, ButtonPicture(StyleBitmap(bitmapId)));
    // A bitmap button shows its picture alone; its text becomes its tooltip.
    if (!ButtonBitmap(button).isNull() && !button->text().isEmpty()) {
        // The text is remembered before it is cleared. On a later call with another picture the
        // text is already empty, so the remembered one isn't overwritten.
        button->setProperty(kBitmapTextProperty, button->text());
        if (button->toolTip().isEmpty()) button->setToolTip(button->text());
        button->setText(QString());
    }
}

void FreeButtonBitmap(QWidget* dialog, int controlId) {
    auto* button =
        dialog ? dialog->findChild<QAbstractButton*>(QString::number(controlId)) : nullptr;
    // A button without a picture still has its own text, so nothing needs restoring.
    if (!button || ButtonBitmap(button).isNull()) return;
    SetButtonImage(button, QImage());
    const QVariant text = button->property(kBitmapTextProperty);
    if (text.isValid()) {
        button->setText(text.toString());
        // Setting an invalid QVariant removes the property, so the text is restored only once.
        button->setProperty(kBitmapTextProperty, QVariant());
    }
}

int WidestTextWidth(QWidget* control, QStringView english) {
    if (!control) return 0;
    const QFontMetrics fm = control->fontMetrics();
    int widest = 0;
    for (const QString& text : CStringTable::UiInEveryLanguage(english)) {
        int need = 0;
        // Check and radio boxes are measured with each text really set, because the size hint
        // includes the indicator; the shown text is put back every time. The other kinds are
        // measured by font, plus a margin for frame and icon.
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            const QString shown = box->text();
            box->setText(text);
            need = box->sizeHint().width();
            box->setText(shown);
        } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            const QString shown = radio->text();
            radio->setText(text);
            need = radio->sizeHint().width();
            radio->setText(shown);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            need = fm.horizontalAdvance(QString(text).remove(u'&')) + icon + 12;
        } else if (qobject_cast<QGroupBox*>(control)) {
            need = fm.horizontalAdvance(QString(text).remove(u'&')) + 16;
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            const QMargins m = label->contentsMargins();
            need = fm.horizontalAdvance(text) + m.left() + m.right() + 2 * label->margin() + 2;
        } else {
            need = fm.horizontalAdvance(text);
        }
        widest = std::max(widest, need);
    }
    return widest;
}

QSize FitEveryLanguage(QWidget* control, QStringView english, int x, int y, int minWidth) {
    if (!control) return {};
    // minWidth is a lower bound: 80 with a widest text of 95 gives 95, with one of 60 it gives 80.
    const QSize size(std::max(minWidth, WidestTextWidth(control, english)),
                     control->sizeHint().height());
    control->setGeometry(QRect(QPoint(x, y), size));
    return size;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long n = (long long)a * b;
    // Half the divisor is added to the absolute product and the sign applied afterwards, so
    // negative values round like positive ones: 5 / 2 gives 3 and -5 / 2 gives -3. The product is
    // 64 bits wide, so it can't overflow.
    const long long half = std::llabs(c) / 2;
    const bool negative = (n < 0) != (c < 0);
    const long long q = (std::llabs(n) + half) / std::llabs(c);
    return int(negative ? -q : q);
}

LOGFONT DefaultGuiFont() {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    LOGFONT f;
    // pointSizeF is -1 for a font set in pixels; 8 points stand in then.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 8.0;
    // A negative height means character height in a LOGFONT: 9 points become 9 * 96 / 72 = 12,
    // stored as -12.
    f.lfHeight = -int(std::lround(points * 96.0 / 72.0));
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    f.SetFaceName(font.family());
    return f;
}

FontSample FontSampleTexts(const LOGFONT& font, int dpi, const QString& noFaceText) {
    FontSample s;
    s.face = font.FaceName().isEmpty() ? noFaceText : font.FaceName();
    // Turns the height back into points: -12 at 96 dpi gives MulDiv(72, -12, 96) = -9, shown as "
    // 9". The leading space separates it from the face name in the tooltip.
    s.size = QStringLiteral(" %1").arg(-MulDiv(72, font.lfHeight, dpi));
    return s;
}

void DrawFontSample(QAbstractButton* button, LOGFONT* font) {
    if (!button) return;
    LOGFONT local;
    LOGFONT* record = font ? font : &local;
    // A caller's record is overwritten as a whole, weight and italics included; with a null font
    // only the local record is filled.
    if (!font || font->lfHeight == 0 || font->FaceName().isEmpty()) *record = DefaultGuiFont();
    // The picture already on the button sets the size of the new sample; the blank canvas serves
    // the first time.
    QImage image = ButtonBitmap(button);
    if (image.isNull()) image = StyleBitmap(508);
    image.fill(QApplication::palette().color(QPalette::Button));
    const int dpi = 96;
    const FontSample sample = FontSampleTexts(*record, dpi, CToolStyleBar::String(1112));
    {
        // The inner scope ends the painter before the image is handed to the button.
        QPainter p(&image);
        QFont qfont(record->FaceName());
        // The text is limited by the picture's height: 15 rows give 14 pixels, 10 rows give 10.
        qfont.setPixelSize(14 * image.height() / 15 > 0 ? std::min(14, image.height()) : 14);
        if (record->lfWeight >= FW_BOLD) qfont.setBold(true);
        qfont.setItalic(record->lfItalic != 0);
        p.setFont(qfont);
        p.setPen(QApplication::palette().color(QPalette::ButtonText));
        p.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, sample.face);
        QFont sizeFont = QApplication::font();
        sizeFont.setPixelSize(std::min(12, image.height()));
        p.setFont(sizeFont);
        const QRect sizeRect =
            p.boundingRect(image.rect(), Qt::AlignRight | Qt::AlignVCenter, sample.size);
        // Clears the place of the size first, so a long face name doesn't show through beneath it.
        p.fillRect(sizeRect, QApplication::palette().color(QPalette::Button));
        p.drawText(image.rect(), Qt::AlignRight | Qt::AlignVCenter, sample.size);
    }
    button->setToolTip(sample.face + sample.size);
    SetButtonImage(button, image);
}

bool ListEditKey(QEvent* event, const std::function<void()>& add,
                 const std::function<void()>& remove) {
    // The cast to QKeyEvent below is valid only after this test. Both callbacks must be set, as
    // calling an empty std::function throws.
    if (event->type() != QEvent::KeyPress) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Insert:
            add();
            return true;
        case Qt::Key_Delete:
            remove();
            return true;
        default:
            return false;
    }
}
