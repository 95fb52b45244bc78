#include "suite/channelbaseserver.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QtDebug>
#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/io/cnumbers.h"
#include "platform/io/paths.h"
#include "suite/attributenames.h"

namespace {

class CChannelBaseResult : public ComObject<IChannelBaseResult> {
public:
    CChannelBaseResult(QString name, QString folder)
        : m_name(std::move(name)), m_folder(std::move(folder)) {}
    HRESULT GetChannelBaseName(QString* name) override {
        if (!name) return E_POINTER;
        *name = m_name;
        return S_OK;
    }
    HRESULT GetProjectFolder(QString* folder) override {
        if (!folder) return E_POINTER;
        *folder = m_folder;
        return S_OK;
    }

private:
    const QString m_name;
    const QString m_folder;
};

// A hash no password matches in practice, checked for an unknown operator so
// that a refusal takes as long as for a known one.
QString DummyHash(int iterations) {
    return QStringLiteral("pbkdf2-sha256:%1:%2:%3")
        .arg(QString::number(iterations), QString(32, u'0'), QString(64, u'0'));
}

}  // namespace

CChannelBaseServer::CChannelBaseServer() = default;

CChannelBaseServer::~CChannelBaseServer() {
    if (std::this_thread::get_id() == m_workerId.load()) {
        // Released from within one of its own events: the thread cannot be
        // joined from itself, so it is told to end and left to do so; it
        // touches nothing of the server after the event returns.
        {
            std::lock_guard lock(m_control->mutex);
            m_control->stop = true;
        }
        m_worker.detach();
        return;
    }
    StopWorker();
}

// ---- calculation ----

void CChannelBaseServer::CalculationLoop(CChannelBaseServer* self,
                                         std::shared_ptr<CalcControl> control,
                                         std::chrono::milliseconds interval) {
    for (;;) {
        {
            std::unique_lock lock(control->mutex);
            if (control->wake.wait_for(lock, interval, [&] { return control->stop; })) return;
        }
        // The server is alive here: its destructor joins this thread, or,
        // run on this thread, happens inside the event below.
        self->CalculationStep();
        self->RaiseTick();
        // From here on only control may be touched.
    }
}

void CChannelBaseServer::CalculationStep() {
    std::lock_guard lock(m_mutex);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_calcStart).count();
    for (LiveChannel& channel : m_channels)
        if (channel.def->rule)
            channel.values[kAttrValue] =
                EvaluateRule(*channel.def->rule, channel.def->discrete, elapsed);
}

void CChannelBaseServer::RaiseTick() {
    m_events.Fire([](IChannelValueEvents& sink) { sink.OnEmulationTick(0); });
}

void CChannelBaseServer::StopWorker() {
    m_running.store(false);
    if (std::this_thread::get_id() == m_workerId.load()) {
        // From within an event: the thread ends when the event returns and
        // is joined by the next start, stop or the destructor.
        std::lock_guard lock(m_control->mutex);
        m_control->stop = true;
        return;
    }
    std::lock_guard calc(m_calcMutex);
    if (!m_worker.joinable()) return;
    {
        std::lock_guard lock(m_control->mutex);
        m_control->stop = true;
    }
    m_control->wake.notify_all();
    m_worker.join();
    m_workerId.store({});
}

HRESULT CChannelBaseServer::StartCalculation(int32_t, int32_t* code) {
    if (!code) return E_POINTER;
    *code = kCalcOk;
    const bool onWorker = std::this_thread::get_id() == m_workerId.load();
    if (onWorker) {
        std::lock_guard lock(m_control->mutex);
        if (m_control->stop) {
            *code = kCalcBusy;
            return E_UNEXPECTED;
        }
        return S_OK;  // running already
    }
    std::lock_guard calc(m_calcMutex);
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_control->mutex);
            if (!m_control->stop) return S_OK;  // running already
        }
        m_worker.join();  // asked to stop from within an event; it is ending
        m_workerId.store({});
    }
    std::chrono::milliseconds interval;
    {
        std::lock_guard lock(m_mutex);
        if (!m_base) {
            *code = kCalcNoBase;
            return CHANNELBASE_E_NOTLOADED;
        }
        interval = std::chrono::milliseconds(m_base->intervalMs);
        m_calcStart = std::chrono::steady_clock::now();
    }
    m_control = std::make_shared<CalcControl>();
    // The thread waits for this lock first, so it knows its id is set before
    // any of its events can ask.
    std::lock_guard lock(m_control->mutex);
    m_worker = std::thread(&CChannelBaseServer::CalculationLoop, this, m_control, interval);
    m_workerId.store(m_worker.get_id());
    m_running.store(true);
    return S_OK;
}

