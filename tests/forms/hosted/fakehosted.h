/*
 * Plays the document's part for a hosted form and records what the form tells it. Component
 * lookups and creation go to a registry filled in the context's constructor, and the session reads
 * and writes the same channel object that Channels() hands out, so both paths see one set of
 * values. Tests steer it through public fields such as slot, host and hasSession, set before the
 * call they affect, and read its counters and lists afterwards. Forms and sessions refer back into
 * the context, so it has to outlive them.
 */
#pragma once
// The item context of the hosted-form tests: the fake item context with the
// hosted environment beside it, whose components are those of the tests'
// plugin (and, when asked, the suite's), a session over the fake channels
// and counters of what the forms told the document.

#include <QApplication>
#include <QWidget>
#include <memory>

#include "forms/hosted/activexctl.h"
#include "forms/hosted/bindingadapter.h"
#include "forms/hosted/hostedenvironment.h"
#include "tests/forms/hosted/testcomponentids.h"
#include "tests/forms/valueformfixtures.h"
#include "tests/items/fakeitemcontext.h"

class FakeSession final : public ComObject<IComponentSession> {
public:
    // Keeps a reference only: the channels must live as long as anyone holds this session.
    explicit FakeSession(FakeChannels& channels) : m_channels(channels) {}
    QString operatorName = QStringLiteral("chief");
    std::vector<UserMessageRec> messages;
    std::vector<int32_t> acknowledged;

    HRESULT GetOperatorName(QString* out) override {
        *out = operatorName;
        return S_OK;
    }
    HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t* raw) override {
        return m_channels.ReadValue(channel, attribute, *raw);
    }
    HRESULT WriteValue(uint16_t channel, uint8_t attribute, uint32_t raw) override {
        return m_channels.WriteValue(channel, attribute, raw, 0);
    }
    // The record is both input and output: its channel number selects the entry, and only the
    // flags are filled in. They are written even when the lookup fails, so the result has to be
    // checked first.
    HRESULT GetChannel(ObjChannelRec* channel) override {
        ChannelRecordInfo info;
        const HRESULT hr = m_channels.GetChannelRecord(channel->channel, info);
        channel->flags = info.valueFlags;
        return hr;
    }
    HRESULT GetUserMessages(std::vector<UserMessageRec>* out) override {
        *out = messages;
        return S_OK;
    }
    // Notes the number and leaves the message list as it is, so a later GetUserMessages() still
    // returns an acknowledged message.
    HRESULT AcknowledgeUserMessage(int32_t number) override {
        acknowledged.push_back(number);
        return S_OK;
    }

private:
    FakeChannels& m_channels;
};

class FakeHostedContext : public FakeItemContext, public IHostedEnvironment {
public:
    FakeHostedContext() {
        registry.ScanFolder(QStringLiteral(SKV_TEST_COMPONENTS_DIR));
        // Runs after the members are built, so the channels handed over are ready.
        session = MakeCom<FakeSession>(values);
    }

    // Channels with records and limits, as the value forms' tests have them.
    ValueChannels values;
    IChannelAccess* Channels() override { return connected ? &values : nullptr; }
    // The channel-table entry being delivered; none unless set.
    std::optional<ChannelSlot> slot;
    // Points into the member, so the entry stays valid until slot is set again or cleared.
    const ChannelSlot* DeliveredSlot() const override { return slot ? &*slot : nullptr; }

    CComponentRegistry registry;
    ComPtr<FakeSession> session;
    bool hasSession = true;
    QWidget* host = nullptr;  // the widget of every owner, when set
    int nodeModified = 0;
    std::vector<bool> bindingsChanged;
    std::vector<QString> errors;
    uint32_t nextItemNumber = 1;
    uint32_t highestNoted = 0;
    int pagesShown = 0;
    ComponentValueTime time{1700000000, 250};

    std::optional<ComponentClassInfo> ComponentClass(const CLSID& clsid) const override {
        return registry.Find(clsid);
    }
    HRESULT CreateComponent(const CLSID& clsid, ComPtr<IUnknown>* out, QString* error) override {
        return registry.CreateInstance(clsid, out, error);
    }
    ComPtr<IUnknown> CreateBindingAdapter() override {
        ComPtr<CBindingAdapter> adapter = MakeCom<CBindingAdapter>();
        return adapter.As<IUnknown>();
    }
    // Null for an owner that is no window, and also while no host has been set.
    QWidget* HostWidget(WindowId owner) override {
        return WindowKindOf(owner) != WindowKind::None ? host : nullptr;
    }
    uint32_t OwnerBackground(WindowId) const override { return 0x02FFFFFF; }
    // Gives back the index as the colour, so a test can tell which palette entry was asked for.
    uint32_t PaletteColor(uint16_t index) const override { return index; }
    IComponentSession* Session() override { return hasSession ? session.Get() : nullptr; }
    QString OperatorName() const override { return QStringLiteral("chief"); }
    ComponentValueTime EmulationTime() const override { return time; }
    void SetNodeModified() override { ++nodeModified; }
    void PostBindingsChanged(bool changed) override { bindingsChanged.push_back(changed); }
    uint32_t NewItemNumber() override {
        // Starts at 1 and skips what loaded forms already use: with the next number at 1 and 7
        // noted, it returns 8 and the following call 9.
        const uint32_t n = std::max(nextItemNumber, highestNoted + 1);
        nextItemNumber = n + 1;
        return n;
    }
    // A number below the highest one seen changes nothing, so forms may be read in any order.
    void NoteItemNumber(uint32_t number) override { highestNoted = std::max(highestNoted, number); }
    void ShowPropertyPages(CActiveXCtl&, WindowId) override { ++pagesShown; }
    void ReportError(const QString& text) override { errors.push_back(text); }
};
