/*
 * Edits the colours and the blink switch of one state of a condition block. The values live in the
 * owner's CCondState, in arrays indexed by Tab(); the controls only mirror them. ShowTab copies
 * state to controls, and the handlers write a change back at once and mark the owner modified, so
 * switching tabs needs no saving step.
 */
#include "blocks/colorpairdlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "blocks/colorbutton.h"
#include "blocks/condblocks.h"
#include "blocks/toolstylebar.h"
#include "platform/ui/stringtable.h"

CColorPairDlg::CColorPairDlg(CCondBlock* owner, QWidget* parent)
    : QWidget(parent),
      m_owner(owner),
      m_base(new CStyleColorButton(kBase, this)),
      m_aux(new CStyleColorButton(kAux, this)),
      m_blinking(new QCheckBox(UiText(u"Blinking"), this)) {
    setObjectName(QStringLiteral("CColorPairDlg"));
    m_blinking->setObjectName(QString::number(kBlinking));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    grid->addWidget(new QLabel(UiText(u"Base Color"), this), 0, 0);
    grid->addWidget(m_base, 0, 1);
    grid->addWidget(m_blinking, 0, 2);
    grid->addWidget(new QLabel(UiText(u"Aux. Color"), this), 1, 0);
    grid->addWidget(m_aux, 1, 1);
    // These indexes stay only without an owner; otherwise ShowTab below replaces them.
    m_base->SetColor(31);
    m_aux->SetColor(15);
    SetButtonBitmap(this, kBase, 509);
    SetButtonBitmap(this, kAux, 509);
    connect(m_base, &QPushButton::clicked, this, [this] { Choose(m_base); });
    connect(m_aux, &QPushButton::clicked, this, [this] { Choose(m_aux); });
    // clicked comes from the user alone, not from setChecked, so showing a tab does not mark the
    // block modified.
    connect(m_blinking, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_owner) return;
        m_owner->State().blinks[size_t(m_owner->State().Tab())] = on;
        m_aux->setEnabled(on);
        m_owner->SetModified();
    });
    ShowTab();
}

void CColorPairDlg::ShowTab() {
    if (!m_owner) return;
    const CCondState& s = m_owner->State();
    const size_t i = size_t(s.Tab());
    m_aux->SetColor(s.auxColour[i]);
    m_base->SetColor(s.baseColour[i]);
    m_aux->PaintSwatch(m_owner->Palette());
    m_base->PaintSwatch(m_owner->Palette());
    {
        const QSignalBlocker quiet(m_blinking);
        m_blinking->setChecked(s.blinks[i]);
    }
    // The auxiliary colour can be chosen only while the state blinks.
    m_aux->setEnabled(s.blinks[i]);
}

void CColorPairDlg::Choose(CStyleColorButton* button) {
    if (!m_owner || !m_owner->Bar()) return;
    if (!button->ChooseColor(m_owner->Palette(), m_owner->Bar()->Prompts())) return;
    CCondState& s = m_owner->State();
    // The tab is read after the modal dialog has closed, and ChooseColor has already updated the
    // button's colour by then.
    const size_t i = size_t(s.Tab());
    (button == m_base ? s.baseColour : s.auxColour)[i] = button->Color();
    m_owner->SetModified();
}
