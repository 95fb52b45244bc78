#pragma once
// The stand-in's channel base file "<project folder>/<channel base>.chb": a
// small UTF-8 text of objects, channels, attributes, calculation rules,
// operators and messages (format in the README, "Channel base files").

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "suite/calculationrule.h"
#include "suite/passwordhash.h"

struct ChannelDef {
    uint16_t number = 0;
    QString name;  // 1 to 13 characters
    bool discrete = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
    uint32_t value = 0;  // initial raw value: integer or f32 bits
    uint8_t access = 0;  // command rights a write needs; 0: any logged-in operator
    // Further attributes (code, raw initial value), in the order given.
    std::vector<std::pair<uint8_t, uint32_t>> attributes;
    std::optional<CalculationRule> rule;
};

struct ObjectDef {
    uint16_t number = 0;
    QString name;  // 1 to 19 characters
    std::vector<ChannelDef> channels;
};

struct OperatorDef {
    QString name;          // 1 to 31 characters
    QString passwordHash;  // a valid PasswordHash text
    uint8_t screenRights = 0;
    uint8_t commandRights = 0;
};

struct UserMessageDef {
    QChar messageClass;
    QString text;  // at most 45 characters
};

struct ChannelBaseDef {
    std::vector<ObjectDef> objects;
    std::vector<OperatorDef> operators;
    std::vector<UserMessageDef> messages;
    int intervalMs = 250;  // the calculation's step
};

// Why a file could not be loaded.
enum class ChannelBaseFileFault { None, NotFound, Unreadable, Invalid };

class ChannelBaseFile {
public:
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
    static constexpr int kMaxLineLength = 1024;
    static constexpr int kMaxObjects = 4096;
    static constexpr int kMaxChannels = 65535;  // numbers 0 to 65534
    static constexpr int kMaxOperators = 256;
    static constexpr int kMaxMessages = 4096;
    static constexpr const char* kExtension = ".chb";

    // Nullopt on the first fault, with "<fileName>:<line>: <what>" in *error.
    static std::optional<ChannelBaseDef> Parse(const QByteArray& content, const QString& fileName,
                                               QString* error);
    // Refuses a missing, unreadable or oversized file the same way; *fault
    // tells which it was.
    static std::optional<ChannelBaseDef> Load(const QString& path, QString* error,
                                              ChannelBaseFileFault* fault = nullptr);

    // A text as a quoted token of the file.
    static QString Quote(const QString& text);
    // An "operator" line with a fresh random salt; empty when the password
    // cannot be hashed (too long).
    static QString OperatorLine(const QString& name, const QString& password, uint8_t screenRights,
                                uint8_t commandRights, int iterations = kPasswordIterations);
};
