// The served classes inside the editor: BaseSkv routes by the selection to
// the server or the channel browser, GrChBrowser answers from the selected
// library record, DataLink forwards values only in emulation.

#include "shell/servedclasses.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "items/objectctl.h"
#include "platform/com/classregistry.h"
#include "project/screen.h"
#include "shell/attributenames.h"
#include "suite/channelbaseserver.h"

namespace {

// Makes the one QCoreApplication the process may have and leaves it alive until exit. The statics
// matter: Qt keeps referring to argc and argv for as long as the application lives, so they must
// not go with this function's frame. An application made earlier in the process is kept.
void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_served";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Sets only the name, number and flags; the other fields keep the record's defaults. Without flags
// the record stands for an analog channel, and kChannelDiscrete makes it a discrete one.
ObjChannelRec Channel(const char* name, uint16_t number, uint16_t flags = 0) {
    ObjChannelRec r;
    SetRecordText(r.name, QString::fromLatin1(name));
    r.channel = number;
    r.flags = flags;
    return r;
}

// The host functions are lambdas that read this fixture's members when they are called. A test
// therefore changes the selection, the server or the emulation state by assigning a member, even
// after the served object was created.
class ServedTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        m_host = std::make_shared<CServedHostFunctions>();
        m_host->selectedScreenKind = [this] { return m_kind; };
        m_host->selectedLibraryScreen = [this]() -> const CScreen* { return m_library; };
        m_host->serverChannels = [this] { return m_server; };
        m_host->emulating = [this] { return m_emulating; };
        m_host->hasServer = [this] { return bool(m_server); };
        // The attempt is recorded before the answer is chosen, so a write refused for channel 99
        // still shows up in m_written. Channel 99 is the tests' way to make a write fail.
        m_host->writeChannelValue = [this](uint16_t channel, uint8_t attribute, uint32_t value) {
            m_written.push_back({value, channel, attribute, 0});
            return channel == 99 ? CHANNELBASE_E_NOCHANNEL : S_OK;
        };
        ASSERT_TRUE(RegisterServedClasses(m_registry, m_host));

        m_object.SetKind(CScreen::kKindObject);
        // The names are picked for the search test: "ab" occurs in "Tab level" and "Drab" but not
        // in "Flow". The numbers leave 8 free for a lookup that must fail.
        m_object.Root().SetArguments(
            {Channel("Flow", 3), Channel("Tab level", 7, kChannelDiscrete), Channel("Drab", 9)});
        m_block.SetKind(CScreen::kKindBlock);
        m_block.Root().SetChannel(42);
    }
    void TearDown() override {
        // The slot is static and shared by the whole process, so a browser left in it would answer
        // in the next test.
        CChannelBrowserSlot::Set(nullptr);
        UnregisterServedClasses(m_registry);
    }

    ComPtr<IChannelBase> BaseSkv() {
        ComPtr<IChannelBase> base;
        // EXPECT instead of ASSERT because a fatal assertion can only stand in a function that
        // returns void. A failed creation is reported here and the caller goes on with the pointer
        // it gets.
        EXPECT_EQ(m_registry.CreateInstance(BaseSkvClsid(), &base), S_OK);
        return base;
    }
    ComPtr<IGrChBrowser> Browser() {
        ComPtr<IGrChBrowser> browser;
        EXPECT_EQ(m_registry.CreateInstance(GrChBrowserClsid(), &browser), S_OK);
        return browser;
    }
    // The stand-in server with a small base loaded.
    void ConnectServer() {
        // A fatal assertion in this helper leaves only the helper, not the test that called it;
        // m_server then stays empty and hasServer goes on answering false.
        ASSERT_TRUE(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("b.chb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "channelbase 1\nobject 1 \"Plant\"\nchannel 10 \"Level\" analog min=0 "
            "max=10\nchannel 11 \"Pump\" discrete\n");
        // Closing flushes the buffered text to disk; the load below opens the file by its folder
        // and by its name without the suffix.
        file.close();
        auto server = MakeCom<CChannelBaseServer>();
        int32_t code = -1;
        ASSERT_EQ(server->LoadChannelBase(1, m_dir.path(), QStringLiteral("b"), &code), S_OK);
        // This reference keeps the server alive after the local one is gone, and from here on
        // hasServer answers true.
        m_server = server.As<IChannelBase>();
    }

    ClassRegistry m_registry;
    std::shared_ptr<CServedHostFunctions> m_host;
    // What selectedScreenKind answers. The tests use 0 for a node screen, 1 for a library record,
    // 2 for a block and 5 for a kind that names nothing.
    int m_kind = 0;
    // Points at m_object or m_block and owns nothing; null means that no library record is
    // selected. It is set apart from m_kind, so the browser tests can leave the kind at 0.
    const CScreen* m_library = nullptr;
    ComPtr<IChannelBase> m_server;
    bool m_emulating = false;
    // The attempted writes in the order they came, refused ones included.
    std::vector<DataLinkValueRec> m_written;
    CScreen m_object;
    CScreen m_block;
    QTemporaryDir m_dir;
};

