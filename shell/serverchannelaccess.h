#pragma once
// The forms' channel access over the Channel Base Server's interfaces:
// channel records from the channel-base interface, values through the
// channel-value interface, and the operator's login session, which the
// server asks for with every write.

#include <QString>
#include <cstdint>
#include <functional>

#include "items/itemcontext.h"
#include "platform/com/comptr.h"
#include "suite/channelserver.h"

class CServerChannelAccess final : public IChannelAccess {
public:
    static constexpr int32_t kNoSession = -1;

    // Either pointer may be null; the calls that need it then give
    // E_NOINTERFACE. The login interface is queried from values.
    CServerChannelAccess(ComPtr<IChannelValue> values, ComPtr<IChannelBase> base);
    ~CServerChannelAccess() override;
    CServerChannelAccess(const CServerChannelAccess&) = delete;
    CServerChannelAccess& operator=(const CServerChannelAccess&) = delete;

    // Logs the operator in and keeps the session for the writes; a session
    // held before is ended first. On refusal no session is held (writes are
    // then refused by the server) and *rights is 0.
    HRESULT Login(const QString& operatorName, const QString& password, uint16_t* rights = nullptr);
    // Ends the session held (S_OK when none is); the session is forgotten
    // whatever the server answers, since a refused logout leaves nothing
    // this side could use.
    HRESULT Logout();
    int32_t Session() const { return m_sessionSource ? m_sessionSource() : m_session; }
    // Writes take their session from source (a login held elsewhere)
    // instead of one logged in here.
    void SetSessionSource(std::function<int32_t()> source) { m_sessionSource = std::move(source); }
    bool HasSession() const { return m_session != kNoSession; }

    // ----- IChannelAccess -----
    // kChannelNotFound when the base lacks the channel; valueFlags bit 0 is
    // the record's discrete flag.
    HRESULT GetChannelRecord(uint16_t channel, ChannelRecordInfo& out) override;
    // raw is left as it was when the read fails.
    HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t& raw) override;
    // Written as the operator of the session held: the server knows the
    // client by that session, so the form's operator number is not used.
    HRESULT WriteValue(uint16_t channel, uint8_t attribute, uint32_t raw,
                       int32_t operatorId) override;
    // From the channel-base interface: the record, and the channels of an
    // object; the attribute's text from the channel-value interface. The
    // server has no units or coding texts: those stay E_NOTIMPL.
    HRESULT GetChannelInfo(uint16_t channel, ObjChannelRec& out) override;
    HRESULT ReadValueText(uint16_t channel, uint8_t attribute, QString& out) override;
    HRESULT GetObjectChannels(uint16_t objectId, std::vector<ObjChannelRec>& out) override;

    IChannelValue* Values() const { return m_values.Get(); }
    IChannelBase* Base() const { return m_base.Get(); }

private:
    ComPtr<IChannelValue> m_values;
    ComPtr<IChannelBase> m_base;
    ComPtr<IChannelLogin> m_login;
    int32_t m_session = kNoSession;
    std::function<int32_t()> m_sessionSource;
    // Of the session held, for its logout.
    QString m_operatorName;
    QString m_password;
};
