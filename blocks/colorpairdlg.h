#pragma once
// The colour pair of one state of a condition block: a base colour, an
// auxiliary colour and whether the state blinks between them. It is a
// child of the block's tab control and edits the state of its owner's
// current tab.

#include <QWidget>

class CCondBlock;
class CStyleColorButton;
class QCheckBox;

class CColorPairDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3170;
    static constexpr int kBase = 2302;
    static constexpr int kAux = 1043;
    static constexpr int kBlinking = 2255;

    // owner: the block whose values it edits (may be null: nothing shown).
    explicit CColorPairDlg(CCondBlock* owner, QWidget* parent = nullptr);

    // Shows the colours and the blink switch of the owner's current tab.
    void ShowTab();
    CStyleColorButton* BaseButton() const { return m_base; }
    CStyleColorButton* AuxButton() const { return m_aux; }
    QCheckBox* BlinkingBox() const { return m_blinking; }

private:
    void Choose(CStyleColorButton* button);

    CCondBlock* m_owner;
    CStyleColorButton* m_base;
    CStyleColorButton* m_aux;
    QCheckBox* m_blinking;
};
