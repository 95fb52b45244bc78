#pragma once
// The interfaces of the suite's Channel Base Server. The editor programs
// against these alone, whichever object stands behind them: the in-process
// stand-in or a proxy to a server on another host.
//
// Every operation returns an HRESULT that counts as success when its low 16
// bits are 0 (ServerSucceeded). Out-parameters are pointers; a null one
// gives E_POINTER. Lists come back as vectors the caller owns. Names are
// UTF-16 in the records and QString elsewhere.

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/com/unknown.h"
#include "suite/channelrecords.h"

// The class of the server, created through the class registry.
inline const CLSID& ChannelBaseServerClsid() {
    static const CLSID id = MakeGuid("{37B2C911-88CF-493E-BE56-D6F3ADA1DE5A}");
    return id;
}

// Events of the server's calculation, raised on a thread of the server:
// a sink hands the work to its own thread before it touches anything else.
class IChannelValueEvents : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{C9712A11-E7CB-46C5-B750-3E9FEDE61DB5}");
        return id;
    }

    // Channel values may have changed: read them now. The argument is 0.
    virtual HRESULT OnEmulationTick(int32_t reserved) = 0;
    // Not raised by the stand-in; kept for the slot order.
    virtual HRESULT OnServerEvent(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
};

// Channel values, the calculation and the loaded channel base. The object
// also answers IConnectionPointContainer with a point for
// IChannelValueEvents.
class IChannelValue : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{8DC19932-5570-49C3-842D-0B2E06360C6E}");
        return id;
    }

    // Starts the calculation of the loaded base (mode is 1). *code is 0 when
    // it runs, else a code for the "Math server error code" message.
    virtual HRESULT StartCalculation(int32_t mode, int32_t* code) = 0;
    // Stops the calculation; no event is raised once this has returned.
    virtual HRESULT StopCalculation(int32_t mode) = 0;
    // Fills value and flags of every entry in use: the current value, and
    // kSlotChanged added when it differs from the value the entry held.
    // Entries of unknown channels are left as they are. The time of the
    // values comes back in seconds since the epoch and milliseconds.
    virtual HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                               int32_t* milliseconds) = 0;
    // Loads the channel base of a node from the project folder (mode is 1),
    // replacing the one loaded before and ending every login session. *code
    // is 0 on success, else a non-zero code for the error message.
    virtual HRESULT LoadChannelBase(int32_t mode, const QString& projectFolder,
                                    const QString& channelBaseName, int32_t* code) = 0;
    // Writes one attribute's raw 4 bytes for the operator of a session.
    virtual HRESULT WriteValue(int32_t session, uint16_t channel, uint8_t attribute,
                               uint32_t value) = 0;
    virtual HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t* value) = 0;
    // The result object of the loaded base (IChannelBaseResult).
    virtual HRESULT GetResultObject(IUnknown** out) = 0;
    // The attribute's value as text, at most 31 characters.
    virtual HRESULT ReadChannelText(uint16_t channel, uint8_t attribute, QString* text) = 0;
    // An operator comment, kept with the operator of the session; a text of
    // more than kMaxCommentLength UTF-16 units is refused.
    static constexpr int kMaxCommentLength = 256;
    virtual HRESULT WriteChannelComment(int32_t session, int64_t timeSeconds,
                                        const QString& text) = 0;
};

// Objects, channels and attributes of the loaded channel base.
class IChannelBase : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{F18EAA2B-EBBC-4926-952A-C25D381F500C}");
        return id;
    }

    // *state is non-zero when the server can answer.
    virtual HRESULT GetState(int32_t* state) = 0;
    virtual HRESULT GetObjectRecord(int32_t objectNumber, ObjectRec* out) = 0;
    virtual HRESULT GetChannelCount(int32_t objectNumber, int32_t* count) = 0;
    // Fills at most buffer.size() records; entries beyond the object's
    // channels are zeroed.
    virtual HRESULT GetChannelRecords(int32_t objectNumber, std::span<ObjChannelRec> buffer) = 0;
    virtual HRESULT GetObjects(std::vector<ObjectRec>* out) = 0;
    // The object is named by its name, or by its number when the name is
    // empty.
    virtual HRESULT GetObjectChannels(const ObjectRec& object, std::vector<ObjChannelRec>* out) = 0;
    // The attributes of the channel whose number the record holds.
    virtual HRESULT GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                                  std::vector<AttributeRec>* out) = 0;
    // Operations 8, 12 and 13 of the interface keep their places and their
    // arguments; a server that gives them no meaning answers E_NOTIMPL
    // (after E_POINTER for a null out-value, which is otherwise zeroed).
    virtual HRESULT Operation8(int32_t a, uint16_t b, int32_t c, int32_t d) = 0;
    // Number in, name out.
    virtual HRESULT GetObjectName(ObjectRec* object) = 0;
    // Channel number in; name, flags and limits out. CHANNELBASE_E_NOCHANNEL
    // when the base has no such channel.
    virtual HRESULT GetChannelById(ObjChannelRec* channel) = 0;
    // Attribute code in, name out.
    virtual HRESULT GetAttributeName(AttributeRec* attribute) = 0;
    virtual HRESULT Operation12(uint16_t a, int32_t b, int32_t* out) = 0;
    virtual HRESULT Operation13(uint16_t a, int32_t* out) = 0;
};