TEST_F(ServedTest, BaseSkvIsOneObjectPerProcessAndAnswersBothInterfaces) {
    ComPtr<IChannelBase> a = BaseSkv();
    ComPtr<IChannelBase> b = BaseSkv();
    ASSERT_TRUE(a);
    EXPECT_TRUE(IsSameObject(a.Get(), b.Get()));
    EXPECT_TRUE(a.As<IChannelLookup>());
    // Every other class is a new object.
    EXPECT_FALSE(IsSameObject(Browser().Get(), Browser().Get()));
    ComPtr<IOcxBinds> binds;
    ASSERT_EQ(m_registry.CreateInstance(OcxBindsClsid(), &binds), S_OK);
    // Both calls succeed with no server connected and nothing selected.
    EXPECT_EQ(binds->Bind(), S_OK);
    EXPECT_EQ(binds->Reset(), S_OK);
}

TEST_F(ServedTest, BaseSkvRoutesBySelectionAndAnswersOneWithZeroWhenTheTargetIsMissing) {
    ComPtr<IChannelBase> base = BaseSkv();
    // A node screen and no server: 1 and count 0.
    int32_t count = 77;
    // The count starts at 77 so that a zero afterwards proves the call wrote it, and didn't merely
    // leave it alone.
    EXPECT_EQ(base->GetChannelCount(1, &count), kServedNothing);
    EXPECT_EQ(count, 0);
    // A library record but no channel browser object.
    m_kind = 1;
    // Set to 77 again because the call before left 0 in it, which would hide a missing write here.
    count = 77;
    EXPECT_EQ(base->GetChannelCount(1, &count), kServedNothing);
    EXPECT_EQ(count, 0);

    ConnectServer();
    m_kind = 0;
    std::vector<ObjectRec> objects;
    EXPECT_EQ(base->GetObjects(&objects), S_OK);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(RecordText(objects[0].name), QStringLiteral("Plant"));
    std::vector<ObjChannelRec> found;
    // The search looks inside the names: "um" is part of "Pump", channel 11, and not of "Level",
    // channel 10.
    EXPECT_EQ(base.As<IChannelLookup>()->FindChannels(QStringLiteral("um"), -1, &found), S_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].channel, 11);

    // The block selected: the browser's one channel, not the server's.
    CChannelBrowserSlot::Set(Browser());
    // The server stays connected, so the one channel that comes back shows that the selection
    // decides the route, not the mere presence of a server.
    m_kind = 2;
    m_library = &m_block;
    ObjectRec any;
    std::vector<ObjChannelRec> channels;
    // The object record passed in is a default one, yet the block's channel comes back: the
    // browser answers from the selected library record.
    EXPECT_EQ(base->GetObjectChannels(any, &channels), S_OK);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(RecordText(channels[0].name), QStringLiteral("Some channel"));
    EXPECT_EQ(channels[0].channel, 42);
    EXPECT_EQ(base.As<IChannelLookup>()->FindChannels(QStringLiteral("Some"), 0, &found), S_OK);
    EXPECT_EQ(found.size(), 1u);

    // A kind that names nothing known.
    m_kind = 5;
    // The list still holds "Plant" from the server's answer above, so an empty list here means
    // that the call cleared it.
    EXPECT_EQ(base->GetObjects(&objects), kServedNothing);
    EXPECT_TRUE(objects.empty());

    // The node's XML export names the server's channels whatever is selected.
    m_kind = 2;
    // SetUp leaves this function unset, and the calls above were routed by the selection all the
    // same: an unset function counts as not writing.
    m_host->writingNodeXml = [] { return true; };
    ObjChannelRec level;
    level.channel = 10;
    // The selected block has only channel 42, so the name "Level" for channel 10 can only have
    // come from the server.
    EXPECT_EQ(base->GetChannelById(&level), S_OK);
    EXPECT_EQ(RecordText(level.name), QStringLiteral("Level"));
}

