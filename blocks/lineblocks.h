#pragma once
// The blocks of the choices most forms share: the line (pen colour, pen
// style, line ends, width), the pen colour with the font and justification
// of texts, a text or tooltip, the fill (colour and style) and the fill of
// the two bar forms. The line, pen and fill blocks show and change the
// bar's current choices; the text and bar-fill blocks keep values of their
// own.

#include <QString>
#include <functional>

#include "blocks/styleblock.h"
#include "platform/ui/prompts.h"

class CStyleColorButton;
class CSkvItem;

// The standard font dialog over a font record; on OK the record holds the
// chosen font.
class CFontPickDlg : public IModalDialog {
public:
    explicit CFontPickDlg(const LOGFONT& font) : m_font(font) {}
    QString DialogName() const override { return QStringLiteral("CFontDialog"); }
    bool ExecWidget(QWidget* parent) override;
    LOGFONT m_font;
};

// Adds a colour button to a block and reports its choices to it.
CStyleColorButton* AddColorButton(CStyleBlock& block, int controlId, const QString& tip);
// A push button with a picture that opens the bar's popup for its id.
QAbstractButton* AddStyleButton(CStyleBlock& block, int controlId, const QString& tip);

class CLineBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 168;
    explicit CLineBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}
    void SetPenStyleEnabled(bool on) { m_penStyleEnabled = on; }
    bool PenStyleEnabled() const { return m_penStyleEnabled; }
    void RefreshControls() override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    bool m_penStyleEnabled = true;
    CStyleColorButton* m_colour = nullptr;
};

class CPenBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 1032;
    explicit CPenBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}
    void SetHideJustify(bool hide) { m_hideJustify = hide; }
    // The text colour the colour button shows.
    uint16_t Color() const { return m_color; }
    void SetColor(uint16_t colour) { m_color = colour; }
    void RefreshControls() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void ChooseFont();
    bool m_hideJustify = false;
    uint16_t m_color = 0;
    CStyleColorButton* m_colour = nullptr;
};

class CTextBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kOneLine = 1051;
    static constexpr uint16_t kMultiLine = 3127;
    static constexpr uint16_t kTooltip = 3135;
    CTextBlock(uint16_t templateId, CToolStyleBar* bar) : CStyleBlock(templateId, bar) {}
    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool on) { m_multiLine = on; }

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    QString m_text;
    bool m_multiLine = false;
};

class CFillBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 1035;
    CFillBlock(uint16_t templateId, CToolStyleBar* bar) : CStyleBlock(templateId, bar) {}
    void SetShowStyle(bool on) { m_showStyle = on; }
    bool ShowStyle() const { return m_showStyle; }
    void RefreshControls() override;

protected:
    bool BuildControls(uint16_t templateId) override;
    // The colour the fill colour button shows: the bar's fill colour.
    virtual uint16_t FillColour() const;

private:
    bool m_showStyle = true;
    CStyleColorButton* m_colour = nullptr;
};

// The fill of the Bars and Free Shaped Bar forms. Its values are its own:
// the fill colour button holds the form's foreground colour, "Bg Col" its
// background.
class CBarFillBlock : public CFillBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3005;
    explicit CBarFillBlock(CToolStyleBar* bar);

    // The bar-specific values the form classes give and take.
    struct BarValues {
        uint16_t inner = 0;  // low-limit colour, or a free bar's inner colour
        uint16_t outer = 0;
        bool useAlarmColours = false;
        bool horizontal = false;
    };
    struct Hooks {
        std::function<bool(const CSkvItem&, bool isShape, BarValues&)> read;
        std::function<void(CSkvItem&, bool isShape, const BarValues&)> write;
    };
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    void LoadFromItem(CSkvItem& form, bool isShape);
    void ApplyToItem(CSkvItem& form, bool isShape);
    void RefreshControls() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;

    uint16_t fill = 0;
    uint16_t background = 0;
    bool transparent = false;
    BarValues values;

protected:
    bool BuildControls(uint16_t templateId) override;
    uint16_t FillColour() const override { return fill; }

private:
    void UpdateAlarmButtons();
    Hooks m_hooks;
};

// The bar-specific values of the Bars form and, isShape, of the Free
// Shaped Bar.
CBarFillBlock::Hooks BarsFillHooks();
