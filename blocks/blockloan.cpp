/*
 * Lends a style block to a placeholder widget for as long as a loan object lives. The constructor
 * records the block's place and condition and moves it, and the destructor puts them back.
 * CPickerLoan also restores the picker's group and item choice. TakePickedEntry, separate from the
 * loans, hands the picked medium over to an alarm's media state.
 */
#include "blocks/blockloan.h"

#include <QLayout>
#include <QVBoxLayout>

#include "blocks/filepickers.h"
#include "project/mediaitem.h"
#include "project/mediaset.h"

CBlockLoan::CBlockLoan(CStyleBlock* block, uint16_t templateId, QWidget* placeholder,
                       bool keepModified)
    : m_block(block), m_keepModified(keepModified) {
    if (!block || !placeholder) return;
    // Read before the move, since changing the parent alters the parent and visibility recorded
    // here.
    m_parent = block->parentWidget();
    m_geometry = block->geometry();
    m_hadControls = block->HasControls();
    m_visible = block->isVisible();
    m_enabled = block->isEnabled();
    m_modified = block->IsModified();
    QLayout* layout = placeholder->layout();
    if (!layout) {
        layout = new QVBoxLayout(placeholder);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (m_hadControls)
        block->setParent(placeholder);
    else
        block->CreateControls(templateId, placeholder);
    layout->addWidget(block);
    block->setEnabled(true);
    // setParent hides a widget, so it must be shown again.
    block->show();
}

CBlockLoan::~CBlockLoan() {
    CStyleBlock* block = m_block;
    if (!block) return;
    if (QWidget* here = block->parentWidget(); here && here->layout())
        here->layout()->removeWidget(block);
    // Only controls the loan itself created are destroyed.
    if (!m_hadControls) block->DestroyControls();
    block->setParent(m_parent);
    // Geometry is relative to the parent, so it follows setParent.
    block->setGeometry(m_geometry);
    block->setEnabled(m_enabled);
    block->setVisible(m_visible);
    // With m_keepModified, the mark left by edits during the loan stays.
    if (!m_keepModified) m_modified ? block->SetModified() : block->ClearModified();
}

CPickerLoan::CPickerLoan(CFilePickBlock* picker, QWidget* placeholder)
    : CBlockLoan(picker, picker ? picker->TemplateId() : 0, placeholder), m_picker(picker) {
    if (!picker) return;
    m_group = picker->State().groupIndex;
    m_item = picker->State().itemIndex;
}

CPickerLoan::~CPickerLoan() {
    // Runs before the base destructor, so the picker still has its controls here.
    CFilePickBlock* picker = m_picker;
    if (!picker) return;
    picker->State().groupIndex = m_group;
    picker->State().itemIndex = m_item;
    if (HadControls()) {
        picker->FillGroupCombo();
    } else {
        picker->State().FillGroups();
        picker->State().FillItems();
        // Set again so that the refill cannot leave another index.
        picker->State().itemIndex = m_item;
    }
}

void TakePickedEntry(CFilePickBlock& picker, CGraphAlarmCtl::MediaState& into) {
    // Emptied first, so that without a picked entry the state ends up empty.
    into.source.clear();
    into.key = 0;
    into.bitmap.Reset();
    into.text.Reset();
    CMediaItem* item = picker.AcquireResourceEntry();
    if (!item) return;
    if (CMediaSet* set = picker.State().Set()) item->Load(set->Source());
    into.source = item->Name();
    into.key = item->ResourceId();
    // The use just counted goes to the state's reference.
    if (auto* bitmap = dynamic_cast<CBitmapMedia*>(item))
        into.bitmap = BitmapMediaRef::Adopt(bitmap);
    else if (auto* text = dynamic_cast<CTextMedia*>(item))
        into.text = TextMediaRef::Adopt(text);
    else
        item->ReleaseUse();
}