// Operation 8 reaches the server from every kind of screen; 12 and 13 only
// from a node screen. Elsewhere, or without a server, 1 and a zero out-value.
TEST_F(ServedTest, BaseSkvSendsOperations8To13ToTheServerAsTheSelectionAllows) {
    ComPtr<IChannelBase> base = BaseSkv();
    CChannelBrowserSlot::Set(Browser());
    m_library = &m_object;
    // Runs the three operations under the selection and server of the moment and returns their
    // results in the order 8, 12, 13. Both out-values start at 77 on each run and must come back
    // zero, whether or not the server was reached.
    const auto answers = [&] {
        int32_t twelve = 77, thirteen = 77;
        const std::vector<HRESULT> results = {base->Operation8(1, 2, 3, 4),
                                              base->Operation12(1, 2, &twelve),
                                              base->Operation13(1, &thirteen)};
        EXPECT_EQ(twelve, 0);
        EXPECT_EQ(thirteen, 0);
        return results;
    };
    const std::vector<HRESULT> nothing(3, kServedNothing);
    EXPECT_EQ(answers(), nothing);  // no server
    ConnectServer();
    // The test server answers E_NOTIMPL to these operations, which makes that code the sign that a
    // call got through; kServedNothing means that BaseSkv stopped it. With kind 1, for example,
    // operation 8 gets through while 12 and 13 are stopped.
    const struct {
        int kind;
        std::vector<HRESULT> results;
    } cases[] = {
        {0, {E_NOTIMPL, E_NOTIMPL, E_NOTIMPL}},
        {1, {E_NOTIMPL, kServedNothing, kServedNothing}},
        {2, {E_NOTIMPL, kServedNothing, kServedNothing}},
        {5, nothing},
    };
    for (const auto& c : cases) {
        m_kind = c.kind;
        EXPECT_EQ(answers(), c.results) << "kind " << c.kind;
    }
}

