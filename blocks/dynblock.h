#pragma once
// The dynamics block: a check list of "Moving", "Scaling" and "Rotating"; a
// checked entry gives the form that dynamic when the bar applies. The
// parameters live in the active view's three template dynamics, which the
// block loads from the selected form and whose clones it applies. A double
// click opens the transform dialog of the entry and puts the view into the
// matching editing mode, in which the marker is dragged in the view.

#include <QPointer>
#include <array>
#include <memory>

#include "blocks/styleblock.h"

class CSkvItem;
class CSvView;
class CTransCtl;
class CTransDlg;
class IChannelBase;
class QListWidget;

// Which entries a form can carry (Moving, Scaling, Rotating).
std::array<bool, 3> DynamicEntriesFor(const CSkvItem& form);

// The templates of a view: 0 Moving, 1 Scaling, 2 Rotating.
using DynamicTemplates = std::array<CTransCtl*, 3>;

// Loads the templates from a form; the checks tell which dynamics it has.
// A form without dynamics leaves the templates' values and checks none;
// the Moving template's second vertex becomes the form's size.
void LoadDynamicTemplates(const CSkvItem& form, const DynamicTemplates& templates,
                          std::array<bool, 3>& checked);
// Replaces the form's dynamics by clones of the checked templates, and sets
// or clears its style flag 0x4.
void ApplyDynamicTemplates(CSkvItem& form, const DynamicTemplates& templates,
                           const std::array<bool, 3>& checked);
// Before the dialog of a template opens for a form that lacks that kind of
// dynamic: the centre goes to (0, 0), a path to (0, 0, 0) and the form's
// size at 100.
void PrepareTemplateForForm(CTransCtl& templ, const CSkvItem& form);

class CDynBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3090;
    static constexpr int kListId = 2227;

    explicit CDynBlock(CToolStyleBar* bar);
    ~CDynBlock() override;

    // The kind of the screen the block serves (0 node screen, 1 library
    // object), handed to the dialog.
    void SetSourceMode(uint8_t mode) { m_sourceMode = mode; }
    void SetChannelBase(IChannelBase* base) { m_base = base; }
    // The view whose templates the block edits and whose first selected
    // form it shows; set by the bar when it places the block.
    void SetView(CSvView* view);

    void LoadFromItem(CSkvItem& form);
    void ApplyToItem(CSkvItem& form);
    // The dialog was accepted: the current entry is checked.
    void CheckCurrentDynamic();

    const std::array<bool, 3>& Checked() const { return m_checked; }
    const std::array<bool, 3>& Enabled() const { return m_enabled; }
    void SetChecked(int index, bool on);
    int CurrentEntry() const { return m_current; }

    // A double click on an entry: the transform dialog and the editing mode.
    void OpenDialog(int entry);
    CTransDlg* Dialog() const { return m_dialog.get(); }
    // Ends the editing mode: unless forced, nothing while the focus is in
    // the dialog or the view. The marker goes, the unaccepted centre goes
    // back, the dialog is deleted and the view's mode is 0.
    void EndPickMode(bool force);

protected:
    bool BuildControls(uint16_t templateId) override;
    void ResetContents() override;

private:
    void Fill();
    void DialogFinished(bool ok);
    DynamicTemplates Templates() const;

    QListWidget* m_list = nullptr;
    QPointer<CSvView> m_view;
    CSkvItem* m_form = nullptr;
    uint8_t m_sourceMode = 0;
    IChannelBase* m_base = nullptr;
    std::array<bool, 3> m_checked{};
    std::array<bool, 3> m_enabled{true, true, true};
    int m_current = 0;
    std::unique_ptr<CTransDlg> m_dialog;
    QMetaObject::Connection m_focusWatch;
};
