#pragma once
// What the forms' commands reach in the running editor: the prompts and the
// string table, the screens of the node in emulation with the operator's
// rights, jumps through the frame, the channel names of the server, the
// operator's comments and acknowledgements in the session logged in, the
// value buffer of a windowed Object and the forms of a screen by identifier.

#include <functional>

#include "items/commandhost.h"
#include "suite/channelserver.h"

class CAppLink;
class CObjectCtl;
class CStringTable;
class CSvAppState;
class CSvDoc;
class CSvFrame;

class CSvCommandHost final : public ICommandHost {
public:
    struct Services {
        IPrompts* prompts = nullptr;
        const CStringTable* strings = nullptr;
        CSvDoc* doc = nullptr;
        CAppLink* link = nullptr;
        // The clock; null: the system's.
        const CSvAppState* state = nullptr;
        std::function<CSvFrame*()> frame;
        // The operator's value and comment dialogs; null: nothing is asked.
        std::function<std::optional<uint32_t>(const QString&, bool)> askValue;
        std::function<std::optional<QString>(WindowId)> askComment;
    };
    explicit CSvCommandHost(Services services) : m_s(std::move(services)) {}

    IPrompts* Prompts() override { return m_s.prompts; }
    QString LoadString(uint32_t id) override;
    uint32_t CurrentTime() override;
    std::optional<uint8_t> ScreenAccess(int32_t number) override;
    bool HasScreenRight(uint8_t access) override;
    void OpenScreen(int32_t number) override;
    std::optional<uint32_t> AskValue(const QString& title, bool integerMode) override;
    std::optional<QString> AskComment(WindowId parent) override;
    QString ChannelName(uint16_t channel) override;
    HRESULT WriteChannelComment(int32_t client, uint32_t time, const QString& text) override;
    HRESULT AcknowledgeUserMessage(int32_t client, uint32_t time, int32_t number) override;
    HRESULT GetAttributeText(uint16_t channel, uint8_t attribute, QString& text) override;
    void RequestChannelTableRefresh() override;
    IObjectBuffer* ObjectBuffer(CCtl& form) override;
    CCtl* FindForm(const CSkvItem& within, int32_t id) override;
    std::vector<CCtl*> DynamicChildren(const CSkvItem& object) override;

    // Comments longer than the server keeps are cut to that length.
    static constexpr int kMaxCommentLength = IChannelValue::kMaxCommentLength;

private:
    // The buffer of the Object the last ObjectBuffer call named.
    class Buffer final : public IObjectBuffer {
    public:
        CObjectCtl* object = nullptr;
        uint32_t Value() const override;
        void SetValue(uint32_t raw) override;
        void SetChanged(bool changed) override;
        void Deliver() override;
        void Reload() override;
    };

    // The session the operator's writes go in; nullopt without one.
    std::optional<int32_t> Session() const;

    Services m_s;
    Buffer m_buffer;
};