TEST_F(ServedTest, BrowserAnswersFromTheSelectedLibraryObject) {
    ComPtr<IGrChBrowser> browser = Browser();
    int32_t count = 5;
    // Nothing selected: success, the count left alone.
    EXPECT_EQ(browser->GetChannelCount(0, &count), S_OK);
    EXPECT_EQ(count, 5);
    std::vector<ObjChannelRec> buffer(2);
    // With nothing selected the two calls differ: the count succeeds without writing, but a
    // request for records answers kServedNothing.
    EXPECT_EQ(browser->GetChannelRecords(0, buffer), kServedNothing);

    m_library = &m_object;
    EXPECT_EQ(browser->GetChannelCount(0, &count), S_OK);
    EXPECT_EQ(count, 3);
    // A buffer longer than the arguments gets them and zeroed records.
    buffer.assign(5, Channel("junk", 1));
    // Five places for three arguments: 0 to 2 take "Flow", "Tab level" and "Drab", while 3 and 4
    // must lose their "junk" and become empty records.
    EXPECT_EQ(browser->GetChannelRecords(0, buffer), S_OK);
    EXPECT_EQ(RecordText(buffer[2].name), QStringLiteral("Drab"));
    EXPECT_EQ(RecordText(buffer[3].name), QString());
    EXPECT_EQ(buffer[4].channel, 0);

    ObjChannelRec asked;
    // The record serves as both question and answer: the number goes in, and the name is filled
    // into the same record.
    asked.channel = 7;
    EXPECT_EQ(browser->GetChannelById(&asked), S_OK);
    EXPECT_EQ(RecordText(asked.name), QStringLiteral("Tab level"));
    asked.channel = 8;
    EXPECT_EQ(browser->GetChannelById(&asked), kServedNothing);

    std::vector<ObjChannelRec> found;
    ComPtr<IChannelLookup> lookup = browser.As<IChannelLookup>();
    // Matches are returned in the order of the arguments, here 7 before 9.
    EXPECT_EQ(lookup->FindChannels(QStringLiteral("ab"), 0, &found), S_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].channel, 7);
    EXPECT_EQ(found[1].channel, 9);
    // The search minds upper and lower case. Finding no match is still S_OK with an empty list,
    // which keeps it apart from a record that has no channels at all.
    EXPECT_EQ(lookup->FindChannels(QStringLiteral("AB"), 0, &found), S_OK);
    EXPECT_TRUE(found.empty());
    // An empty text matches each of the three names, so this is the way to list all the channels.
    EXPECT_EQ(lookup->FindChannels(QString(), 0, &found), S_OK);
    EXPECT_EQ(found.size(), 3u);

    // An Object without arguments has no channels.
    m_object.Root().SetArguments({});
    // Unlike the case with nothing selected, the count is written here: it goes from 3 to 0, and
    // the result is kServedNothing.
    EXPECT_EQ(browser->GetChannelCount(0, &count), kServedNothing);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lookup->FindChannels(QString(), 0, &found), kServedNothing);
}

TEST_F(ServedTest, BrowserOffersABlockOneChannel) {
    ComPtr<IGrChBrowser> browser = Browser();
    m_library = &m_block;
    int32_t count = 0;
    EXPECT_EQ(browser->GetChannelCount(0, &count), S_OK);
    EXPECT_EQ(count, 1);
    std::vector<ObjChannelRec> one(1);
    EXPECT_EQ(browser->GetChannelRecords(0, one), S_OK);
    EXPECT_EQ(one[0].channel, 42);
    EXPECT_EQ(one[0].flags, 0);
    // A block that is not discrete is offered as an analog channel with a maximum of 100 and no
    // flags.
    EXPECT_EQ(one[0].maximum, 100.0f);

    // The browser already exists when the block changes, so the next answer shows that it reads
    // the record at each request. A discrete channel has no range, hence a maximum of 0.
    m_block.Root().SetDiscrete(true);
    EXPECT_EQ(browser->GetChannelRecords(0, one), S_OK);
    EXPECT_EQ(one[0].flags, kChannelDiscrete);
    EXPECT_EQ(one[0].maximum, 0.0f);
    ObjChannelRec asked;
    asked.channel = 42;
    // Asking for the block's own channel replaces the record with a placeholder: the name becomes
    // "<..>" and the number goes from 42 to 0, while the flags still tell the block's kind. A
    // caller that needs the number afterwards must keep its own copy.
    EXPECT_EQ(browser->GetChannelById(&asked), S_OK);
    EXPECT_EQ(RecordText(asked.name), QStringLiteral("<..>"));
    EXPECT_EQ(asked.channel, 0);
    EXPECT_EQ(asked.flags, kChannelDiscrete);
}

