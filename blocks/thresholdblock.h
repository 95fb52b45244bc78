#pragma once
// The threshold block of the two-state Graphic Alarms forms: the threshold
// (none for the bit test) and the two states on two tabs, each a picture,
// a text of the text media set or a typed text, and in text modes the
// state's font, aux colour and blink switch. "Change..." picks a state's
// picture or text in the "Define frame" picker.
//
// CThresholdState holds the values without widgets; the block shows them.

#include <QPointer>
#include <QString>
#include <array>
#include <memory>

#include "blocks/condblocks.h"
#include "blocks/styleblock.h"
#include "forms/graphalarmctl.h"
#include "platform/ui/prompts.h"

class CBlockLoan;
class CFilePickBlock;
class QCheckBox;
class CFramePreview;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

class CThresholdState {
public:
    void LoadFromItem(const CGraphAlarmCtl& form);
    void ApplyToItem(CGraphAlarmCtl& form) const;
    // Both states have a picture or text, or the texts are typed in.
    bool Validate() const;
    bool IsTextMode() const {
        return mode & (CGraphAlarmCtl::kModeResourceText | CGraphAlarmCtl::kModeDirectText);
    }
    bool IsBitTest() const { return mode & CGraphAlarmCtl::kModeBitTest; }
    // The typed threshold: an empty or unreadable text gives 0; the bit
    // test has none.
    void SetThresholdText(const QString& text);
    QString ThresholdText() const { return FloatText(threshold); }
    // Direct input switches the mode's text kind.
    void SetDirectInput(bool on);
    // The tab captions of the test.
    std::array<uint32_t, 2> TabCaptionIds() const;

    float threshold = 0.0f;
    uint16_t mode = CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModeDirectText;
    int shown = 0;  // the state on the tab shown
    std::array<QString, 2> texts;
    std::array<FontRecord, 2> fonts{};
    std::array<uint16_t, 2> aux{38, 54};
    std::array<uint8_t, 2> blinks{0, 0};
    bool directInput = false;
    std::array<CGraphAlarmCtl::MediaState, 2> media;
};

// The "Define frame" picker of a state: the bar's bitmap or text picker,
// lent to the dialog; OK takes its entry by counted reference.
class CFramePickDlg : public IModalDialog {
public:
    explicit CFramePickDlg(uint16_t mode, CToolStyleBar* bar = nullptr)
        : m_mode(mode), m_bar(bar) {}
    QString DialogName() const override { return QStringLiteral("CFramePickDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CGraphAlarmCtl::MediaState& Chosen() { return m_chosen; }
    // The bar's picker of the mode: bitmaps for pictures, else texts.
    CFilePickBlock* Picker() const;
    // The picker's entry becomes the choice (none: no source).
    void TakePicked();

private:
    uint16_t m_mode;
    CToolStyleBar* m_bar;
    CGraphAlarmCtl::MediaState m_chosen;
};

class CThresholdBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kPicturesBits = 3012;
    static constexpr uint16_t kPictures = 3013;
    static constexpr uint16_t kTexts = 3014;
    static constexpr uint16_t kTextsBits = 3015;
    static constexpr int kThreshold = 2086;
    static constexpr int kTabs = 2266;
    static constexpr int kDirect = 2204;
    static constexpr int kResources = 2205;
    static constexpr int kChange = 2268;
    static constexpr int kPreview = 2267;
    static constexpr int kTextEdit = 1140;
    static constexpr int kAux = 1043;
    static constexpr int kBlinking = 2255;

    explicit CThresholdBlock(CToolStyleBar* bar);
    ~CThresholdBlock() override;

    CThresholdState& State() { return m_state; }
    void LoadFromItem(const CGraphAlarmCtl& form);
    // Takes the text being typed and the shown state's font first.
    void ApplyToItem(CGraphAlarmCtl& form);
    void StartNew(uint16_t mode);

    void OnTabChanged(int tab);
    void OnChange();

    void RefreshControls() override;
    bool Validate() override { return m_state.Validate(); }
    bool GetDefaultSize(int size[2]) override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;
    // In text modes the pen block's changes count as the block's.
    bool IsModified() const override;
    void ClearModified() override;

protected:
    bool BuildControls(uint16_t templateId) override;
    void ResetContents() override;

private:
    // The shown state keeps what its page shows: the typed text, and the
    // bar's font, justification and text colour.
    void StoreShownState();
    // The bar takes the shown state's font.
    void ShowStateFont();
    void UpdateDirectInput();
    void ShowPage();

    CThresholdState m_state;
    QPointer<QLineEdit> m_threshold;
    QPointer<QTabBar> m_tabs;
    QPointer<QLineEdit> m_text;
    QPointer<CFramePreview> m_preview;
    QPointer<QPushButton> m_change;
    QPointer<QCheckBox> m_blink;
    std::unique_ptr<CBlockLoan> m_penLoan;
};
