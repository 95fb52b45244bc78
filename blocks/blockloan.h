#pragma once
// A style-bar block lent to a modal dialog: it moves into the dialog's
// placeholder (with its controls made when the bar does not show it) and
// goes back to the bar when the loan ends, with its parent, place,
// visibility, enabled state and, unless told to keep it, its modified
// flag. The loan must end before the dialog goes, or the dialog would take
// the bar's block with it: keep it in a scope inside the dialog's.

#include <QPointer>
#include <QRect>
#include <cstdint>

#include "blocks/filepickers.h"
#include "blocks/styleblock.h"
#include "forms/graphalarmctl.h"

class CBlockLoan {
public:
    CBlockLoan(CStyleBlock* block, uint16_t templateId, QWidget* placeholder,
               bool keepModified = false);
    ~CBlockLoan();
    CBlockLoan(const CBlockLoan&) = delete;
    CBlockLoan& operator=(const CBlockLoan&) = delete;

    CStyleBlock* Block() const { return m_block; }

protected:
    bool HadControls() const { return m_hadControls; }

private:
    QPointer<CStyleBlock> m_block;
    QPointer<QWidget> m_parent;
    QRect m_geometry;
    bool m_hadControls = false;
    bool m_visible = false;
    bool m_enabled = true;
    bool m_modified = false;
    bool m_keepModified = false;
};

// A file picker lent to a dialog; it goes back with the entry it had
// chosen, whatever was picked in the dialog.
class CPickerLoan : public CBlockLoan {
public:
    CPickerLoan(CFilePickBlock* picker, QWidget* placeholder);
    ~CPickerLoan();

    CFilePickBlock* Picker() const { return m_picker; }

private:
    QPointer<CFilePickBlock> m_picker;
    int m_group = -1;
    int m_item = -1;
};

// The picker's current entry as a Graphic Alarms state: its source, its id
// and one counted reference, the entry loaded. Without a chosen entry the
// state is left without a source.
void TakePickedEntry(CFilePickBlock& picker, CGraphAlarmCtl::MediaState& into);
