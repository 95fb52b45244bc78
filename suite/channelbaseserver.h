#pragma once
// The in-process stand-in for the suite's Channel Base Server: one loaded
// channel base with its values, operators and login sessions, and a
// calculation that moves the values on a thread of its own and raises
// IChannelValueEvents from there.
//
// The editor reaches it only through the interfaces of channelserver.h and
// creates it through the class registry (RegisterChannelBaseServer).

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/com/classregistry.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelbasefile.h"
#include "suite/channelserver.h"

// Codes of LoadChannelBase.
constexpr int32_t kLoadOk = 0;
// empty name, relative folder, a name leaving the folder or holding a NUL
constexpr int32_t kLoadBadArguments = 1;
constexpr int32_t kLoadNotFound = 2;    // no such file
constexpr int32_t kLoadUnreadable = 3;  // cannot be read, or too large
constexpr int32_t kLoadInvalid = 4;     // the content is wrong (LastLoadError tells where)

// Codes of StartCalculation.
constexpr int32_t kCalcOk = 0;
constexpr int32_t kCalcNoBase = 1;  // no channel base is loaded
constexpr int32_t kCalcBusy = 2;    // restarted from within its own event before it ended

class CChannelBaseServer
    : public ComObject<IChannelValue, IChannelBase, IChannelLookup, IChannelLogin, IUserMessages,
                       IChannelSessionInfo, IChannelExtension, IChannelLoadError,
                       IConnectionPointContainer> {
public:
    static constexpr int kMaxSessions = 256;
    static constexpr int kMaxCommentLength = IChannelValue::kMaxCommentLength;
    static constexpr size_t kMaxKeptComments = 1000;

    struct Comment {
        QString operatorName;
        int64_t timeSeconds = 0;
        QString text;
    };
    struct Acknowledgement {
        QString operatorName;
        int64_t timeSeconds = 0;
        int32_t messageNumber = 0;
    };

    CChannelBaseServer();
    ~CChannelBaseServer() override;

    // IChannelValue
    HRESULT StartCalculation(int32_t mode, int32_t* code) override;
    HRESULT StopCalculation(int32_t mode) override;
    HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                       int32_t* milliseconds) override;
    // A refused request (kLoadBadArguments) changes nothing; any other
    // failed load leaves no base behind, its sessions ended.
    HRESULT LoadChannelBase(int32_t mode, const QString& projectFolder,
                            const QString& channelBaseName, int32_t* code) override;
    HRESULT WriteValue(int32_t session, uint16_t channel, uint8_t attribute,
                       uint32_t value) override;
    HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t* value) override;
    HRESULT GetResultObject(IUnknown** out) override;
    HRESULT ReadChannelText(uint16_t channel, uint8_t attribute, QString* text) override;
    HRESULT WriteChannelComment(int32_t session, int64_t timeSeconds, const QString& text) override;

    // IChannelBase (GetObjects also serves IChannelLookup)
    HRESULT GetState(int32_t* state) override;
    HRESULT GetObjectRecord(int32_t objectNumber, ObjectRec* out) override;
    HRESULT GetChannelCount(int32_t objectNumber, int32_t* count) override;
    HRESULT GetChannelRecords(int32_t objectNumber, std::span<ObjChannelRec> buffer) override;
    HRESULT GetObjects(std::vector<ObjectRec>* out) override;
    HRESULT GetObjectChannels(const ObjectRec& object, std::vector<ObjChannelRec>* out) override;
    HRESULT GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                          std::vector<AttributeRec>* out) override;
    HRESULT GetObjectName(ObjectRec* object) override;
    HRESULT GetChannelById(ObjChannelRec* channel) override;
    HRESULT GetAttributeName(AttributeRec* attribute) override;
    HRESULT Operation8(int32_t a, uint16_t b, int32_t c, int32_t d) override;
    HRESULT Operation12(uint16_t a, int32_t b, int32_t* out) override;
    HRESULT Operation13(uint16_t a, int32_t* out) override;

    // IChannelLookup
    HRESULT FindChannels(const QString& text, int32_t objectNumber,
                         std::vector<ObjChannelRec>* out) override;

    // IChannelLogin
    HRESULT Relogin(const QString& operatorName, const QString& password, int32_t reserved,
                    int32_t* session) override;
    HRESULT Login(int32_t* session, uint16_t* rights, const QString& operatorName,
                  const QString& password) override;
    HRESULT Logout(int32_t session, const QString& operatorName, const QString& password) override;

    // IUserMessages
    HRESULT AcknowledgeUserMessage(int32_t session, int64_t timeSeconds,
                                   int32_t messageNumber) override;
    HRESULT GetUserMessages(std::vector<UserMessageRec>* out) override;

    // IChannelSessionInfo
    HRESULT GetSessionOperator(int32_t session, QString* name) override;
    HRESULT EndSession(int32_t session) override;

    // IChannelExtension: the block holds the loaded base's name (UTF-16,
    // NUL-ended, at most 63 characters), zeros after it.
    HRESULT ExchangeBlock(std::span<uint8_t> buffer) override;

    // IChannelLoadError
    HRESULT GetLastLoadError(QString* text) override;

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override;

    // The stand-in's own, for the tests and diagnostics.
    QString LastLoadError() const;
    bool IsCalculating() const;
    // The rights word of a live session (screens low byte, commands high).
    HRESULT SessionRights(int32_t session, uint16_t* rights) const;
    std::vector<Comment> Comments() const;
    std::vector<Acknowledgement> Acknowledgements() const;