HRESULT CChannelBaseServer::StopCalculation(int32_t) {
    StopWorker();
    return S_OK;
}

bool CChannelBaseServer::IsCalculating() const {
    return m_running.load();
}

// ---- lookups, with m_mutex held ----

const CChannelBaseServer::LiveChannel* CChannelBaseServer::FindChannel(uint16_t number) const {
    const auto it = m_channelIndex.find(number);
    return it == m_channelIndex.end() ? nullptr : &m_channels[it->second];
}

CChannelBaseServer::LiveChannel* CChannelBaseServer::FindChannel(uint16_t number) {
    const auto it = m_channelIndex.find(number);
    return it == m_channelIndex.end() ? nullptr : &m_channels[it->second];
}

const ObjectDef* CChannelBaseServer::FindObject(int32_t number) const {
    if (!m_base) return nullptr;
    for (const ObjectDef& object : m_base->objects)
        if (object.number == number) return &object;
    return nullptr;
}

std::optional<uint32_t> CChannelBaseServer::AttributeValue(const LiveChannel& channel,
                                                           uint8_t attribute) const {
    if (channel.def->discrete && IsBitAttribute(attribute)) {
        const uint32_t value = channel.values.at(kAttrValue);
        return (value >> (attribute - kAttrFirstBit)) & 1u;
    }
    const auto it = channel.values.find(attribute);
    if (it == channel.values.end()) return std::nullopt;
    return it->second;
}

const CChannelBaseServer::Session* CChannelBaseServer::FindSession(int32_t session) const {
    const auto it = m_sessions.find(session);
    return it == m_sessions.end() ? nullptr : &it->second;
}

ObjChannelRec CChannelBaseServer::ChannelRecord(const ChannelDef& def) const {
    ObjChannelRec rec;
    SetRecordText(rec.name, def.name);
    rec.channel = def.number;
    rec.flags = def.discrete ? kChannelDiscrete : 0;
    rec.minimum = def.minimum;
    rec.maximum = def.maximum;
    return rec;
}

// ---- loading ----

HRESULT CChannelBaseServer::LoadChannelBase(int32_t, const QString& projectFolder,
                                            const QString& channelBaseName, int32_t* code) {
    if (!code) return E_POINTER;

    // A request the server refuses outright changes nothing: the base
    // loaded, its sessions and the calculation stay as they are.
    QString error;
    std::optional<QString> path;
    if (projectFolder.isEmpty() || !QDir::isAbsolutePath(projectFolder) ||
        channelBaseName.isEmpty())
        error = QStringLiteral("a channel base needs an absolute project folder and a name");
    // The file system would take the text before a NUL for the whole name.
    else if (projectFolder.contains(QChar(0)) || channelBaseName.contains(QChar(0)))
        error = QStringLiteral("a channel base name or folder with a NUL is no name");
    else if (!(path =
                   ResolveUnder(projectFolder,
                                channelBaseName + QLatin1StringView(ChannelBaseFile::kExtension))))
        error = QStringLiteral("the channel base name \"%1\" leaves the project folder")
                    .arg(channelBaseName);
    if (!path) {
        std::lock_guard lock(m_mutex);
        *code = kLoadBadArguments;
        m_lastLoadError = error;
        qWarning("channel base not loaded: %s", qUtf8Printable(error));
        return CHANNELBASE_E_LOADFAILED;
    }

    StopWorker();
    int32_t result = kLoadOk;
    ChannelBaseFileFault fault = ChannelBaseFileFault::None;
    std::optional<ChannelBaseDef> def = ChannelBaseFile::Load(*path, &error, &fault);
    if (fault == ChannelBaseFileFault::NotFound)
        result = kLoadNotFound;
    else if (fault == ChannelBaseFileFault::Unreadable)
        result = kLoadUnreadable;
    else if (!def)
        result = kLoadInvalid;

    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_sessions.clear();
    m_comments.clear();
    m_acks.clear();
    m_channels.clear();
    m_channelIndex.clear();
    m_base.reset();
    m_projectFolder.clear();
    m_baseName.clear();
    *code = result;
    if (result != kLoadOk) {
        m_lastLoadError = error;
        qWarning("channel base not loaded: %s", qUtf8Printable(error));
        return CHANNELBASE_E_LOADFAILED;
    }
    m_lastLoadError.clear();
    m_base = std::make_unique<ChannelBaseDef>(std::move(*def));
    m_projectFolder = projectFolder;
    m_baseName = channelBaseName;
    for (const ObjectDef& object : m_base->objects) {
        for (const ChannelDef& channel : object.channels) {
            LiveChannel live;
            live.def = &channel;
            live.object = object.number;
            live.values[kAttrValue] = channel.value;
            if (!channel.discrete) {
                live.values[kAttrHighLimit] = std::bit_cast<uint32_t>(channel.maximum);
                live.values[kAttrLowLimit] = std::bit_cast<uint32_t>(channel.minimum);
            }
            for (const auto& [attribute, value] : channel.attributes)
                live.values[attribute] = value;
            m_channelIndex.emplace(channel.number, m_channels.size());
            m_channels.push_back(std::move(live));
        }
    }
    return S_OK;
}

