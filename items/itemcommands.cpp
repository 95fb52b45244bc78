/*
 * Answers the command interface of forms. The CSkvItem versions refuse with E_NOTIMPL and allow no
 * action, while CCtl overrides them to work on its command list, which may be absent until records
 * are first set. IsActionAllowed is shared and reaches the class's own answer through
 * AllowsAction.
 */
#include "items/itemcommands.h"

#include "items/actionrecord.h"
#include "items/ctl.h"
#include "items/icommandlist.h"
#include "items/skvitem.h"

const IID& IItemCommands::Iid() {
    static const IID iid = MakeGuid("{114852D6-B757-4648-8BA8-D152029A2404}");
    return iid;
}

// ----- CSkvItem: forms without commands -----

HRESULT CSkvItem::GetActionRecords(std::vector<ActionRecord>*) {
    return E_NOTIMPL;
}

HRESULT CSkvItem::SetActionRecords(const ActionRecord*, uint32_t) {
    return E_NOTIMPL;
}

HRESULT CSkvItem::SetActionOptions(uint8_t, uint16_t) {
    return E_NOTIMPL;
}

HRESULT CSkvItem::GetActionOptions(uint8_t*, uint32_t*) {
    return E_NOTIMPL;
}

HRESULT CSkvItem::IsActionAllowed(uint32_t actionNameId, bool* allowed) {
    if (!allowed) return E_POINTER;
    *allowed = AllowsAction(actionNameId);
    return S_OK;
}

bool CSkvItem::AllowsAction(uint32_t) const {
    return false;
}

// ----- CCtl: through the form's command list -----

bool CCtl::AllowsAction(uint32_t) const {
    return true;
}

HRESULT CCtl::GetActionRecords(std::vector<ActionRecord>* records) {
    if (!records) return E_POINTER;
    records->clear();
    if (!m_commands || m_commands->Count() == 0) return S_OK;
    if (!m_commands->ToActionRecords(*records)) {
        // A conversion that fails part way may have added records, so they are dropped and the
        // caller gets none with the error.
        records->clear();
        return E_NOTIMPL;
    }
    return S_OK;
}

HRESULT CCtl::SetActionRecords(const ActionRecord* records, uint32_t count) {
    // Runs before the null test so that (nullptr, 0) still empties an existing list, although the
    // call then returns S_FALSE.
    if (count == 0 && m_commands && !m_commands->FromActionRecords(nullptr, 0)) return E_NOTIMPL;
    if (!records) return S_FALSE;
    if (m_commands) return m_commands->FromActionRecords(records, count) ? S_OK : E_NOTIMPL;
    // The list is kept only when it could take the records.
    std::unique_ptr<ICommandList> list = ICommandList::Create();
    if (!list) return E_FAIL;
    if (!list->FromActionRecords(records, count)) return E_NOTIMPL;
    m_commands = std::move(list);
    return S_OK;
}

HRESULT CCtl::SetActionOptions(uint8_t accessMask, uint16_t flags) {
    if (!m_commands) return S_FALSE;
    // The list takes flags first and mask second, the reverse of this method's order.
    return m_commands->SetOptions(flags, accessMask) ? S_OK : E_NOTIMPL;
}

HRESULT CCtl::GetActionOptions(uint8_t* accessMask, uint32_t* flags) {
    // One null pointer is enough to leave both outputs unwritten.
    if (!accessMask || !flags) return S_FALSE;
    *accessMask = m_commands ? m_commands->AccessMask() : 255;
    *flags = m_commands ? m_commands->Flags() : 0;
    return S_OK;
}