TEST_F(ServedTest, BrowserAttributesFollowTheChannelKind) {
    ComPtr<IGrChBrowser> browser = Browser();
    std::vector<AttributeRec> attributes;
    EXPECT_EQ(browser->GetAttributes(0, Channel("d", 1, kChannelDiscrete), &attributes), S_OK);
    // The list begins with 16 entries common to both kinds, and those of the channel's own kind
    // follow: 16 + 19 = 35 for a discrete channel, 16 + 12 = 28 for an analog one. Index 16 is
    // therefore the first entry that depends on the kind. No library record is selected here, so
    // the answer rests on the channel record alone.
    EXPECT_EQ(attributes.size(), 16u + 19u);
    EXPECT_EQ(RecordText(attributes[0].name), QStringLiteral("Real"));
    EXPECT_EQ(attributes[16].code, AttrNames().Table(AttrTable::Discrete).entries[0].code);
    EXPECT_EQ(browser->GetAttributes(0, Channel("a", 1), &attributes), S_OK);
    EXPECT_EQ(attributes.size(), 16u + 12u);
    EXPECT_EQ(RecordText(attributes[16].name), QStringLiteral("HLimit"));

    AttributeRec named;
    named.code = 27;
    EXPECT_EQ(browser->GetAttributeName(&named), S_OK);
    EXPECT_EQ(RecordText(named.name), QStringLiteral("LLimit"));
    named.code = 200;
    EXPECT_EQ(browser->GetAttributeName(&named), kServedNothing);

    ObjectRec object;
    // Object number 0 has no record, while 3 gets the fixed name "Some object" though nothing is
    // selected.
    EXPECT_EQ(browser->GetObjectRecord(0, &object), kServedNothing);
    EXPECT_EQ(browser->GetObjectRecord(3, &object), S_OK);
    EXPECT_EQ(RecordText(object.name), QStringLiteral("Some object"));
    EXPECT_EQ(browser->GetObjectName(nullptr), E_POINTER);
}

TEST_F(ServedTest, DataLinkForwardsOnlyInEmulationAndStopsAtTheFirstFailure) {
    ComPtr<IDataLink> link;
    ASSERT_EQ(m_registry.CreateInstance(DataLinkClsid(), &link), S_OK);
    EXPECT_TRUE(link.As<IConnectionPointContainer>());
    // The fields are value, channel, attribute and a last one left at 0. The middle record aims at
    // channel 99, which the host refuses, so the third shows whether forwarding goes on after a
    // failure.
    const DataLinkValueRec values[] = {{5, 10, 0, 0}, {6, 99, 0, 0}, {7, 11, 0, 0}};

    // No server, then a server outside emulation: nothing is written.
    EXPECT_EQ(link->ForwardChannelValues(3, values), kServedNothing);
    ConnectServer();
    EXPECT_EQ(link->ForwardChannelValues(3, values), kServedNothing);
    EXPECT_TRUE(m_written.empty());

    m_emulating = true;
    // A count of zero is answered with kServedNothing even while emulating with a server.
    EXPECT_EQ(link->ForwardChannelValues(0, values), kServedNothing);
    EXPECT_EQ(link->ForwardChannelValues(1, nullptr), E_POINTER);
    // The array has only three records, so the count has to be refused before any of them is read.
    EXPECT_EQ(link->ForwardChannelValues(CDataLink::kMaxValues + 1, values), E_INVALIDARG);
    // Channel 10 is written, 99 fails and 11 is not tried; the caller gets the failure's own code.
    // The two recorded attempts also show that the refused calls above wrote nothing.
    EXPECT_EQ(link->ForwardChannelValues(3, values), CHANNELBASE_E_NOCHANNEL);
    ASSERT_EQ(m_written.size(), 2u);
    EXPECT_EQ(m_written[0].channel, 10);
    EXPECT_EQ(m_written[0].value, 5u);
    EXPECT_EQ(m_written[1].channel, 99);
}

}  // namespace

namespace {

// Each browser the factory makes keeps the host: its use count less one is
// the number of browser objects alive.
struct BrowserFactory {
    std::shared_ptr<CServedHostFunctions> host = std::make_shared<CServedHostFunctions>();
    int made = 0;
    // The returned function keeps a bare pointer to this struct, so the struct must still exist
    // whenever the registry creates a browser.
    ClassFactory Factory() {
        return [this](const IID& iid, void** out) {
            ++made;
            // The temporary reference ends with this statement. QueryInterface has by then added
            // the caller's own, so the caller is left as the only owner of the new browser.
            return MakeCom<CGrChBrowser>(host)->QueryInterface(iid, out);
        };
    }
    long Alive() const { return host.use_count() - 1; }
};

}  // namespace