QString CChannelBaseServer::LastLoadError() const {
    std::lock_guard lock(m_mutex);
    return m_lastLoadError;
}

HRESULT CChannelBaseServer::GetLastLoadError(QString* text) {
    if (!text) return E_POINTER;
    *text = LastLoadError();
    return S_OK;
}

HRESULT CChannelBaseServer::GetResultObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    ComPtr<CChannelBaseResult> result = MakeCom<CChannelBaseResult>(m_baseName, m_projectFolder);
    *out = result->Identity();
    (void)result.Detach();
    return S_OK;
}

// ---- values ----

HRESULT CChannelBaseServer::ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                                       int32_t* milliseconds) {
    if (!seconds || !milliseconds) return E_POINTER;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    *seconds = now / 1000;
    *milliseconds = int32_t(now % 1000);
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    for (ChannelSlot& slot : table) {
        if (slot.channel == 0xFFFF || slot.attribute == 255) continue;
        const LiveChannel* channel = FindChannel(slot.channel);
        if (!channel) continue;
        const auto value = AttributeValue(*channel, slot.attribute);
        if (!value) continue;
        if (slot.value != *value) {
            slot.value = *value;
            slot.flags |= kSlotChanged;
        }
    }
    return S_OK;
}

HRESULT CChannelBaseServer::ReadValue(uint16_t channel, uint8_t attribute, uint32_t* value) {
    if (!value) return E_POINTER;
    *value = 0;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const LiveChannel* live = FindChannel(channel);
    if (!live) return CHANNELBASE_E_NOCHANNEL;
    const auto v = AttributeValue(*live, attribute);
    if (!v) return CHANNELBASE_E_NOATTRIBUTE;
    *value = *v;
    return S_OK;
}

HRESULT CChannelBaseServer::WriteValue(int32_t session, uint16_t channel, uint8_t attribute,
                                       uint32_t value) {
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const Session* s = FindSession(session);
    if (!s) return CHANNELBASE_E_NOSESSION;
    LiveChannel* live = FindChannel(channel);
    if (!live) return CHANNELBASE_E_NOCHANNEL;
    if (!AttributeValue(*live, attribute)) return CHANNELBASE_E_NOATTRIBUTE;
    const uint8_t access = live->def->access;
    if (access != 0 && (access & m_base->operators[s->operatorIndex].commandRights) == 0)
        return E_ACCESSDENIED;
    // An analog value that is no number would break every form that shows it.
    if (!live->def->discrete && !std::isfinite(std::bit_cast<float>(value))) return E_INVALIDARG;
    if (live->def->discrete && IsBitAttribute(attribute)) {
        const uint32_t bit = 1u << (attribute - kAttrFirstBit);
        uint32_t& v = live->values[kAttrValue];
        v = value != 0 ? (v | bit) : (v & ~bit);
    } else {
        live->values[attribute] = value;
    }
    return S_OK;
}

