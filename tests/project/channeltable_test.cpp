// The emulation channel table: built from the screens of a node, read from
// the stand-in Channel Base Server (made from a channel base file) and
// handed out to the forms bound to each entry.

#include "project/channeltable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "items/ctl.h"
#include "platform/com/classregistry.h"
#include "platform/com/comobject.h"
#include "project/screen.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "tests/items/fakeitemcontext.h"

namespace {

constexpr uint16_t kLevel = 10;  // analog, 20.5, range -50 .. 150
constexpr uint16_t kPump = 11;   // discrete, 3
constexpr uint16_t kIdle = 12;   // discrete, 0

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// A form context whose first distribution pass is the table's.
class TableContext : public FakeItemContext {
public:
    const CChannelTable* table = nullptr;
    bool IsFirstDistributionPass() const override {
        return table && table->IsFirstDistributionPass();
    }
};

// A form that records every value it is given, with the entry it came from.
class ProbeCtl : public CCtl {
public:
    struct Call {
        uint32_t value;
        uint8_t slotAttribute;
        bool firstPass;
    };
    ProbeCtl(IItemContext* ctx, const CChannelTable& table, bool apart = false)
        : CCtl(ctx), m_table(table), m_apart(apart) {}
    bool CountsApart() const override { return m_apart; }
    void SetValue(uint32_t raw, uint16_t flags) override {
        const ChannelSlot* slot = m_table.CurrentSlot();
        calls.push_back(
            {raw, slot ? slot->attribute : uint8_t(0), m_table.IsFirstDistributionPass()});
        CCtl::SetValue(raw, flags);
        if (onValue) onValue();
    }
    bool Changed() const { return State() & kStateChanged; }

    std::vector<Call> calls;
    std::function<void()> onValue;

private:
    const CChannelTable& m_table;
    bool m_apart;
};

// A server whose answers the test sets: per entry a value and whether it
// changed, or a failure; every call's table length is kept.
class ScriptedServer : public ComObject<IChannelValue> {
public:
    HRESULT status = S_OK;
    uint32_t value = 0;
    bool markChanged = true;
    std::vector<size_t> lengths;