TEST(ChannelBrowserHold, EveryHoldSharesOneObjectAndTheLastLetsItGoOnce) {
    // The slot is shared by the process, so the test starts by emptying it; a browser already
    // there would upset the counts below.
    CChannelBrowserSlot::Set(nullptr);
    ClassRegistry registry;
    BrowserFactory factory;
    ASSERT_TRUE(registry.Register(GrChBrowserClsid(), factory.Factory()));

    // Held by pointer so that the test can end the holds one at a time and in an order of its
    // choice.
    auto first = std::make_unique<CChannelBrowserHold>(registry);
    auto second = std::make_unique<CChannelBrowserHold>(registry);
    // The second hold took up the first one's browser instead of asking the registry for another.
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(factory.Alive(), 1);
    ASSERT_TRUE(first->Browser());
    EXPECT_EQ(second->Browser().Get(), first->Browser().Get());
    EXPECT_EQ(CChannelBrowserSlot::Get().Get(), first->Browser().Get());
    EXPECT_EQ(CChannelBrowserHold::HoldCount(), 2);
    // A user of the slot keeps its own reference.
    ComPtr<IGrChBrowser> user = CChannelBrowserSlot::Get();

    first.reset();  // the other hold still serves the program
    EXPECT_EQ(CChannelBrowserSlot::Get().Get(), user.Get());
    // The last hold to end empties the slot, though the browser itself lives on through the user's
    // reference.
    second.reset();
    EXPECT_FALSE(CChannelBrowserSlot::Get());
    EXPECT_EQ(CChannelBrowserHold::HoldCount(), 0);
    EXPECT_EQ(factory.Alive(), 1);  // only the user's reference is left
    int32_t state = 0;
    // The browser still answers after the slot and both holds have let it go.
    EXPECT_EQ(user->GetState(&state), S_OK);
    user.Reset();
    EXPECT_EQ(factory.Alive(), 0);
}

TEST(ChannelBrowserHold, AFailedCreationLeavesTheSlotEmptyAndIsTriedAgain) {
    CChannelBrowserSlot::Set(nullptr);
    ClassRegistry registry;  // the class is not registered yet
    auto failed = std::make_unique<CChannelBrowserHold>(registry);
    EXPECT_FALSE(failed->Browser());
    EXPECT_FALSE(CChannelBrowserSlot::Get());

    BrowserFactory factory;
    ASSERT_TRUE(registry.Register(GrChBrowserClsid(), factory.Factory()));
    // The failed hold still exists at this point, so creation is tried again because the slot is
    // empty, not because the hold count began anew.
    auto later = std::make_unique<CChannelBrowserHold>(registry);
    EXPECT_EQ(factory.made, 1);
    EXPECT_TRUE(CChannelBrowserSlot::Get());
    // Ending the hold that got no browser must not take away the one that the later hold put in
    // the slot.
    failed.reset();
    EXPECT_TRUE(CChannelBrowserSlot::Get());
    // A browser that another owner put in the slot stays there.
    ComPtr<IGrChBrowser> other;
    ASSERT_EQ(registry.CreateInstance(GrChBrowserClsid(), &other), S_OK);
    CChannelBrowserSlot::Set(other);
    // This is the last hold, yet it lets go only of its own browser, because the slot now holds a
    // different one.
    later.reset();
    EXPECT_EQ(CChannelBrowserSlot::Get().Get(), other.Get());
    CChannelBrowserSlot::Set(nullptr);
    other.Reset();
    // The slot and the local pointer had the last references to the second browser. Zero also
    // shows that the later hold released the first one.
    EXPECT_EQ(factory.Alive(), 0);
}