HRESULT CChannelBaseServer::ReadChannelText(uint16_t channel, uint8_t attribute, QString* text) {
    if (!text) return E_POINTER;
    text->clear();
    uint32_t raw = 0;
    bool discrete = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_base) return CHANNELBASE_E_NOTLOADED;
        const LiveChannel* live = FindChannel(channel);
        if (!live) return CHANNELBASE_E_NOCHANNEL;
        const auto v = AttributeValue(*live, attribute);
        if (!v) return CHANNELBASE_E_NOATTRIBUTE;
        raw = *v;
        discrete = live->def->discrete;
    }
    *text =
        discrete ? QString::number(int32_t(raw)) : FormatC("%g", double(std::bit_cast<float>(raw)));
    text->truncate(31);
    return S_OK;
}

HRESULT CChannelBaseServer::WriteChannelComment(int32_t session, int64_t timeSeconds,
                                                const QString& text) {
    if (text.size() > kMaxCommentLength) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const Session* s = FindSession(session);
    if (!s) return CHANNELBASE_E_NOSESSION;
    if (m_comments.size() >= kMaxKeptComments) m_comments.erase(m_comments.begin());
    m_comments.push_back({m_base->operators[s->operatorIndex].name, timeSeconds, text});
    return S_OK;
}

std::vector<CChannelBaseServer::Comment> CChannelBaseServer::Comments() const {
    std::lock_guard lock(m_mutex);
    return m_comments;
}

// ---- objects, channels, attributes ----

HRESULT CChannelBaseServer::GetState(int32_t* state) {
    if (!state) return E_POINTER;
    *state = 1;  // answers whether a base is loaded or not
    return S_OK;
}

HRESULT CChannelBaseServer::GetObjectRecord(int32_t objectNumber, ObjectRec* out) {
    if (!out) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const ObjectDef* object = FindObject(objectNumber);
    if (!object) return CHANNELBASE_E_NOOBJECT;
    *out = ObjectRec{};
    SetRecordText(out->name, object->name);
    out->number = object->number;
    return S_OK;
}

HRESULT CChannelBaseServer::GetChannelCount(int32_t objectNumber, int32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const ObjectDef* object = FindObject(objectNumber);
    if (!object) return CHANNELBASE_E_NOOBJECT;
    *count = int32_t(object->channels.size());
    return S_OK;
}

HRESULT CChannelBaseServer::GetChannelRecords(int32_t objectNumber,
                                              std::span<ObjChannelRec> buffer) {
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const ObjectDef* object = FindObject(objectNumber);
    if (!object) return CHANNELBASE_E_NOOBJECT;
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] =
            i < object->channels.size() ? ChannelRecord(object->channels[i]) : ObjChannelRec{};
    return S_OK;
}

HRESULT CChannelBaseServer::GetObjects(std::vector<ObjectRec>* out) {
    if (!out) return E_POINTER;
    out->clear();
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    for (const ObjectDef& object : m_base->objects) {
        ObjectRec rec;
        SetRecordText(rec.name, object.name);
        rec.number = object.number;
        out->push_back(rec);
    }
    return S_OK;
}

HRESULT CChannelBaseServer::GetObjectChannels(const ObjectRec& objectRec,
                                              std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    out->clear();
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const QString name = RecordText(objectRec.name);
    const ObjectDef* object = nullptr;
    if (name.isEmpty()) {
        object = FindObject(objectRec.number);
    } else {
        for (const ObjectDef& o : m_base->objects)
            if (o.name == name) object = &o;
    }
    if (!object) return CHANNELBASE_E_NOOBJECT;
    for (const ChannelDef& channel : object->channels) out->push_back(ChannelRecord(channel));
    return S_OK;
}

HRESULT CChannelBaseServer::GetAttributes(int32_t, const ObjChannelRec& channel,
                                          std::vector<AttributeRec>* out) {
    if (!out) return E_POINTER;
    out->clear();
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const LiveChannel* live = FindChannel(channel.channel);
    if (!live) return CHANNELBASE_E_NOCHANNEL;
    std::vector<uint8_t> codes;
    for (const auto& entry : live->values) codes.push_back(entry.first);
    if (live->def->discrete)
        for (int code = kAttrFirstBit; code <= kAttrLastBit; ++code) codes.push_back(uint8_t(code));
    std::sort(codes.begin(), codes.end());
    for (uint8_t code : codes) {
        AttributeRec rec;
        SetRecordText(rec.name, ChannelAttributeName(code));
        rec.code = code;
        out->push_back(rec);
    }
    return S_OK;
}