private:
    struct LiveChannel {
        const ChannelDef* def = nullptr;  // into m_base
        uint16_t object = 0;
        std::map<uint8_t, uint32_t> values;  // attribute code -> raw value
    };
    struct Session {
        size_t operatorIndex = 0;
    };
    // Shared by the server and its calculation thread, which may outlive the
    // server by the end of one event when the server is released from within it.
    struct CalcControl {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
    };

    static void CalculationLoop(CChannelBaseServer* self, std::shared_ptr<CalcControl> control,
                                std::chrono::milliseconds interval);
    void CalculationStep();
    void RaiseTick();
    // Stops the thread; joins it unless called on it.
    void StopWorker();

    // All below with m_mutex held.
    const LiveChannel* FindChannel(uint16_t number) const;
    LiveChannel* FindChannel(uint16_t number);
    const ObjectDef* FindObject(int32_t number) const;
    std::optional<uint32_t> AttributeValue(const LiveChannel& channel, uint8_t attribute) const;
    const Session* FindSession(int32_t session) const;
    ObjChannelRec ChannelRecord(const ChannelDef& def) const;
    HRESULT CheckOut(const void* out) const;
    HRESULT DoLogin(const QString& operatorName, const QString& password, int32_t* session,
                    uint16_t* rights);

    mutable std::mutex m_mutex;  // everything of the base and the sessions
    std::unique_ptr<ChannelBaseDef> m_base;
    QString m_projectFolder;
    QString m_baseName;
    QString m_lastLoadError;
    uint64_t m_generation = 0;  // counts loads, so a slow login cannot land in a newer base
    std::vector<LiveChannel> m_channels;
    std::unordered_map<uint16_t, size_t> m_channelIndex;
    std::map<int32_t, Session> m_sessions;
    std::vector<Comment> m_comments;
    std::vector<Acknowledgement> m_acks;
    std::chrono::steady_clock::time_point m_calcStart;

    std::mutex m_calcMutex;  // starting and stopping; never held by the calculation thread
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerId{};
    std::atomic<bool> m_running{false};
    std::shared_ptr<CalcControl> m_control;

    CConnectionPoint<IChannelValueEvents> m_events{*this};
};

// Registers the server's class id with its factory; false when it is
// registered already.
bool RegisterChannelBaseServer(ClassRegistry& registry);
