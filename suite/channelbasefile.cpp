#include "suite/channelbasefile.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <bit>
#include <cfloat>
#include <cmath>
#include <map>

#include "platform/io/cnumbers.h"
#include "platform/io/fileio.h"
#include "suite/attributenames.h"

namespace {

struct Token {
    QString text;
    bool quoted = false;
};

// One line split into its keyword, positional tokens and key=value options.
struct Statement {
    QString keyword;
    std::vector<Token> args;
    std::map<QString, QString> options;
};

// Thrown inside the parser only; Parse turns it into the error text.
struct ParseError {
    QString what;
};

[[noreturn]] void Fail(const QString& what) {
    throw ParseError{what};
}
[[noreturn]] void Fail(const char* what) {
    throw ParseError{QString::fromUtf8(what)};
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

std::vector<Token> Tokenize(QStringView line) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        const QChar c = line[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == u'#') break;
        Token token;
        if (c == u'"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = line[i++];
                if (d == u'"') {
                    closed = true;
                    break;
                }
                if (d == u'\\') {
                    if (i >= n) break;
                    const QChar e = line[i++];
                    if (e != u'"' && e != u'\\')
                        Fail("unknown escape in a quoted text (use \\\" or \\\\)");
                    token.text += e;
                    continue;
                }
                token.text += d;
            }
            if (!closed) Fail("a quoted text is not closed");
            if (i < n && !IsBlank(line[i]) && line[i] != u'#')
                Fail("a quoted text must be followed by a blank");
        } else {
            while (i < n && !IsBlank(line[i]) && line[i] != u'#') {
                if (line[i] == u'"') Fail("a quote inside a word");
                token.text += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

Statement Split(std::vector<Token> tokens) {
    Statement s;
    s.keyword = tokens.front().text;
    if (tokens.front().quoted) Fail("a line must begin with a keyword");
    for (size_t i = 1; i < tokens.size(); ++i) {
        Token& t = tokens[i];
        const qsizetype eq = t.quoted ? -1 : t.text.indexOf(u'=');
        if (eq > 0) {
            const QString key = t.text.left(eq);
            if (s.options.contains(key)) Fail(QStringLiteral("\"%1\" is given twice").arg(key));
            s.options.emplace(key, t.text.mid(eq + 1));
        } else if (eq == 0) {
            Fail("an option without a name");
        } else {
            s.args.push_back(std::move(t));
        }
    }
    return s;
}

void ExpectArgs(const Statement& s, size_t count, const char* usage) {
    if (s.args.size() != count) Fail(QStringLiteral("expected: %1").arg(QString::fromUtf8(usage)));
}

void AllowOptions(const Statement& s, std::initializer_list<const char*> keys) {
    for (const auto& [key, value] : s.options) {
        bool known = false;
        for (const char* k : keys) known = known || key == QLatin1StringView(k);
        if (!known) Fail(QStringLiteral("\"%1\" has no option \"%2\"").arg(s.keyword, key));
    }
}

long long ParseInteger(const QString& text, long long min, long long max, const char* what) {
    QStringView digits(text);
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) digits = digits.mid(1);
    const bool hex = digits.startsWith(u"0x") || digits.startsWith(u"0X");
    const auto v = ParseIntC(text, hex ? 16 : 10);
    if (!v || *v < min || *v > max)
        Fail(QStringLiteral("%1 must be an integer from %2 to %3, not \"%4\"")
                 .arg(QString::fromUtf8(what))
                 .arg(min)
                 .arg(max)
                 .arg(text));
    return *v;
}

float ParseFloat(const QString& text, const char* what) {
    const auto v = ParseDoubleC(text);
    if (!v || std::abs(*v) > FLT_MAX)
        Fail(QStringLiteral("%1 must be a number, not \"%2\"").arg(QString::fromUtf8(what), text));
    return float(*v);
}

// A value in the channel's own kind: an integer for a discrete channel, a
// number for an analog one.
uint32_t ParseValue(const ChannelDef& channel, const QString& text, const char* what) {
    if (channel.discrete)
        return uint32_t(int64_t(ParseInteger(text, -2147483648LL, 4294967295LL, what)));
    return std::bit_cast<uint32_t>(ParseFloat(text, what));
}

double ValueAsNumber(const ChannelDef& channel, const QString& text, const char* what) {
    if (channel.discrete) return double(ParseInteger(text, -2147483648LL, 4294967295LL, what));
    return ParseFloat(text, what);
}

QString ParseName(const Token& token, int maxLength, const char* what) {
    if (!token.quoted) Fail(QStringLiteral("the %1 must be quoted").arg(QString::fromUtf8(what)));
    if (token.text.isEmpty() || token.text.size() > maxLength)
        Fail(QStringLiteral("the %1 must have 1 to %2 characters")
                 .arg(QString::fromUtf8(what))
                 .arg(maxLength));
    for (QChar c : token.text)
        if (c.unicode() < 0x20)
            Fail(QStringLiteral("the %1 holds a control character").arg(QString::fromUtf8(what)));
    return token.text;
}

class Parser {
public:
    ChannelBaseDef Run(const QString& text) {
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            m_line = int(i + 1);
            QStringView line(lines[i]);
            if (line.endsWith(u'\r')) line.chop(1);
            if (line.size() > ChannelBaseFile::kMaxLineLength)
                Fail(QStringLiteral("the line is longer than %1 characters")
                         .arg(ChannelBaseFile::kMaxLineLength));
            for (QChar c : line)
                if (c.unicode() < 0x20 && c != u'\t') Fail("the line holds a control character");
            std::vector<Token> tokens = Tokenize(line);
            if (tokens.empty()) continue;
            Handle(Split(std::move(tokens)));
        }
        if (!m_headerSeen) Fail("the file is empty: it must begin with \"channelbase 1\"");
        return std::move(m_def);
    }
    int Line() const { return m_line; }

private:
    void Handle(const Statement& s) {
        if (!m_headerSeen) {
            if (s.keyword != u"channelbase") Fail("the file must begin with \"channelbase 1\"");
            ExpectArgs(s, 1, "channelbase 1");
            AllowOptions(s, {});
            if (s.args[0].quoted || s.args[0].text != u"1")
                Fail("only version 1 of the channel base format is known");
            m_headerSeen = true;
            return;
        }
        if (s.keyword == u"interval") return Interval(s);
        if (s.keyword == u"object") return Object(s);
        if (s.keyword == u"channel") return Channel(s);
        if (s.keyword == u"attribute") return Attribute(s);
        if (s.keyword == u"rule") return Rule(s);
        if (s.keyword == u"operator") return Operator(s);
        if (s.keyword == u"message") return Message(s);
        if (s.keyword == u"channelbase") Fail("\"channelbase\" is given twice");
        Fail(QStringLiteral("unknown keyword \"%1\"").arg(s.keyword));
    }

    void Interval(const Statement& s) {
        ExpectArgs(s, 1, "interval <milliseconds>");
        AllowOptions(s, {});
        if (m_intervalSeen) Fail("\"interval\" is given twice");
        m_intervalSeen = true;
        m_def.intervalMs = int(ParseInteger(s.args[0].text, 10, 60000, "the interval"));
    }

    void Object(const Statement& s) {
        ExpectArgs(s, 2, "object <number> \"<name>\"");
        AllowOptions(s, {});
        if (int(m_def.objects.size()) >= ChannelBaseFile::kMaxObjects)
            Fail(QStringLiteral("more than %1 objects").arg(ChannelBaseFile::kMaxObjects));
        ObjectDef object;
        object.number = uint16_t(ParseInteger(s.args[0].text, 0, 65535, "the object number"));
        object.name = ParseName(s.args[1], 19, "object name");
        if (m_objectNumbers.contains(object.number))
            Fail(QStringLiteral("object number %1 is given twice").arg(object.number));
        if (m_objectNames.contains(object.name))
            Fail(QStringLiteral("object name \"%1\" is given twice").arg(object.name));
        m_objectNumbers.insert(object.number);
        m_objectNames.insert(object.name);
        m_def.objects.push_back(std::move(object));
        m_channel = nullptr;
    }

    void Channel(const Statement& s) {
        if (m_def.objects.empty()) Fail("a channel must follow an \"object\" line");
        ExpectArgs(s, 3,
                   "channel <number> \"<name>\" analog|discrete [min=] [max=] [value=] [access=]");
        AllowOptions(s, {"min", "max", "value", "access"});
        if (m_channelCount >= ChannelBaseFile::kMaxChannels)
            Fail(QStringLiteral("more than %1 channels").arg(ChannelBaseFile::kMaxChannels));
        ChannelDef channel;
        channel.number = uint16_t(ParseInteger(s.args[0].text, 0, 65534, "the channel number"));
        if (m_channelNumbers.contains(channel.number))
            Fail(QStringLiteral("channel number %1 is given twice").arg(channel.number));
        channel.name = ParseName(s.args[1], 13, "channel name");
        const Token& kind = s.args[2];
        if (!kind.quoted && kind.text == u"discrete") {
            channel.discrete = true;
        } else if (kind.quoted || kind.text != u"analog") {
            Fail(QStringLiteral("the channel kind must be analog or discrete, not \"%1\"")
                     .arg(kind.text));
        }
        // Analog channels default to the range 0 to 100, discrete ones carry none.
        channel.maximum = channel.discrete ? 0.0f : 100.0f;
        if (auto it = s.options.find(QStringLiteral("min")); it != s.options.end())
            channel.minimum = ParseFloat(it->second, "min");
        if (auto it = s.options.find(QStringLiteral("max")); it != s.options.end())
            channel.maximum = ParseFloat(it->second, "max");
        if (channel.minimum > channel.maximum) Fail("min is greater than max");
        if (auto it = s.options.find(QStringLiteral("value")); it != s.options.end())
            channel.value = ParseValue(channel, it->second, "value");
        else if (!channel.discrete)
            channel.value = std::bit_cast<uint32_t>(channel.minimum);
        if (auto it = s.options.find(QStringLiteral("access")); it != s.options.end())
            channel.access = uint8_t(ParseInteger(it->second, 0, 255, "access"));
        m_channelNumbers.insert(channel.number);
        ++m_channelCount;
        m_def.objects.back().channels.push_back(std::move(channel));
        m_channel = &m_def.objects.back().channels.back();
        m_attributeCodes.clear();
    }

    void Attribute(const Statement& s) {
        if (!m_channel) Fail("an attribute must follow a \"channel\" line");
        ExpectArgs(s, 2, "attribute <code> <value>");
        AllowOptions(s, {});
        const int code = int(ParseInteger(s.args[0].text, 0, 255, "the attribute code"));
        if (!IsChannelAttribute(code)) Fail(QStringLiteral("unknown attribute code %1").arg(code));
        if (code == kAttrValue) Fail("the value is given by value= on the channel line");
        if (IsBitAttribute(code)) Fail("bit attributes follow from a discrete channel's value");
        if (m_attributeCodes.contains(code))
            Fail(QStringLiteral("attribute %1 is given twice").arg(code));
        m_attributeCodes.insert(code);
        m_channel->attributes.emplace_back(
            uint8_t(code), ParseValue(*m_channel, s.args[1].text, "the attribute value"));
    }

    void Rule(const Statement& s) {
        if (!m_channel) Fail("a rule must follow a \"channel\" line");
        if (m_channel->rule) Fail("the channel has a rule already");
        ExpectArgs(s, 1, "rule ramp|sine|toggle period=<seconds> [low=] [high=]");
        AllowOptions(s, {"period", "low", "high"});
        CalculationRule rule;
        const QString& kind = s.args[0].text;
        if (s.args[0].quoted) Fail("the rule kind must not be quoted");
        if (kind == u"ramp")
            rule.kind = RuleKind::Ramp;
        else if (kind == u"sine")
            rule.kind = RuleKind::Sine;
        else if (kind == u"toggle")
            rule.kind = RuleKind::Toggle;
        else
            Fail(QStringLiteral("unknown rule \"%1\" (ramp, sine or toggle)").arg(kind));
        const auto period = s.options.find(QStringLiteral("period"));
        if (period == s.options.end()) Fail("the rule needs period=<seconds>");
        const auto seconds = ParseDoubleC(period->second);
        if (!seconds || *seconds < 0.01 || *seconds > 86400)
            Fail("the period must be from 0.01 to 86400 seconds");
        rule.period = *seconds;
        rule.low = m_channel->discrete ? 0.0 : m_channel->minimum;
        rule.high = m_channel->discrete ? 1.0 : m_channel->maximum;
        if (auto it = s.options.find(QStringLiteral("low")); it != s.options.end())
            rule.low = ValueAsNumber(*m_channel, it->second, "low");
        if (auto it = s.options.find(QStringLiteral("high")); it != s.options.end())
            rule.high = ValueAsNumber(*m_channel, it->second, "high");
        m_channel->rule = rule;
    }

    void Operator(const Statement& s) {
        ExpectArgs(s, 1, "operator \"<name>\" screens=<mask> commands=<mask> password=<hash>");
        AllowOptions(s, {"screens", "commands", "password"});
        if (int(m_def.operators.size()) >= ChannelBaseFile::kMaxOperators)
            Fail(QStringLiteral("more than %1 operators").arg(ChannelBaseFile::kMaxOperators));
        OperatorDef op;
        op.name = ParseName(s.args[0], 31, "operator name");
        for (const OperatorDef& other : m_def.operators)
            if (other.name == op.name)
                Fail(QStringLiteral("operator \"%1\" is given twice").arg(op.name));
        for (const char* key : {"screens", "commands", "password"})
            if (!s.options.contains(QString::fromLatin1(key)))
                Fail(QStringLiteral("the operator needs %1=").arg(QString::fromLatin1(key)));
        op.screenRights =
            uint8_t(ParseInteger(s.options.at(QStringLiteral("screens")), 0, 255, "screens"));
        op.commandRights =
            uint8_t(ParseInteger(s.options.at(QStringLiteral("commands")), 0, 255, "commands"));
        op.passwordHash = s.options.at(QStringLiteral("password"));
        QString why;
        if (!IsValidPasswordHash(op.passwordHash, &why)) Fail(why);
        m_def.operators.push_back(std::move(op));
    }

    void Message(const Statement& s) {
        ExpectArgs(s, 2, "message <class> \"<text>\"");
        AllowOptions(s, {});
        if (int(m_def.messages.size()) >= ChannelBaseFile::kMaxMessages)
            Fail(QStringLiteral("more than %1 messages").arg(ChannelBaseFile::kMaxMessages));
        const Token& cls = s.args[0];
        if (cls.text.size() != 1 || cls.text[0].isSurrogate())
            Fail("the message class must be one character");
        const Token& text = s.args[1];
        if (!text.quoted) Fail("the message text must be quoted");
        if (text.text.size() > 45) Fail("the message text must have at most 45 characters");
        m_def.messages.push_back({cls.text[0], text.text});
    }

    ChannelBaseDef m_def;
    int m_line = 0;
    bool m_headerSeen = false;
    bool m_intervalSeen = false;
    ChannelDef* m_channel = nullptr;  // the channel that attribute and rule lines add to
    int m_channelCount = 0;
    QSet<int> m_objectNumbers;
    QSet<QString> m_objectNames;
    QSet<int> m_channelNumbers;
    QSet<int> m_attributeCodes;
};

}  // namespace