HRESULT CChannelBaseServer::GetObjectName(ObjectRec* object) {
    if (!object) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const ObjectDef* def = FindObject(object->number);
    if (!def) return CHANNELBASE_E_NOOBJECT;
    SetRecordText(object->name, def->name);
    return S_OK;
}

HRESULT CChannelBaseServer::GetChannelById(ObjChannelRec* channel) {
    if (!channel) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const LiveChannel* live = FindChannel(channel->channel);
    if (!live) return CHANNELBASE_E_NOCHANNEL;
    *channel = ChannelRecord(*live->def);
    return S_OK;
}

HRESULT CChannelBaseServer::GetAttributeName(AttributeRec* attribute) {
    if (!attribute) return E_POINTER;
    const QString name =
        attribute->code <= 255 ? ChannelAttributeName(int(attribute->code)) : QString();
    if (name.isEmpty()) return CHANNELBASE_E_NOATTRIBUTE;
    SetRecordText(attribute->name, name);
    return S_OK;
}

// The suite's forms may call these; this server has nothing to do for them.
HRESULT CChannelBaseServer::Operation8(int32_t, uint16_t, int32_t, int32_t) {
    return E_NOTIMPL;
}

HRESULT CChannelBaseServer::Operation12(uint16_t, int32_t, int32_t* out) {
    if (!out) return E_POINTER;
    *out = 0;
    return E_NOTIMPL;
}

HRESULT CChannelBaseServer::Operation13(uint16_t, int32_t* out) {
    if (!out) return E_POINTER;
    *out = 0;
    return E_NOTIMPL;
}

HRESULT CChannelBaseServer::FindChannels(const QString& text, int32_t objectNumber,
                                         std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    out->clear();
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    if (objectNumber != -1 && !FindObject(objectNumber)) return CHANNELBASE_E_NOOBJECT;
    for (const ObjectDef& object : m_base->objects) {
        if (objectNumber != -1 && object.number != objectNumber) continue;
        for (const ChannelDef& channel : object.channels)
            if (text.isEmpty() || channel.name.contains(text, Qt::CaseSensitive))
                out->push_back(ChannelRecord(channel));
    }
    return S_OK;
}

// ---- login ----

HRESULT CChannelBaseServer::DoLogin(const QString& operatorName, const QString& password,
                                    int32_t* session, uint16_t* rights) {
    QString hash;
    size_t index = 0;
    bool known = false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_base) return CHANNELBASE_E_NOTLOADED;
        generation = m_generation;
        const auto& operators = m_base->operators;
        for (size_t i = 0; i < operators.size(); ++i) {
            if (operators[i].name == operatorName) {
                hash = operators[i].passwordHash;
                index = i;
                known = true;
            }
        }
        if (!known)
            hash = DummyHash(operators.empty()
                                 ? kMinPasswordIterations
                                 : PasswordHashIterations(operators.front().passwordHash));
    }
    // The key derivation is slow on purpose: it runs without the lock.
    const bool verified = VerifyPassword(password, hash);
    if (!verified || !known) return CHANNELBASE_E_LOGINREFUSED;

    std::lock_guard lock(m_mutex);
    if (generation != m_generation)
        return CHANNELBASE_E_LOGINREFUSED;  // another base came meanwhile
    if (m_sessions.size() >= size_t(kMaxSessions)) return CHANNELBASE_E_TOOMANYSESSIONS;
    // Session numbers are positive and fit in 16 bits: the editor hands the
    // low 16 bits of its session word to the logout.
    int32_t id = 0;
    do {
        id = int32_t(QRandomGenerator::system()->bounded(1, 0x8000));
    } while (m_sessions.contains(id));
    m_sessions.emplace(id, Session{index});
    *session = id;
    if (rights) {
        const OperatorDef& op = m_base->operators[index];
        *rights = uint16_t(op.screenRights | (op.commandRights << 8));
    }
    return S_OK;
}

HRESULT CChannelBaseServer::Login(int32_t* session, uint16_t* rights, const QString& operatorName,
                                  const QString& password) {
    if (!session || !rights) return E_POINTER;
    *session = -1;
    *rights = 0;
    return DoLogin(operatorName, password, session, rights);
}

HRESULT CChannelBaseServer::Relogin(const QString& operatorName, const QString& password, int32_t,
                                    int32_t* session) {
    if (!session) return E_POINTER;
    *session = -1;
    return DoLogin(operatorName, password, session, nullptr);
}

