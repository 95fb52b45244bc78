#pragma once
// The user menu of a node: entries with a text, a hot key and commands of
// their own, which the main frame offers as its "Commands" menu while the
// screens are emulated. The user menu form holds them; the node keeps one.

#include <QString>
#include <memory>
#include <vector>

#include "forms/commandlist.h"
#include "items/ctl.h"

constexpr ItemKind kKindUserMenu = 243;

class CUserMenuItem {
public:
    // Modifier bits.
    static constexpr uint32_t kAlt = 0x1;
    static constexpr uint32_t kShift = 0x2;
    static constexpr uint32_t kCtrl = 0x4;
    // The text takes 64 characters with its terminator.
    static constexpr int kTextCapacity = 64;
    // Menu texts are cut to what the frame's menu takes.
    static constexpr int kMenuTextSize = 112;

    CUserMenuItem() = default;
    virtual ~CUserMenuItem() = default;
    CUserMenuItem(const CUserMenuItem&) = delete;
    CUserMenuItem& operator=(const CUserMenuItem&) = delete;

    // u32 length of the text with its NUL, the text with the NUL, u32 key,
    // u32 modifiers, then the command list record. A text longer than 63
    // characters is refused, as no reader could take it.
    void Read(BinaryReader& r);
    void Save(BinaryWriter& w) const;
    // Text, key, modifiers, and a copy of the commands.
    void CopyFrom(const CUserMenuItem& other);
    // The text, a tab, then the hot key ("Alt+Ctrl+F1"), cut to size - 1.
    QString GetMenuText(int size = kMenuTextSize) const;
    // "<STR<index> " with "TXT", and "KEY" and "MDF" when the key has a
    // name, then the commands and "</STR<index>> ".
    virtual void WriteXml(XmlOut& out, int index, const CCtl& menu) const;

    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text.left(kTextCapacity - 1); }
    uint32_t VirtualKey() const { return m_virtualKey; }
    void SetVirtualKey(uint32_t key) { m_virtualKey = key; }
    uint32_t Modifiers() const { return m_modifiers; }
    void SetModifiers(uint32_t modifiers) { m_modifiers = modifiers; }
    CCommandList& Commands() { return m_commands; }
    const CCommandList& Commands() const { return m_commands; }

private:
    QString m_text;
    uint32_t m_virtualKey = 0;
    uint32_t m_modifiers = 0;
    CCommandList m_commands;
};

using UserMenuEntries = std::vector<std::unique_ptr<CUserMenuItem>>;

// Replaces the entries of to by copies of those of from.
void CopyMenuEntries(UserMenuEntries& to, const UserMenuEntries& from);

class CUserMenuCtl : public CCtl {
public:
    // The actions an entry may run: "Send Value", "Comment" and "Jump".
    static constexpr uint32_t kActionSendValue = 1047;
    static constexpr uint32_t kActionComment = 1063;
    static constexpr uint32_t kActionJump = 1065;

    explicit CUserMenuCtl(IItemContext* ctx = nullptr);
    ~CUserMenuCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CUserMenuCtl"; }
    ItemKind GetKind() const override { return kKindUserMenu; }
    // The channel-bound part, a u16 entry count, then each entry.
    void Load(BinaryReader& r) override;
    // Nothing at all without entries.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // "USMN" with "CNT" and the entries; nothing without entries.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void RemapScreens(std::span<const ScreenRenumber> table) override;
    // The form has no commands of its own for the actions block to edit.
    HRESULT GetActionRecords(std::vector<ActionRecord>* records) override;
    HRESULT SetActionRecords(const ActionRecord* records, uint32_t count) override;
    HRESULT SetActionOptions(uint8_t accessMask, uint16_t flags) override;
    HRESULT GetActionOptions(uint8_t* accessMask, uint32_t* flags) override;
    bool AllowsAction(uint32_t actionNameId) const override;

    // ----- entries -----
    const UserMenuEntries& Items() const { return m_items; }
    UserMenuEntries& MutableItems() { return m_items; }
    void AddItem(std::unique_ptr<CUserMenuItem> item) { m_items.push_back(std::move(item)); }
    void RemoveAllItems() { m_items.clear(); }
    // Runs entry index's commands as a click on this form; false for an
    // entry that does not exist or commands that did not run.
    bool ExecuteItem(size_t index);

private:
    UserMenuEntries m_items;
};