std::optional<ChannelBaseDef> ChannelBaseFile::Parse(const QByteArray& content,
                                                     const QString& fileName, QString* error) {
    auto fail = [&](int line, const QString& what) -> std::optional<ChannelBaseDef> {
        if (error)
            *error = line > 0
                         ? QStringLiteral("%1:%2: %3").arg(fileName, QString::number(line), what)
                         : QStringLiteral("%1: %2").arg(fileName, what);
        return std::nullopt;
    };
    if (content.size() > kMaxFileSize)
        return fail(0, QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileSize));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(content);
    if (decoder.hasError()) return fail(0, QStringLiteral("the file is not valid UTF-8"));
    Parser parser;
    try {
        return parser.Run(text);
    } catch (const ParseError& e) {
        return fail(parser.Line(), e.what);
    }
}

std::optional<ChannelBaseDef> ChannelBaseFile::Load(const QString& path, QString* error,
                                                    ChannelBaseFileFault* fault) {
    auto fail = [&](ChannelBaseFileFault why,
                    const QString& what) -> std::optional<ChannelBaseDef> {
        if (fault) *fault = why;
        if (error) *error = what;
        return std::nullopt;
    };
    if (fault) *fault = ChannelBaseFileFault::None;
    const FileReadResult read = ReadWholeFile(path, kMaxFileSize);
    switch (read.status) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::Missing:
        return fail(ChannelBaseFileFault::NotFound, QStringLiteral("%1: no such file").arg(path));
    case FileReadStatus::Unreadable:
        return fail(ChannelBaseFileFault::Unreadable,
                    QStringLiteral("%1: cannot be read: %2").arg(path, read.reason));
    case FileReadStatus::TooLarge:
        return fail(ChannelBaseFileFault::Unreadable,
                    QStringLiteral("%1: the file is larger than %2 bytes")
                        .arg(path, QString::number(kMaxFileSize)));
    }
    const QByteArray& content = read.data;
    auto def = Parse(content, path, error);
    if (!def && fault) *fault = ChannelBaseFileFault::Invalid;
    return def;
}

QString ChannelBaseFile::Quote(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + quoted + u'"';
}

QString ChannelBaseFile::OperatorLine(const QString& name, const QString& password,
                                      uint8_t screenRights, uint8_t commandRights, int iterations) {
    const QString hash = HashPassword(password, NewPasswordSalt(), iterations);
    if (hash.isEmpty()) return {};
    const auto mask = [](uint8_t m) {
        return QStringLiteral("0x%1").arg(m, 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("operator ") + Quote(name) + QStringLiteral(" screens=") +
           mask(screenRights) + QStringLiteral(" commands=") + mask(commandRights) +
           QStringLiteral(" password=") + hash;
}