HRESULT CChannelBaseServer::Logout(int32_t session, const QString& operatorName,
                                   const QString& password) {
    QString hash;
    uint64_t generation = 0;
    size_t index = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_base) return CHANNELBASE_E_NOTLOADED;
        const Session* s = FindSession(session);
        if (!s) return CHANNELBASE_E_NOSESSION;
        index = s->operatorIndex;
        const OperatorDef& op = m_base->operators[index];
        if (op.name != operatorName) return CHANNELBASE_E_LOGINREFUSED;
        hash = op.passwordHash;
        generation = m_generation;
    }
    if (!VerifyPassword(password, hash)) return CHANNELBASE_E_LOGINREFUSED;
    std::lock_guard lock(m_mutex);
    const Session* s = FindSession(session);
    if (generation != m_generation || !s || s->operatorIndex != index)
        return CHANNELBASE_E_NOSESSION;
    m_sessions.erase(session);
    return S_OK;
}

// ---- session info and the extension block ----

HRESULT CChannelBaseServer::GetSessionOperator(int32_t session, QString* name) {
    if (!name) return E_POINTER;
    name->clear();
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const Session* s = FindSession(session);
    if (!s) return CHANNELBASE_E_NOSESSION;
    *name = m_base->operators[s->operatorIndex].name;
    return S_OK;
}

HRESULT CChannelBaseServer::SessionRights(int32_t session, uint16_t* rights) const {
    if (!rights) return E_POINTER;
    *rights = 0;
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const Session* s = FindSession(session);
    if (!s) return CHANNELBASE_E_NOSESSION;
    const OperatorDef& op = m_base->operators[s->operatorIndex];
    *rights = uint16_t(op.screenRights | (op.commandRights << 8));
    return S_OK;
}

HRESULT CChannelBaseServer::EndSession(int32_t session) {
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    if (!FindSession(session)) return CHANNELBASE_E_NOSESSION;
    m_sessions.erase(session);
    return S_OK;
}

HRESULT CChannelBaseServer::ExchangeBlock(std::span<uint8_t> buffer) {
    if (buffer.size() < kBlockSize) return E_INVALIDARG;
    std::fill(buffer.begin(), buffer.begin() + kBlockSize, uint8_t(0));
    std::lock_guard lock(m_mutex);
    const QString name = m_baseName.left(63);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        buffer[size_t(2 * i)] = uint8_t(c & 0xFF);
        buffer[size_t(2 * i + 1)] = uint8_t(c >> 8);
    }
    return S_OK;
}

// ---- user messages ----

HRESULT CChannelBaseServer::AcknowledgeUserMessage(int32_t session, int64_t timeSeconds,
                                                   int32_t messageNumber) {
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    const Session* s = FindSession(session);
    if (!s) return CHANNELBASE_E_NOSESSION;
    if (messageNumber < 0 || size_t(messageNumber) >= m_base->messages.size()) return E_INVALIDARG;
    if (m_acks.size() >= kMaxKeptComments) m_acks.erase(m_acks.begin());
    m_acks.push_back({m_base->operators[s->operatorIndex].name, timeSeconds, messageNumber});
    return S_OK;
}

HRESULT CChannelBaseServer::GetUserMessages(std::vector<UserMessageRec>* out) {
    if (!out) return E_POINTER;
    out->clear();
    std::lock_guard lock(m_mutex);
    if (!m_base) return CHANNELBASE_E_NOTLOADED;
    for (const UserMessageDef& message : m_base->messages) {
        UserMessageRec rec;
        rec.messageClass = char16_t(message.messageClass.unicode());
        SetRecordText(rec.text, message.text);
        out->push_back(rec);
    }
    return S_OK;
}

std::vector<CChannelBaseServer::Acknowledgement> CChannelBaseServer::Acknowledgements() const {
    std::lock_guard lock(m_mutex);
    return m_acks;
}

// ---- events ----

HRESULT CChannelBaseServer::FindConnectionPoint(const IID& iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IChannelValueEvents::Iid()) return CONNECT_E_NOCONNECTION;
    m_events.AddRef();
    *out = &m_events;
    return S_OK;
}

bool RegisterChannelBaseServer(ClassRegistry& registry) {
    return registry.Register(ChannelBaseServerClsid(),
                             ClassRegistry::FactoryOf<CChannelBaseServer>());
}
