/*
 * Carries the forms' reads and writes to the server's interfaces and gives back the server's
 * codes, except that a missing channel becomes the forms' own kChannelNotFound. Data read from the
 * server reaches the caller's argument only after a successful answer, so a failed read leaves
 * what the caller had. Writes go out under Session(), which asks the session source when one is
 * set and otherwise uses the session that Login stored here.
 */
#include "shell/serverchannelaccess.h"

#include <utility>

CServerChannelAccess::CServerChannelAccess(ComPtr<IChannelValue> values, ComPtr<IChannelBase> base)
    : m_values(std::move(values)), m_base(std::move(base)) {
    // Queried from the member, because the parameter was emptied by the move above.
    if (m_values) m_login = m_values.As<IChannelLogin>();
}

CServerChannelAccess::~CServerChannelAccess() = default;

HRESULT CServerChannelAccess::Login(const QString& operatorName, const QString& password,
                                    uint16_t* rights) {
    if (rights) *rights = 0;
    if (!m_login) return E_NOINTERFACE;
    // Two sessions of one editor would leave the first open on the server
    // until its next base load.
    if (HasSession()) Logout();
    // Starting from kNoSession lets the test below catch a server that reports success without
    // handing out a session.
    int32_t session = kNoSession;
    uint16_t granted = 0;
    const HRESULT hr = m_login->Login(&session, &granted, operatorName, password);
    // Success without a session is turned into E_FAIL. The name and password are stored only past
    // this point, so they are not kept for a login that failed.
    if (!ServerSucceeded(hr) || session == kNoSession) return ServerSucceeded(hr) ? E_FAIL : hr;
    m_session = session;
    m_operatorName = operatorName;
    m_password = password;
    if (rights) *rights = granted;
    return hr;
}

HRESULT CServerChannelAccess::Logout() {
    // Looks at m_session alone: a session that comes from the session source is not ended here.
    if (!HasSession()) return S_OK;
    // The fields are emptied before the server is called, and the locals carry the values into the
    // call.
    const int32_t session = std::exchange(m_session, kNoSession);
    const QString name = std::exchange(m_operatorName, QString());
    const QString password = std::exchange(m_password, QString());
    if (!m_login) return E_NOINTERFACE;
    return m_login->Logout(session, name, password);
}

HRESULT CServerChannelAccess::GetChannelRecord(uint16_t channel, ChannelRecordInfo& out) {
    if (!m_base) return E_NOINTERFACE;
    ObjChannelRec record;
    record.channel = channel;
    const HRESULT hr = m_base->GetChannelById(&record);
    // Tested ahead of the general check, so that a missing channel is not passed on as a server
    // failure.
    if (hr == CHANNELBASE_E_NOCHANNEL) return kChannelNotFound;
    if (!ServerSucceeded(hr)) return hr;
    // Only the discrete flag: the forms take any non-zero word for an
    // integer channel.
    out.valueFlags = record.flags & kChannelDiscrete;
    out.exists = true;
    return hr;
}

HRESULT CServerChannelAccess::ReadValue(uint16_t channel, uint8_t attribute, uint32_t& raw) {
    if (!m_values) return E_NOINTERFACE;
    uint32_t value = 0;
    const HRESULT hr = m_values->ReadValue(channel, attribute, &value);
    if (ServerSucceeded(hr)) raw = value;
    return hr;
}

HRESULT CServerChannelAccess::WriteValue(uint16_t channel, uint8_t attribute, uint32_t raw,
                                         int32_t) {
    if (!m_values) return E_NOINTERFACE;
    // The session is fetched anew for each write, so a login or logout at the source counts from
    // the next write on.
    return m_values->WriteValue(Session(), channel, attribute, raw);
}

HRESULT CServerChannelAccess::GetChannelInfo(uint16_t channel, ObjChannelRec& out) {
    if (!m_base) return E_NOINTERFACE;
    ObjChannelRec record;
    record.channel = channel;
    const HRESULT hr = m_base->GetChannelById(&record);
    if (hr == CHANNELBASE_E_NOCHANNEL) return kChannelNotFound;
    if (ServerSucceeded(hr)) out = record;
    return hr;
}

HRESULT CServerChannelAccess::ReadValueText(uint16_t channel, uint8_t attribute, QString& out) {
    if (!m_values) return E_NOINTERFACE;
    QString text;
    const HRESULT hr = m_values->ReadChannelText(channel, attribute, &text);
    // A longer text is cut: of 40 characters the first 31 are kept.
    if (ServerSucceeded(hr)) out = text.left(31);
    return hr;
}

HRESULT CServerChannelAccess::GetObjectChannels(uint16_t objectId,
                                                std::vector<ObjChannelRec>& out) {
    if (!m_base) return E_NOINTERFACE;
    int32_t count = 0;
    HRESULT hr = m_base->GetChannelCount(objectId, &count);
    if (!ServerSucceeded(hr)) return hr;
    // A server's count is outside input too: an object has at most one
    // channel per channel number.
    if (count < 0 || count > 0xFFFF) return E_FAIL;
    // The range test must come first, since a count of -1 cast to size_t would ask for an enormous
    // vector. The vector is sized before the call, so a count of 3 hands over three default
    // records to fill.
    std::vector<ObjChannelRec> records(static_cast<size_t>(count));
    hr = m_base->GetChannelRecords(objectId, records);
    if (ServerSucceeded(hr)) out = std::move(records);
    return hr;
}
