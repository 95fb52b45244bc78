#pragma once
// A command host and a context for command tests: the operator's answers,
// the screens and the forms of one screen in plain fields, and a record of
// what the commands asked for.

#include <QByteArray>
#include <QString>
#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "forms/commandlist.h"
#include "items/commandhost.h"
#include "items/ctl.h"
#include "platform/ui/prompts.h"
#include "tests/items/fakeitemcontext.h"

inline uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}
inline float Float(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// "01 00 ff" -> bytes.
inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
inline QByteArray ToHex(const QByteArray& bytes) {
    return bytes.toHex(' ');
}

// The buffer of a windowed Object: the form sees it as its buffer owner, the
// commands change it through the host.
class FakeObjectBuffer : public IValueBuffer, public IObjectBuffer {
public:
    uint32_t value = 0;
    bool changed = false;
    int delivered = 0;
    int reloads = 0;
    uint32_t reloadValue = 0;

    uint32_t BufferValue() const override { return value; }
    uint32_t Value() const override { return value; }
    void SetValue(uint32_t raw) override { value = raw; }
    void SetChanged(bool c) override { changed = c; }
    void Deliver() override { ++delivered; }
    void Reload() override {
        ++reloads;
        value = reloadValue;
    }
};

class FakeCommandHost : public ICommandHost {
public:
    struct Comment {
        int32_t client;
        uint32_t time;
        QString text;
    };
    struct Ack {
        int32_t client;
        uint32_t time;
        int32_t number;
    };
    struct Started {
        QString program;
        QStringList arguments;
    };
    struct Asked {
        QString title;
        bool integerMode;
    };

    ScriptedPrompts prompts;
    bool hasPrompts = true;
    uint32_t now = 1700000000;
    std::map<int32_t, uint8_t> screens;  // number -> access byte
    uint8_t screenRights = 0xFF;
    std::vector<int32_t> opened;
    std::optional<uint32_t> valueAnswer;
    std::vector<Asked> asked;
    std::optional<QString> commentAnswer;
    std::vector<WindowId> commentParents;
    std::map<uint16_t, QString> channelNames;
    HRESULT commentResult = S_OK;
    std::vector<Comment> comments;
    HRESULT ackResult = S_OK;
    std::vector<Ack> acks;
    HRESULT attributeTextResult = S_OK;
    int attributeTextQueries = 0;
    int tableRefreshes = 0;
    std::vector<Started> started;
    std::map<const CCtl*, IObjectBuffer*> buffers;
    std::map<int32_t, CCtl*> forms;  // the screen's forms by identifier
    std::map<const CSkvItem*, std::vector<CCtl*>> children;

    IPrompts* Prompts() override { return hasPrompts ? &prompts : nullptr; }
    uint32_t CurrentTime() override { return now; }
    std::optional<uint8_t> ScreenAccess(int32_t number) override {
        const auto it = screens.find(number);
        if (it == screens.end()) return std::nullopt;
        return it->second;
    }
    bool HasScreenRight(uint8_t access) override { return (access & screenRights) != 0; }
    void OpenScreen(int32_t number) override { opened.push_back(number); }
    std::optional<uint32_t> AskValue(const QString& title, bool integerMode) override {
        asked.push_back({title, integerMode});
        return valueAnswer;
    }
    std::optional<QString> AskComment(WindowId parent) override {
        commentParents.push_back(parent);
        return commentAnswer;
    }
    QString ChannelName(uint16_t channel) override {
        const auto it = channelNames.find(channel);
        return it == channelNames.end() ? QString() : it->second;
    }
    HRESULT WriteChannelComment(int32_t client, uint32_t time, const QString& text) override {
        comments.push_back({client, time, text});
        return commentResult;
    }
    HRESULT AcknowledgeUserMessage(int32_t client, uint32_t time, int32_t number) override {
        acks.push_back({client, time, number});
        return ackResult;
    }
    HRESULT GetAttributeText(uint16_t, uint8_t, QString& text) override {
        ++attributeTextQueries;
        text = QStringLiteral("alarm");
        return attributeTextResult;
    }
    void RequestChannelTableRefresh() override { ++tableRefreshes; }
    bool StartProgram(const QString& program, const QStringList& arguments) override {
        started.push_back({program, arguments});
        return true;
    }
    IObjectBuffer* ObjectBuffer(CCtl& form) override {
        const auto it = buffers.find(&form);
        return it == buffers.end() ? nullptr : it->second;
    }
    CCtl* FindForm(const CSkvItem&, int32_t id) override {
        const auto it = forms.find(id);
        return it == forms.end() ? nullptr : it->second;
    }
    std::vector<CCtl*> DynamicChildren(const CSkvItem& object) override {
        const auto it = children.find(&object);
        return it == children.end() ? std::vector<CCtl*>() : it->second;
    }
};

class CommandContext : public FakeItemContext {
public:
    FakeCommandHost host;
    bool withHost = true;
    ICommandHost* CommandHost() override { return withHost ? &host : nullptr; }
};

// A channel-bound form that records its acknowledgments.
class TestForm : public CCtl {
public:
    using CCtl::CCtl;
    void Acknowledge(bool flag) override { acknowledged.push_back(flag); }
    std::vector<bool> acknowledged;
};

// Installs the command lists for the lifetime of the object.
struct CommandListFactory {
    CommandListFactory() { RegisterCommandLists(); }
    ~CommandListFactory() { ICommandList::SetFactory(nullptr); }
};
