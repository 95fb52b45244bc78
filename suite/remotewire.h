#pragma once
// The wire format of the Channel Base Server's TCP link. A request is a
// QDataStream of the operation code and its arguments; a reply the HRESULT
// and the out-values. Records travel as the bytes of their fixed layouts.
// Both sides check every count and size before use: a request or reply
// that does not decode is refused, never half used.

#include <QByteArray>
#include <QDataStream>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace remotewire {

constexpr auto kStreamVersion = QDataStream::Qt_6_0;
// The port the server listens on when none is named.
constexpr uint16_t kDefaultPort = 17345;
// Limits of one call.
constexpr size_t kMaxSlots = 4096;
constexpr size_t kMaxRecords = 65536;
constexpr qsizetype kMaxTextLength = 4096;
constexpr qsizetype kTokenSize = 16;
// The longest text of a user message (its record holds it with a NUL).
constexpr size_t kMaxUserMessageText = 45;

enum class Op : uint16_t {
    StartCalculation = 1,
    StopCalculation,
    ReadValues,
    LoadChannelBase,
    WriteValue,
    ReadValue,
    ReadChannelText,
    WriteChannelComment,
    GetResultNames,
    GetState,
    GetObjectRecord,
    GetChannelCount,
    GetChannelRecords,
    GetObjects,
    GetObjectChannels,
    GetAttributes,
    GetObjectName,
    GetChannelById,
    GetAttributeName,
    FindChannels,
    Login,
    Relogin,
    Logout,
    GetSessionOperator,
    ExchangeBlock,
    GetUserMessages,
    AcknowledgeUserMessage,
};

// The bytes of records of a fixed layout.
template <class T>
QByteArray RecordBytes(const T* records, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(records), qsizetype(count * sizeof(T)));
}

// Records from their bytes; false when the size is no whole number of
// records or more than max.
template <class T>
bool ParseRecords(const QByteArray& bytes, std::vector<T>* out, size_t max = kMaxRecords) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes.size() % qsizetype(sizeof(T)) != 0) return false;
    const size_t count = size_t(bytes.size()) / sizeof(T);
    if (count > max) return false;
    out->resize(count);
    if (count) std::memcpy(out->data(), bytes.constData(), count * sizeof(T));
    return true;
}

// Exactly one record.
template <class T>
bool ParseRecord(const QByteArray& bytes, T* out) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes.size() != qsizetype(sizeof(T))) return false;
    std::memcpy(out, bytes.constData(), sizeof(T));
    return true;
}

}  // namespace remotewire
