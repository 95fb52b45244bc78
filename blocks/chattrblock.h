#pragma once
// The binding block of forms on the screens of object libraries. Inside a
// library object a form is bound to one of the object's own channels (the
// root's argument list) and an attribute; inside a library block there is
// only the block's channel, so only the attribute, "Show" and "Use Buffer"
// are chosen.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "blocks/styleblock.h"
#include "shell/objchanlist.h"

class CAttrNames;
class CChannelBrowserHold;
class CCtl;
class CSkvItem;
class QCheckBox;
class QComboBox;

// The attributes the combo box lists: the common ones, then the discrete
// or the analog ones.
struct AttrChoice {
    uint8_t code = 0;
    QString name;
};
std::vector<AttrChoice> AttrChoices(const CAttrNames& names, bool discrete);
// The combo index of an attribute code: its place among the common
// attributes, or (found there) the common count plus its place among the
// discrete or analog ones; 0 when neither has it.
int AttrIndexOf(const CAttrNames& names, uint8_t code, bool discrete);

// The block's values, without widgets.
struct CAttrState {
    bool listMode = false;
    bool useBuffer = false;
    bool show = true;
    int attrIndex = 0;
    bool discrete = false;
    // The object's channels (list mode).
    CObjChanList channels;

    void LoadFromItem(const CCtl& form, const CAttrNames& names);
    // Writes the binding into the form. blockDiscrete: the library block's
    // discrete flag (non-list mode), nullopt when no block is selected;
    // attribute: the code chosen in the combo box, nullopt for none.
    void ApplyToItem(CCtl& form, std::optional<bool> blockDiscrete,
                     std::optional<uint8_t> attribute);
    // The discreteness the combo box lists attributes for.
    bool ListDiscrete() const;
};

class CAttrBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kListTemplate = 3017;
    static constexpr uint16_t kBlockTemplate = 3018;
    static constexpr int kAttrCombo = 408;
    static constexpr int kShow = 2014;
    static constexpr int kList = 2108;
    static constexpr int kUseBuffer = 2186;

    // The block holds the program's channel browser object (the channels of
    // library objects for the transform dialog and the served classes)
    // while it lives.
    explicit CAttrBlock(CToolStyleBar* bar);
    ~CAttrBlock() override;

    CAttrState& State() { return m_state; }
    // List mode shows the object's channels (a library object's root
    // arguments).
    void SetListMode(bool on) { m_state.listMode = on; }
    void SetChannels(const std::vector<ObjChannelRec>& channels);
    // The discrete flag of the library block selected in the tree, for
    // blocks; nullopt when none is selected.
    void SetBlockDiscrete(std::optional<bool> discrete) { m_blockDiscrete = discrete; }
    void LoadFromItem(const CSkvItem& form);
    void ApplyToItem(CSkvItem& form);
    void RefreshControls() override;

protected:
    bool BuildControls(uint16_t templateId) override;
    void ResetContents() override;

private:
    void FillAttrCombo();
    CAttrState m_state;
    std::optional<bool> m_blockDiscrete;
    QComboBox* m_combo = nullptr;
    CObjChanListCtrl* m_list = nullptr;
    std::vector<AttrChoice> m_listed;
    std::unique_ptr<CChannelBrowserHold> m_browserHold;
};