// Searching the channel base.
class IChannelLookup : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{15824B91-270C-48E7-ACBE-B161EE1FA2AC}");
        return id;
    }

    virtual HRESULT GetObjects(std::vector<ObjectRec>* out) = 0;
    // The channels whose names contain text (case-sensitive; empty text
    // matches all) of one object, or of every object for -1.
    virtual HRESULT FindChannels(const QString& text, int32_t objectNumber,
                                 std::vector<ObjChannelRec>* out) = 0;
};

// Operator login. Sessions belong to the loaded base; session numbers are
// positive and fit in 16 bits.
class IChannelLogin : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{0B6DDC8B-FF5F-4717-9429-F0D8EBCD729D}");
        return id;
    }

    // Logs the operator in again after a base load (reserved is 0).
    virtual HRESULT Relogin(const QString& operatorName, const QString& password, int32_t reserved,
                            int32_t* session) = 0;
    // *rights: low byte screen rights, high byte command rights. On failure
    // *session is -1 and *rights 0.
    virtual HRESULT Login(int32_t* session, uint16_t* rights, const QString& operatorName,
                          const QString& password) = 0;
    // Ends the session of that operator; the password must be right.
    virtual HRESULT Logout(int32_t session, const QString& operatorName,
                           const QString& password) = 0;
};

// The session side of the login, for the suite's controls; queried from the
// channel-value object.
class IChannelSessionInfo : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{CE7F34E2-923F-460C-8E9B-FADFA97A831B}");
        return id;
    }

    // The operator of a session; CHANNELBASE_E_NOSESSION for a number the
    // server did not hand out (or that ended).
    virtual HRESULT GetSessionOperator(int32_t session, QString* name) = 0;
    // Ends a session without the password, for a client that proved the
    // session is its own by other means (the TCP link's session token).
    virtual HRESULT EndSession(int32_t session) = 0;
};

// The server's extension block: the client hands over a buffer of its own,
// which the server fills. Queried from the channel-value object.
class IChannelExtension : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{091E2912-CB2D-457D-BB82-3E06D4A84DEC}");
        return id;
    }
    // The size of the block the server writes.
    static constexpr size_t kBlockSize = 900;

    // E_INVALIDARG for a buffer smaller than kBlockSize; the server never
    // writes beyond kBlockSize bytes.
    virtual HRESULT ExchangeBlock(std::span<uint8_t> buffer) = 0;
};

// Why the last LoadChannelBase failed, in words that name the file and the
// line at fault; queried from the channel-value object.
class IChannelLoadError : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{B2FB1E47-F421-4956-A9A1-6FA95BA88E05}");
        return id;
    }
    // Empty after a load that succeeded.
    virtual HRESULT GetLastLoadError(QString* text) = 0;
};

// The user-defined message dictionary; queried from the channel-value object.
class IUserMessages : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{44A41448-7703-47E8-9368-8931F567AD00}");
        return id;
    }

    // messageNumber is the position in the GetUserMessages list.
    virtual HRESULT AcknowledgeUserMessage(int32_t session, int64_t timeSeconds,
                                           int32_t messageNumber) = 0;
    virtual HRESULT GetUserMessages(std::vector<UserMessageRec>* out) = 0;
};

// The result object of a loaded channel base, handed to the suite's controls.
class IChannelBaseResult : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{CF42748E-0135-4BE6-9DEA-8DDBAE718C81}");
        return id;
    }

    virtual HRESULT GetChannelBaseName(QString* name) = 0;
    virtual HRESULT GetProjectFolder(QString* folder) = 0;
};
