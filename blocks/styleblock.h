#pragma once
// The base of every property block of the style bar. A block object lives
// as long as the bar and keeps its values; its controls exist only while
// the bar shows it (CreateControls .. DestroyControls). It keeps the
// modified flag, takes the choices of popup pickers and colour buttons,
// and leaves Enter and Escape without effect. The helpers put pictures on
// the push buttons of blocks and dialogs.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/core/logfont.h"

class CToolStyleBar;
class QAbstractButton;
struct CPalette;

using PaletteRef = std::shared_ptr<const CPalette>;

class CStyleBlock : public QWidget {
    Q_OBJECT
public:
    CStyleBlock(uint16_t templateId, CToolStyleBar* bar);
    ~CStyleBlock() override;

    uint16_t TemplateId() const { return m_templateId; }
    CToolStyleBar* Bar() const { return m_bar; }
    void SetBar(CToolStyleBar* bar) { m_bar = bar; }
    const PaletteRef& Palette() const { return m_palette; }
    void SetPalette(PaletteRef palette) { m_palette = std::move(palette); }

    // Builds the controls of a template as children of this block, which
    // becomes a shown child of parent; false when the block has no such
    // template. The modified flag is cleared.
    bool CreateControls(uint16_t templateId, QWidget* parent);
    // ResetContents, then the controls go; the block is hidden.
    void DestroyControls();
    bool HasControls() const { return m_hasControls; }

    // ----- the block operations -----
    virtual void RefreshControls() {}
    virtual bool Validate() { return true; }
    virtual void ResetContents() {}
    virtual bool IsModified() const { return m_modified; }
    virtual void ClearModified() { m_modified = false; }
    virtual void SetModified() { m_modified = true; }
    virtual bool GetDefaultSize(int size[2]) {
        (void)size;
        return false;
    }

    // A popup picker's choice for the button controlId: the button shows
    // the cell, the bar takes the choice, the block is modified.
    virtual void OnPopupChoice(uint16_t controlId, uint16_t command);
    // A colour button's new colour: 409 is the bar's pen colour, 1024 its
    // fill colour; other ids change nothing here. False when ignored.
    virtual bool OnColorChanged(uint16_t controlId, uint16_t colour);

    // The button of a control id among the block's controls; null for none.
    QAbstractButton* Button(int controlId) const;

protected:
    // Makes the controls of the template; false for an unknown template.
    virtual bool BuildControls(uint16_t templateId) = 0;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RetireControls();

    uint16_t m_templateId;
    CToolStyleBar* m_bar;
    PaletteRef m_palette;
    bool m_modified = false;
    bool m_hasControls = false;
};

// The keys of a block's list editor: Insert adds an entry, Delete removes
// the selected one; true when the event was one of them.
bool ListEditKey(QEvent* event, const std::function<void()>& add,
                 const std::function<void()>& remove);

// ----- pictures of buttons -----

// The picture of a bitmap resource: the style choices (pen styles, widths,
// line ends, fill styles, justifications, markers) and the blank canvases
// 508 (90 x 15) and 509 (16 x 15) are drawn here, other ids come from the
// compiled-in bitmaps. A null image for an unknown id.
QImage StyleBitmap(uint32_t bitmapId);
// An 8 x 8 picture (a fill pattern) tiled over a 16 x 15 one; others as
// they are.
QImage ButtonPicture(const QImage& bitmap);

// Puts the picture of a bitmap id on the push button controlId of dialog;
// the button's previous picture is dropped. Nothing for a missing button;
// an unknown picture leaves the button without one.
void SetButtonBitmap(QWidget* dialog, int controlId, uint32_t bitmapId);
void FreeButtonBitmap(QWidget* dialog, int controlId);
// The picture a button holds (null when none), and a new one for it.
QImage ButtonBitmap(const QAbstractButton* button);
void SetButtonImage(QAbstractButton* button, const QImage& image);
// The row of buttons under a block's list ("+", "...", "X", Up and Down):
// the arrows upId and downId show their pictures (their names become
// tooltips) and every button is as narrow as what it shows, so that the
// row keeps one width in every language. Missing buttons are left out.
void FitListButtons(QWidget* block, std::initializer_list<int> ids, int upId, int downId);

// Blocks are laid out once for every shipped language: the width a control
// needs for the longest of its text's translations (a label, check or radio
// box, push button or group box), and the control given that width and the
// height of its size hint at x, y. FitEveryLanguage answers the size given.
int WidestTextWidth(QWidget* control, QStringView english);
QSize FitEveryLanguage(QWidget* control, QStringView english, int x, int y, int minWidth = 0);

// The default GUI font's record.
LOGFONT DefaultGuiFont();
// The two texts of a font sample: the face name ("? Font ?" when empty)
// and " <point size>" for a device of dpi pixels per inch.
struct FontSample {
    QString face;
    QString size;
};
FontSample FontSampleTexts(const LOGFONT& font, int dpi, const QString& noFaceText);
// Paints the font's name and size onto the button's picture. A font that
// is null, of height 0 or without a face name gives the default GUI
// font, which is then copied into the record given.
void DrawFontSample(QAbstractButton* button, LOGFONT* font);
// Windows' MulDiv: a * b / c rounded half away from zero; -1 for c = 0.
int MulDiv(int a, int b, int c);
