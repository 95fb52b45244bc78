#pragma once
// The free forms: invisible channel-bound forms that act on other things
// when their value changes in emulation. A hider hides its controlled forms
// while the value is not 0, a link form re-binds its controlled form to the
// channel entry the value picks, and a walk form opens the screen at the
// value's position in its list. They carry their action as commands of
// their command list, have a name of their own, and are never drawn or hit.

#include <QString>

#include "items/ctl.h"
#include "platform/core/guid.h"

class CHideShowCommand;
class CRelinkCommand;
class CCommandList;

constexpr ItemKind kKindFreeHider = 237;
constexpr ItemKind kKindFreeLink = 238;
constexpr ItemKind kKindFreeWalk = 239;

class CFreeFormCtl : public CCtl {
public:
    // The name takes at most 19 characters (a 20-character buffer).
    static constexpr int kMaxFreeName = 19;

    explicit CFreeFormCtl(IItemContext* ctx = nullptr);

    // Made new when the form is made and when it is read; never stored.
    const GUID& Identifier() const { return m_guid; }
    void SetIdentifier(const GUID& guid) { m_guid = guid; }
    void NewGuid();
    const QString& FreeName() const { return m_name; }
    void SetFreeName(const QString& name) { m_name = name.left(kMaxFreeName); }
    virtual uint16_t DisplayNameId() const { return 0; }

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CFreeFormCtl"; }
    // No rectangle of its own: the caller's is left as it was.
    void GetRect(RECT&) const override {}
    void Draw(CDC*, const CCtlGeometry*) override {}
    bool OnLButtonDown(WindowId, int, int, const CCtlGeometry*, uint32_t) override { return false; }
    bool OnLButtonUp(WindowId, int, int, const CCtlGeometry*, uint32_t) override { return false; }
    CSkvItem* HitTest(int, int, bool, const CCtlGeometry*) override { return nullptr; }
    // The common and CCtl parts, then the name as a counted string (u32
    // length counting the NUL, the NUL stored). A stored name longer than
    // 19 characters is not taken: the name stays empty.
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;

protected:
    // The incoming value through the value flags and mask, as a float.
    float ConvertValue(uint32_t raw) const;
    // The form's own command list, when it is one of the forms layer.
    CCommandList* List() const;
    // The value last taken (exact float comparison), and the raw bits it came from.
    float m_value = 0.0f;
    uint32_t m_raw = 0;

private:
    GUID m_guid;
    QString m_name;
};

class CFreeHiderCtl final : public CFreeFormCtl {
public:
    static constexpr int kXmlActionType = 103;

    // With one hide command and no controlled forms.
    explicit CFreeHiderCtl(IItemContext* ctx = nullptr);

    CHideShowCommand* HideCommand() const;
    uint16_t DisplayNameId() const override { return 537; }
    const char* GetRuntimeClass() const override { return "CFreeHiderCtl"; }
    ItemKind GetKind() const override { return kKindFreeHider; }
    // "FHIDER": "ACT_T", the binding, the mask, one "HIDEID" per controlled form.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // A value other than 0 hides the controlled forms, 0 shows them.
    void SetValue(uint32_t raw, uint16_t flags) override;
    std::unique_ptr<CSkvItem> Clone() const override;
};

class CFreeLinkCtl final : public CFreeFormCtl {
public:
    // With one relink command, without entries or target.
    explicit CFreeLinkCtl(IItemContext* ctx = nullptr);

    CRelinkCommand* RelinkCommand() const;
    uint32_t SavedValue() const { return m_saved; }
    uint16_t DisplayNameId() const override { return 538; }
    const char* GetRuntimeClass() const override { return "CFreeLinkCtl"; }
    ItemKind GetKind() const override { return kKindFreeLink; }
    // "FREB": "ACT_T", the binding, the mask, "IDSL", the channel entries.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // A changed value re-binds the controlled form to the entry it picks.
    void SetValue(uint32_t raw, uint16_t flags) override;
    // The value at emulation start is kept; at the stop the controlled form
    // goes back to that value's entry.
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;

private:
    uint32_t m_saved = 0;  // the raw value at emulation start
};

class CFreeWalkCtl final : public CFreeFormCtl {
public:
    // With no commands: the screens list adds one jump command per screen.
    explicit CFreeWalkCtl(IItemContext* ctx = nullptr);

    uint16_t DisplayNameId() const override { return 539; }
    const char* GetRuntimeClass() const override { return "CFreeWalkCtl"; }
    ItemKind GetKind() const override { return kKindFreeWalk; }
    // A node-level form: its binding counts with the node's forms.
    bool CountsApart() const override { return true; }
    // "FWALK": "ACT_T", the binding, the mask, one "SCR" per jump command.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // A changed value opens the screen of the jump command at its position.
    void SetValue(uint32_t raw, uint16_t flags) override;
    void SetEditState(uint16_t) override {}
    std::unique_ptr<CSkvItem> Clone() const override;
};
