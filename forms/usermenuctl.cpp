/*
 * Loads, saves, copies and runs a list of menu entries, each with a text, a key, modifier bits and
 * its own command list. The control owns the entries through unique pointers; it handles its
 * inherited part first, then passes the work to each entry, which passes it on to its command
 * list. Reading and writing must keep the same field order, since the binary record carries no
 * field names.
 */
#include "forms/usermenuctl.h"

#include "forms/keynames.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/io/recordstrings.h"

namespace {

// The smallest entry: text length, key, modifiers and an empty list (flags,
// command count; the access byte of newer layouts comes on top).
constexpr qint64 kMinEntry = 4 + 4 + 4 + 2 + 4;

}  // namespace

// ----- CUserMenuItem -----

void CUserMenuItem::Read(BinaryReader& r) {
    // Taken before the length is read, so that a failure is reported at the length field and not
    // after it.
    const qint64 at = r.Pos();
    const uint32_t length = r.U32();
    m_text.clear();
    if (length > uint32_t(kTextCapacity))
        r.FailAt(at, QStringLiteral("menu entry text of %1 characters is longer than %2")
                         .arg(length)
                         .arg(kTextCapacity - 1));
    // The length counts the NUL, so 64 means 63 characters. A length of 0 has no text bytes at
    // all, and the key follows directly.
    if (length) m_text = ReadFixedString(r, int(length));
    m_virtualKey = r.U32();
    m_modifiers = r.U32();
    m_commands.ReadRecord(r, nullptr);
}

void CUserMenuItem::Save(BinaryWriter& w) const {
    // Cut to what a reader's buffer takes in the file's encoding.
    WriteCountedString(w, FitStoredText(w.Format(), m_text, kTextCapacity - 1), true, false);
    w.U32(m_virtualKey);
    w.U32(m_modifiers);
    m_commands.Write(w);
}

void CUserMenuItem::CopyFrom(const CUserMenuItem& other) {
    if (&other == this) return;
    m_text = other.m_text;
    m_virtualKey = other.m_virtualKey;
    m_modifiers = other.m_modifiers;
    m_commands.CopyFrom(other.m_commands);
}

QString CUserMenuItem::GetMenuText(int size) const {
    // With the default size of 112 at most 111 characters remain: a full text of 63 and the tab
    // leave 47 for the hot key. Modifiers of 5 give Alt and Ctrl.
    const QString text =
        m_text + u'\t' +
        FormatHotKey(m_virtualKey, m_modifiers & kAlt, m_modifiers & kCtrl, m_modifiers & kShift);
    return size > 0 ? text.left(size - 1) : QString();
}

void CUserMenuItem::WriteXml(XmlOut& out, int index, const CCtl& menu) const {
    out.Printf("<%s%d ", "STR", index);
    out.Printf("%s=\"%s\" ", "TXT", XmlEscape(m_text).constData());
    QString key;
    // A key without a name writes neither attribute, so its modifiers do not reach the XML either.
    if (GetKeyName(m_virtualKey, key, 32)) {
        out.Printf("%s=\"%s\" ", "KEY", XmlEscape(key).constData());
        out.Printf("%s=\"%u\" ", "MDF", unsigned(m_modifiers));
    }
    out.Raw("> ");
    m_commands.WriteXml(out, &menu);
    out.Printf("</%s%d> ", "STR", index);
}

// Copies are deep and built aside, then moved in; pointers to the old entries of the target dangle
// afterwards.
void CopyMenuEntries(UserMenuEntries& to, const UserMenuEntries& from) {
    if (&to == &from) return;
    UserMenuEntries copies;
    copies.reserve(from.size());
    for (const auto& entry : from) {
        auto copy = std::make_unique<CUserMenuItem>();
        copy->CopyFrom(*entry);
        copies.push_back(std::move(copy));
    }
    to = std::move(copies);
}

// ----- CUserMenuCtl -----

CUserMenuCtl::CUserMenuCtl(IItemContext* ctx) : CCtl(ctx) {}

CUserMenuCtl::~CUserMenuCtl() {
    RemoveAllItems();
}

void CUserMenuCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    const uint32_t count = r.CheckCount(r.U16(), kMinEntry, "menu entry");
    // Built aside: a record that fails leaves the entries as they were.
    UserMenuEntries items;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<CUserMenuItem>();
        item->Read(r);
        items.push_back(std::move(item));
    }
    m_items = std::move(items);
}

void CUserMenuCtl::Save(BinaryWriter& w, ItemKind) const {
    if (m_items.empty()) return;
    // The kind passed in is ignored; the record always carries the user menu's own kind.
    CCtl::Save(w, kKindUserMenu);
    // The count field takes 65535 entries; more could not be read back.
    const size_t count = std::min<size_t>(m_items.size(), 0xFFFF);
    w.U16(uint16_t(count));
    for (size_t i = 0; i < count; ++i) m_items[i]->Save(w);
}

void CUserMenuCtl::WriteXml(XmlOut& out, int, bool) const {
    if (m_items.empty()) return;
    out.Printf("<%s ", "USMN");
    out.Printf("%s=\"%d\" ", "CNT", int(m_items.size()));
    out.Raw("> ");
    // Element names count from 0, so two entries become STR0 and STR1.
    for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->WriteXml(out, int(i), *this);
    out.Printf("</%s> ", "USMN");
}

void CUserMenuCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    DeleteDynamics();
    // A source of another type gives only its inherited part; the entries here stay.
    if (const auto* other = dynamic_cast<const CUserMenuCtl*>(&source))
        CopyMenuEntries(m_items, other->m_items);
}

std::unique_ptr<CSkvItem> CUserMenuCtl::Clone() const {
    auto copy = std::make_unique<CUserMenuCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CUserMenuCtl::RemapScreens(std::span<const ScreenRenumber> table) {
    CCtl::RemapScreens(table);
    // An empty table renumbers nothing, so the entries' commands are left alone.
    if (table.empty()) return;
    for (const auto& item : m_items) item->Commands().RemapScreens(table);
}

bool CUserMenuCtl::ExecuteItem(size_t index) {
    if (index >= m_items.size()) return false;
    return m_items[index]->Commands().Execute(*this);
}

// Fails without touching the vector, so callers must check the result before using it.
HRESULT CUserMenuCtl::GetActionRecords(std::vector<ActionRecord>*) {
    return E_FAIL;
}

HRESULT CUserMenuCtl::SetActionRecords(const ActionRecord*, uint32_t) {
    return E_FAIL;
}

HRESULT CUserMenuCtl::SetActionOptions(uint8_t, uint16_t) {
    return E_FAIL;
}

HRESULT CUserMenuCtl::GetActionOptions(uint8_t*, uint32_t*) {
    return E_FAIL;
}

bool CUserMenuCtl::AllowsAction(uint32_t actionNameId) const {
    return actionNameId == kActionSendValue || actionNameId == kActionComment ||
           actionNameId == kActionJump;
}
