#pragma once
// The Clone dialog: how many columns and rows of copies, the space between
// them, whether rows go up or down the screen and how the copies of one
// channel-bound form are bound. CCloneDlg is its state (what the dialog
// starts with and what OK takes from it); CCloneDlgWidget shows it.

#include <QDialog>
#include <QString>
#include <optional>

#include "platform/ui/prompts.h"

class QRadioButton;
class QSpinBox;

class CCloneDlg : public IModalDialog {
public:
    static constexpr int kTemplateId = 3132;
    // Rows and columns, and the two spaces, as their spin controls allow.
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 0x7FFF;
    static constexpr int kMinSpace = 0;
    static constexpr int kMaxSpace = 0x7FFF;

    // prompts (observed, may be null) gives the beep of a refused count.
    explicit CCloneDlg(IPrompts* prompts = nullptr) : m_prompts(prompts) {}

    QString DialogName() const override { return QStringLiteral("CCloneDlg"); }
    bool ExecWidget(QWidget* parent) override;

    int columns = 2;
    int rows = 1;
    int horizontalSpace = 0;
    int verticalSpace = 0;
    // The copies may be bound automatically (one channel-bound form).
    bool autoBindingAllowed = false;
    // "By channels" can be chosen (the screen is not a library block).
    bool byChannelsAllowed = true;
    bool up = false;
    // 0 none, 1 by channels, 2 by attributes.
    int autoBindingMode = 0;

    // What the dialog shows when it opens: "None" chosen, the counts and
    // spaces as they are.
    void OnInitDialog();
    // Which automatic binding buttons can be pressed.
    bool ModeEnabled(int mode) const;

    // OK with the texts of the four edits, the mode chosen and "up". A row
    // or column count that its spin cannot read (not a number, or outside
    // 1..32767) ends the dialog as cancelled with a beep; a space likewise
    // outside 0..32767. True when the dialog ends with OK; the fields then
    // hold what was entered.
    bool OnOK(const QString& columnsText, const QString& rowsText, const QString& horizontalText,
              const QString& verticalText, int mode, bool upChosen);

    // The number a spin reads from its edit's text, or nullopt when it
    // cannot read it: decimal digits in the C locale (thousands separated by
    // commas allowed), blanks around, within lo..hi.
    static std::optional<int> SpinValue(const QString& text, int lo, int hi);

private:
    void Beep();

    IPrompts* m_prompts;
};

// The dialog on screen, titled "Clone". OK hands the edits' texts to the
// state; a refused count closes it as cancelled.
class CCloneDlgWidget : public QDialog {
    Q_OBJECT
public:
    // dialog must outlive the widget.
    explicit CCloneDlgWidget(CCloneDlg& dialog, QWidget* parent = nullptr);

    QSpinBox* Columns() const { return m_columns; }
    QSpinBox* Rows() const { return m_rows; }
    QSpinBox* HorizontalSpace() const { return m_hSpace; }
    QSpinBox* VerticalSpace() const { return m_vSpace; }
    QRadioButton* ModeButton(int mode) const { return m_mode[mode]; }
    QRadioButton* UpButton() const { return m_up; }
    QRadioButton* DownButton() const { return m_down; }

    void accept() override;

private:
    CCloneDlg& m_dialog;
    QSpinBox* m_columns;
    QSpinBox* m_rows;
    QSpinBox* m_hSpace;
    QSpinBox* m_vSpace;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QRadioButton* m_mode[3];
};
