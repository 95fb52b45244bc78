#pragma once
// A push button that shows a palette index as a filled swatch; a click
// opens the palette chooser (through the prompts) on its index. The
// chooser is a modal dialog of its own so that tests answer it.

#include <QPushButton>
#include <memory>

#include "platform/ui/prompts.h"

struct CPalette;

class CPaletteChooserDlg : public IModalDialog {
public:
    static constexpr int kColumns = 16;

    CPaletteChooserDlg(std::shared_ptr<const CPalette> palette, uint16_t index)
        : m_palette(std::move(palette)), m_index(index) {}
    QString DialogName() const override { return QStringLiteral("CPaletteChooserDlg"); }
    bool ExecWidget(QWidget* parent) override;
    uint16_t Index() const { return m_index; }
    void SetIndex(uint16_t index) { m_index = index; }

private:
    std::shared_ptr<const CPalette> m_palette;
    uint16_t m_index;
};

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    CColorButton(IPrompts* prompts, QWidget* parent = nullptr);

    uint16_t Index() const { return m_index; }
    void SetIndex(uint16_t index);
    void SetPalette(std::shared_ptr<const CPalette> palette);
    // The chooser on the button's index; OK stores the chosen one.
    bool ChooseColor();
    // The RGB colour the swatch shows; black without a palette or beyond it.
    QColor SwatchColor() const;

signals:
    void ColorChosen(uint16_t index);

private:
    void PaintSwatch();

    IPrompts* m_prompts;
    std::shared_ptr<const CPalette> m_palette;
    uint16_t m_index = 0;
};