    HRESULT StartCalculation(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT StopCalculation(int32_t) override { return E_NOTIMPL; }
    HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                       int32_t* milliseconds) override {
        lengths.push_back(table.size());
        *seconds = 1000;
        *milliseconds = 250;
        if (!ServerSucceeded(status)) return status;
        for (ChannelSlot& slot : table) {
            if (slot.channel == 0xFFFF) continue;
            slot.value = value;
            if (markChanged) slot.flags |= kSlotChanged;
        }
        return S_OK;
    }
    HRESULT LoadChannelBase(int32_t, const QString&, const QString&, int32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT WriteValue(int32_t, uint16_t, uint8_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT ReadValue(uint16_t, uint8_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetResultObject(IUnknown**) override { return E_NOTIMPL; }
    HRESULT ReadChannelText(uint16_t, uint8_t, QString*) override { return E_NOTIMPL; }
    HRESULT WriteChannelComment(int32_t, int64_t, const QString&) override { return E_NOTIMPL; }
};

class ChannelTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_ctx.table = &m_table;
        m_ctx.emulating = true;
        m_table.SetValuesChangedHandler([this] { ++m_redraws; });
    }

    // The stand-in server with the test's channel base loaded.
    void StartServer() {
        ASSERT_TRUE(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("Plant.chb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString text =
            QStringLiteral(
                "channelbase 1\n"
                "object 1 \"Plant\"\n"
                "channel 10 \"Level\" analog min=-50 max=150 value=20.5\n"
                "channel 11 \"Pump\" discrete value=3\n"
                "channel 12 \"Idle\" discrete value=0\n") +
            ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("s3cret"), 0xFF,
                                          0xFF, kMinPasswordIterations) +
            u'\n';
        ASSERT_GT(file.write(text.toUtf8()), 0);
        file.close();
        ASSERT_TRUE(RegisterChannelBaseServer(m_registry));
        ASSERT_EQ(m_registry.CreateInstance(ChannelBaseServerClsid(), &m_server), S_OK);
        int32_t code = -1;
        ASSERT_EQ(m_server->LoadChannelBase(1, m_dir.path(), QStringLiteral("Plant"), &code), S_OK);
        ASSERT_EQ(code, kLoadOk);
    }

    void Write(uint16_t channel, uint32_t raw) {
        ComPtr<IChannelLogin> login;
        ASSERT_EQ(m_server.As(&login), S_OK);
        int32_t session = -1;
        uint16_t rights = 0;
        ASSERT_EQ(
            login->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
            S_OK);
        ASSERT_EQ(m_server->WriteValue(session, channel, 0, raw), S_OK);
    }

    ProbeCtl* AddForm(CScreen& screen, uint16_t channel, uint8_t attribute = 0,
                      bool integer = false, bool apart = false) {
        auto form = std::make_unique<ProbeCtl>(&m_ctx, m_table, apart);
        form->SetChannel(channel);
        form->SetAttribute(attribute);
        form->SetValueFlags(integer ? CCtl::kValueInteger : 0);
        return static_cast<ProbeCtl*>(screen.Root().AddChild(std::move(form), nullptr));
    }

    CScreen& NewScreen() {
        m_screens.push_back(std::make_unique<CScreen>(&m_ctx));
        return *m_screens.back();
    }

    void Build() {
        std::vector<CScreen*> screens;
        for (const auto& s : m_screens) screens.push_back(s.get());
        m_table.Build(screens);
    }

    static void ClearChanged(std::initializer_list<ProbeCtl*> forms) {
        for (ProbeCtl* f : forms) {
            f->ClearChanged();
            f->calls.clear();
        }
    }

    TableContext m_ctx;
    CChannelTable m_table;
    std::vector<std::unique_ptr<CScreen>> m_screens;
    int m_redraws = 0;
    QTemporaryDir m_dir;
    ClassRegistry m_registry;
    ComPtr<IChannelValue> m_server;
};

TEST_F(ChannelTableTest, ReadGivesChangedValuesToEveryFormOfAnEntry) {
    StartServer();
    CScreen& shown = NewScreen();
    ProbeCtl* a = AddForm(shown, kLevel);
    ProbeCtl* b = AddForm(shown, kLevel);  // shares a's entry
    ProbeCtl* pump = AddForm(shown, kPump, 0, true);
    CScreen& other = NewScreen();
    for (uint16_t ch : {kLevel, kPump, kIdle, kLevel}) AddForm(other, ch);
    Build();
    m_table.RefreshActiveScreen(&shown);

    EXPECT_EQ(m_table.SlotCount(), 0);
    EXPECT_EQ(m_table.WindowSize(), 4);
    EXPECT_EQ(m_table.ActiveCount(), 2);
    ASSERT_EQ(m_table.FormsOf(0).size(), 2u);

    ASSERT_TRUE(m_table.ReadChannelValues(*m_server));
    EXPECT_TRUE(m_table.ValuesFresh());
    EXPECT_TRUE(m_table.ValuesArrived());
    EXPECT_EQ(m_redraws, 1);
    for (ProbeCtl* f : {a, b}) {
        ASSERT_EQ(f->calls.size(), 1u);
        EXPECT_EQ(f->ShownValue(), Bits(20.5f));
        EXPECT_TRUE(f->Changed());
    }
    EXPECT_EQ(pump->ShownValue(), 3u);
    EXPECT_TRUE(pump->Changed());
    for (const ChannelSlot& slot : m_table.Entries()) EXPECT_EQ(slot.flags & kSlotChanged, 0u);

    // Nothing changed: nobody is told, no redraw.
    ClearChanged({a, b, pump});
    EXPECT_FALSE(m_table.ReadChannelValues(*m_server));
    EXPECT_EQ(m_redraws, 1);
    for (ProbeCtl* f : {a, b, pump}) {
        EXPECT_TRUE(f->calls.empty());
        EXPECT_FALSE(f->Changed());
    }

    // One channel changes: only its forms hear of it.
    Write(kLevel, Bits(42.0f));
    EXPECT_TRUE(m_table.ReadChannelValues(*m_server));
    EXPECT_EQ(m_redraws, 2);
    EXPECT_EQ(a->ShownValue(), Bits(42.0f));
    EXPECT_TRUE(a->Changed());
    EXPECT_TRUE(b->Changed());
    EXPECT_TRUE(pump->calls.empty());
    EXPECT_FALSE(pump->Changed());
}

TEST_F(ChannelTableTest, FirstPassGivesEveryEntryAndMarksEveryForm) {
    StartServer();
    CScreen& shown = NewScreen();
    // The server holds 0, the value a fresh entry holds: it reports no change.
    ProbeCtl* idle = AddForm(shown, kIdle, 0, true);
    Build();
    m_table.RefreshActiveScreen(&shown);
    EXPECT_FALSE(m_table.IsFirstDistributionPass());

    ASSERT_TRUE(m_table.ReadChannelValues(*m_server));
    ASSERT_EQ(idle->calls.size(), 1u);
    EXPECT_TRUE(idle->calls[0].firstPass);
    EXPECT_TRUE(idle->Changed());
    EXPECT_FALSE(m_table.IsFirstDistributionPass());

    ClearChanged({idle});
    EXPECT_FALSE(m_table.ReadChannelValues(*m_server));
    EXPECT_TRUE(idle->calls.empty());
}

TEST_F(ChannelTableTest, FormTakingItsRangeFromTheChannelGetsAttributes26And27) {
    StartServer();
    CScreen& shown = NewScreen();
    ProbeCtl* bar = AddForm(shown, kLevel);
    bar->SetStyle(bar->Style() | CSkvItem::kStyleChannelRange);
    ProbeCtl* plain = AddForm(shown, kLevel);
    Build();
    m_table.RefreshActiveScreen(&shown);
    EXPECT_EQ(m_table.WindowSize(), 4);  // 3 + 1
    EXPECT_EQ(m_table.ActiveCount(), 3);

    ASSERT_TRUE(m_table.ReadChannelValues(*m_server));
    ASSERT_EQ(bar->calls.size(), 3u);
    EXPECT_EQ(bar->calls[0].slotAttribute, 0);
    EXPECT_EQ(bar->calls[0].value, Bits(20.5f));
    EXPECT_EQ(bar->calls[1].slotAttribute, CCtl::kAttrRangeMin);
    EXPECT_EQ(bar->calls[1].value, Bits(150.0f));  // "HLimit" is the maximum
    EXPECT_EQ(bar->calls[2].slotAttribute, CCtl::kAttrRangeMax);
    EXPECT_EQ(bar->calls[2].value, Bits(-50.0f));
    EXPECT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(m_table.CurrentSlot(), nullptr);
}

TEST_F(ChannelTableTest, FormsApartTakeOnePermanentEntryOnEveryScreen) {
    auto server = MakeCom<ScriptedServer>();
    server->value = 7;
    CScreen& first = NewScreen();
    ProbeCtl* trendA = AddForm(first, kPump, 0, true, true);
    AddForm(first, kLevel);
    CScreen& second = NewScreen();
    ProbeCtl* trendB = AddForm(second, kPump, 0, true, true);
    for (uint16_t ch : {kLevel, kPump, kIdle}) AddForm(second, ch);
    Build();
    EXPECT_EQ(m_table.SlotCount(), 1);
    EXPECT_EQ(m_table.WindowSize(), 3);
    EXPECT_EQ(m_table.FormsOf(0).size(), 2u);
    m_table.RefreshActiveScreen(&first);
    EXPECT_EQ(m_table.ActiveCount(), 1);

    ASSERT_TRUE(m_table.ReadChannelValues(*server.Get()));
    // The whole window is read, not only the entries in use.
    EXPECT_EQ(server->lengths, std::vector<size_t>{4});
    // Forms apart follow their channel whichever screen is shown.
    EXPECT_EQ(trendA->ShownValue(), 7u);
    EXPECT_EQ(trendB->ShownValue(), 7u);
}

TEST_F(ChannelTableTest, ShowingAnotherScreenGivesItsFormsTheCurrentValues) {
    StartServer();
    CScreen& first = NewScreen();
    AddForm(first, kLevel);
    CScreen& second = NewScreen();
    ProbeCtl* later = AddForm(second, kLevel);
    Build();
    m_table.RefreshActiveScreen(&first);
    ASSERT_TRUE(m_table.ReadChannelValues(*m_server));

    // The server's value is unchanged, yet the new form must show it.
    m_table.RefreshActiveScreen(&second);
    ASSERT_TRUE(m_table.ReadChannelValues(*m_server));
    EXPECT_EQ(later->ShownValue(), Bits(20.5f));

    m_table.RefreshActiveScreen(nullptr);
    EXPECT_EQ(m_table.ActiveCount(), 0);
    EXPECT_FALSE(m_table.ReadChannelValues(*m_server));
}

// Integer values are compared on their bits all the way, from the server's
// table read to the form: as floats, values past 2^24 that differ in their
// low bits, or 0 and 0x80000000 (+0 and -0), would look unchanged.
TEST_F(ChannelTableTest, IntegerChangesBeyondFloatPrecisionArrive) {
    StartServer();
    CScreen& shown = NewScreen();
    ProbeCtl* pump = AddForm(shown, kPump, 0, true);
    Build();
    m_table.RefreshActiveScreen(&shown);
    ASSERT_TRUE(m_table.ReadChannelValues(*m_server));
    const uint32_t values[] = {0x01000000, 0x01000001, 0x00FFFFFF, 0x01000000,
                               0x00000000, 0x80000000, 0x7FFFFF80, 0x7FFFFF81};
    for (uint32_t value : values) {
        SCOPED_TRACE(testing::Message() << std::hex << value);
        ClearChanged({pump});
        Write(kPump, value);
        EXPECT_TRUE(m_table.ReadChannelValues(*m_server));
        ASSERT_EQ(pump->calls.size(), 1u);
        EXPECT_EQ(pump->calls[0].value, value);
        EXPECT_EQ(pump->ShownValue(), value);
        EXPECT_TRUE(pump->Changed());
    }
    // The same value again is no change.
    ClearChanged({pump});
    Write(kPump, values[std::size(values) - 1]);
    EXPECT_FALSE(m_table.ReadChannelValues(*m_server));
    EXPECT_TRUE(pump->calls.empty());
}

TEST_F(ChannelTableTest, ScreensShowingEachOtherAreRegisteredOnce) {
    StartServer();
    CScreen& outer = NewScreen();
    ProbeCtl* a = AddForm(outer, kLevel);
    // The inner screen is not one of the node's.
    CScreen inner(&m_ctx);
    ProbeCtl* b = AddForm(inner, kPump, 0, true);
    outer.AddLinkedScreen(&inner);
    inner.AddLinkedScreen(&outer);
    Build();
    EXPECT_EQ(m_table.WindowSize(), 1);
    m_table.RefreshActiveScreen(&outer);
    // The window widens for the screen shown inside.
    EXPECT_EQ(m_table.WindowSize(), 2);
    EXPECT_EQ(m_table.ActiveCount(), 2);
    ASSERT_TRUE(m_table.ReadChannelValues(*m_server));
    EXPECT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(b->calls.size(), 1u);
    outer.ClearLinkedScreens();
    inner.ClearLinkedScreens();
    m_table.Free();
}

TEST_F(ChannelTableTest, FailedReadTellsNobody) {
    auto server = MakeCom<ScriptedServer>();
    server->status = CHANNELBASE_E_NOTLOADED;
    CScreen& shown = NewScreen();
    ProbeCtl* form = AddForm(shown, kLevel);
    Build();
    m_table.RefreshActiveScreen(&shown);
    EXPECT_FALSE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_FALSE(m_table.ValuesFresh());
    EXPECT_FALSE(m_table.ValuesArrived());
    EXPECT_TRUE(form->calls.empty());
    EXPECT_EQ(m_redraws, 0);

    // The first pass is still owed to the forms.
    server->status = S_OK;
    server->markChanged = false;
    EXPECT_TRUE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_TRUE(m_table.ValuesFresh());
    EXPECT_EQ(m_table.TimeSeconds(), 1000);
    EXPECT_EQ(m_table.TimeMilliseconds(), 250);
    EXPECT_EQ(form->calls.size(), 1u);
}

TEST_F(ChannelTableTest, LongTableIsReadInParts) {
    auto server = MakeCom<ScriptedServer>();
    server->value = 1;
    CScreen& shown = NewScreen();
    const int kForms = int(CChannelTable::kMaxEntriesPerRead) + 10;
    for (int i = 0; i < kForms; ++i) AddForm(shown, uint16_t(i), 0, true);
    Build();
    m_table.RefreshActiveScreen(&shown);
    ASSERT_EQ(m_table.ActiveCount(), kForms);
    ASSERT_TRUE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_EQ(server->lengths, (std::vector<size_t>{CChannelTable::kMaxEntriesPerRead, 10}));
    EXPECT_EQ(static_cast<const ProbeCtl*>(m_table.FormsOf(kForms - 1)[0])->ShownValue(), 1u);
}

TEST_F(ChannelTableTest, NotANumberIsHandedOnAsItsBits) {
    auto server = MakeCom<ScriptedServer>();
    server->value = Bits(std::numeric_limits<float>::quiet_NaN());
    CScreen& shown = NewScreen();
    ProbeCtl* form = AddForm(shown, kLevel);
    Build();
    m_table.RefreshActiveScreen(&shown);
    ASSERT_TRUE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_EQ(form->ShownValue(), server->value);
    EXPECT_TRUE(form->Changed());

    form->calls.clear();
    server->markChanged = false;
    EXPECT_FALSE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_TRUE(form->calls.empty());
}

TEST_F(ChannelTableTest, RemovedFormsAreNeverReachedOnceMarkedStale) {
    auto server = MakeCom<ScriptedServer>();
    server->value = 5;
    CScreen& shown = NewScreen();
    ProbeCtl* gone = AddForm(shown, kLevel);
    ProbeCtl* kept = AddForm(shown, kPump, 0, true);
    Build();
    m_table.RefreshActiveScreen(&shown);

    m_table.MarkFormsStale();
    shown.Root().RemoveChild(gone).reset();
    EXPECT_FALSE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_TRUE(kept->calls.empty());

    // The rebuild handler, when there is one, runs before the read.
    m_table.SetRebuildHandler([&] {
        Build();
        m_table.RefreshActiveScreen(&shown);
    });
    m_table.MarkFormsStale();
    ASSERT_TRUE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_EQ(m_table.ActiveCount(), 1);
    EXPECT_EQ(kept->ShownValue(), 5u);
}

TEST_F(ChannelTableTest, RebuildRequestIsServedAfterTheDispatch) {
    auto server = MakeCom<ScriptedServer>();
    CScreen& shown = NewScreen();
    AddForm(shown, kLevel);
    int rebuilds = 0;
    m_table.SetRebuildHandler([&] {
        ++rebuilds;
        Build();
        m_table.RefreshActiveScreen(&shown);
    });
    Build();
    m_table.RefreshActiveScreen(&shown);
    m_table.RequestRebuild();
    m_table.SetRedrawHeld(true);
    EXPECT_TRUE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(m_table.IsRebuildRequested());
    EXPECT_EQ(m_redraws, 0);  // held while a view draws
    EXPECT_EQ(m_table.ActiveCount(), 1);
}

TEST_F(ChannelTableTest, FormChangingTheTableDuringTheDispatchIsServedAfterIt) {
    auto server = MakeCom<ScriptedServer>();
    server->value = 9;
    CScreen& shown = NewScreen();
    ProbeCtl* first = AddForm(shown, kLevel);
    ProbeCtl* second = AddForm(shown, kPump, 0, true);
    int rebuilds = 0;
    m_table.SetRebuildHandler([&] {
        ++rebuilds;
        Build();
        m_table.RefreshActiveScreen(&shown);
    });
    Build();
    m_table.RefreshActiveScreen(&shown);
    // Freeing from inside the dispatch becomes a request.
    first->onValue = [&] { m_table.Free(); };
    ASSERT_TRUE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(second->ShownValue(), 9u);
    EXPECT_EQ(m_table.ActiveCount(), 2);

    // A form that removes the next one stops the dispatch before it; the
    // table is rebuilt once the dispatch is over.
    bool removed = false;
    first->onValue = [&] {
        if (std::exchange(removed, true)) return;
        m_table.MarkFormsStale();
        shown.Root().RemoveChild(second).reset();
    };
    server->value = 10;
    EXPECT_TRUE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(m_table.ActiveCount(), 1);
    EXPECT_EQ(m_table.FormsOf(m_table.SlotCount())[0], first);
}

TEST_F(ChannelTableTest, FreedTableReadsNothing) {
    auto server = MakeCom<ScriptedServer>();
    CScreen& shown = NewScreen();
    AddForm(shown, kLevel);
    Build();
    m_table.RefreshActiveScreen(&shown);
    m_table.Free();
    EXPECT_EQ(m_table.SlotCount() + m_table.WindowSize() + m_table.ActiveCount(), 0);
    EXPECT_FALSE(m_table.ReadChannelValues(*server.Get()));
    EXPECT_TRUE(server->lengths.empty());
    EXPECT_TRUE(m_table.FormsOf(0).empty());
}

}  // namespace
