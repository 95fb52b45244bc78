// The bindings of ActiveX Controls forms against the tests' component: kept
// by the control (one binding or a list) or by the form (its own binding and
// its records), the container's properties and sites, and the values that
// travel both ways in emulation.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <bit>

#include "../../blocks/widgettest.h"
#include "forms/hosted/activexctl.h"
#include "items/itemfactory.h"
#include "tests/forms/hosted/fakehosted.h"

namespace {

// Channel values travel as raw 32 bits; this gives the raw form of a float channel's value.
uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The send channel is the receive channel plus 100, so a write can be told from a value received:
// a record for channel 20 sends to 120. An event of 0, the default, stands for any event.
ControlBindingRec Rec(int32_t property, uint16_t channel, uint8_t attribute, uint16_t flags,
                      int32_t event = 0) {
    ControlBindingRec r;
    r.property = property;
    r.event = event;
    r.receiveChannel = channel;
    r.receiveAttribute = attribute;
    r.sendChannel = uint16_t(channel + 100);
    r.sendAttribute = attribute;
    r.flags = flags;
    return r;
}

// The part of a recorded write that the tests compare; the defaulted equality lets whole lists be
// checked at once, order included.
struct Sent {
    uint16_t channel;
    uint32_t raw;
    friend bool operator==(const Sent&, const Sent&) = default;
};

constexpr uint16_t kOn = ControlBindingRec::kEnabled;
constexpr uint16_t kIn = ControlBindingRec::kReceive;
constexpr uint16_t kOut = ControlBindingRec::kSend;
constexpr uint16_t kInt = ControlBindingRec::kInteger;
constexpr uint16_t kText = ControlBindingRec::kText;

class ActiveXBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        RegisterItemForms();
        RegisterHostedForms();
        // Channel 20 is analog with limits -10 and 90, and 21 is discrete; several tests rely on
        // that difference. Channels 55 and 99 are left out on purpose, for the tests that need an
        // unknown one.
        m_ctx.values.AddChannel(20, QStringLiteral("Level"), 0, -10.0f, 90.0f);
        m_ctx.values.AddChannel(21, QStringLiteral("Pump"), kChannelDiscrete);
        m_ctx.values.AddChannel(30, QStringLiteral("Other"));
    }

    // The class has to be set before the control is created from it. A failure is reported with
    // the form's own reason, but the form is still returned.
    std::unique_ptr<CActiveXCtl> Make(const CLSID& clsid) {
        auto form = std::make_unique<CActiveXCtl>(&m_ctx);
        form->SetClassId(clsid);
        form->SetItemRect(CRect(0, 100, 100, 0));
        EXPECT_TRUE(form->CreateControl()) << form->MissingReason().toStdString();
        return form;
    }
    static QObject* Control(CActiveXCtl& form) { return form.Item().Control()->Object(); }
    // The component keeps a list of the calls it received, which is how the tests see what reached
    // it and in what order.
    static QStringList Log(CActiveXCtl& form) {
        return Control(form)->property("Log").toStringList();
    }
    // Goes straight to the list interface of the control and past the form, so it is only for
    // forms made with the list class.
    static void SetList(CActiveXCtl& form, std::vector<ItemBindingRec> list) {
        form.Item().ControlAs<IMultiBinding>()->SetBindings(list);
    }
    // Reads the bindings back from the control, so a check on them shows what the control holds
    // and not a copy kept by the form.
    static std::vector<ItemBindingRec> List(CActiveXCtl& form) {
        std::vector<ItemBindingRec> out;
        form.Item().Binding()->GetBindings(&out);
        return out;
    }

    // The forms keep a pointer to this context; as locals of the tests they are destroyed before
    // it.
    FakeHostedContext m_ctx;
};

}  // namespace

// ----- kept by the control -----

TEST_F(ActiveXBindingTest, ABindingGivenToAListChangesItOnlyWhenAllItsEntriesShareAChannel) {
    auto form = Make(testcomponent::ListClsid());
    ASSERT_TRUE(form->ControlKeepsBindings());
    // Only the channel has to be shared: in the first two cases the entries have attributes 3 and
    // 4 and are still changed. With the attribute kept, source and channel become 2 and 30 while 3
    // and 4 stay. With channels 20 and 21 in one list, nothing is changed at all.
    struct Case {
        const char* what;
        std::vector<ItemBindingRec> list;
        bool keepAttribute;
        std::vector<ItemBindingRec> after;
    } cases[] = {
        {"one channel", {{1, 20, 3, 0}, {1, 20, 4, 0}}, false, {{2, 30, 9, 0}, {2, 30, 9, 0}}},
        {"attribute kept", {{1, 20, 3, 0}, {1, 20, 4, 0}}, true, {{2, 30, 3, 0}, {2, 30, 4, 0}}},
        {"two channels", {{1, 20, 3, 0}, {1, 21, 3, 0}}, false, {{1, 20, 3, 0}, {1, 21, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same form serves all the cases, so the list is set anew before the binding is
        // applied.
        SetList(*form, c.list);
        form->SetBinding(ChannelBinding{2, 30, 9, 0}, c.keepAttribute);
        EXPECT_EQ(List(*form), c.after);
    }
    // A single binding takes it whole.
    auto single = Make(testcomponent::SingleClsid());
    single->SetBinding(ChannelBinding{1, 21, 5, 0}, false);
    ItemBindingRec b;
    single->Item().Binding()->GetBinding(&b);
    EXPECT_EQ(b, (ItemBindingRec{1, 21, 5, 0}));
}

TEST_F(ActiveXBindingTest, AControlsBindingsAreCountedAndGroupedInThePassOfItsSpecialFlag) {
    auto form = Make(testcomponent::ListClsid());
    // The first and last entries are the same on purpose: counting and collecting take both, while
    // grouping puts them into one group.
    SetList(*form, {{1, 20, 3, 0}, {1, 21, 3, 0}, {1, 20, 3, 0}});
    for (bool special : {false, true}) {
        SCOPED_TRACE(special);
        Control(*form)->setProperty("Special", special);
        int count = 0, apart = 0;
        // The control's special flag decides which of the two counters gets the bindings. The
        // total of three is the same either way.
        form->CountBindings(count, apart);
        EXPECT_EQ(form->BindingCount(), 3);
        EXPECT_EQ(special ? apart : count, 3);
        EXPECT_EQ(special ? count : apart, 0);
        for (bool ordinary : {true, false}) {
            std::vector<BindingGroup> groups;
            int used = 0;
            // Groups are made only in the pass that matches the flag: the ordinary pass for a
            // control that is not special, the other pass for one that is. Three entries then give
            // two groups, and the form stands twice in the first, once for each of its equal
            // entries.
            form->CollectBindingGroups(groups, used, ordinary, nullptr);
            EXPECT_EQ(used, ordinary == !special ? 2 : 0);  // 20/3 twice, 21/3
            if (used == 2) {
                EXPECT_EQ(groups[0].forms.size(), 2u);
            }
        }
    }
    std::vector<ItemBindingRec> collected;
    // Collecting does not merge equal entries, unlike grouping, so three come out.
    form->CollectBindings(collected);
    EXPECT_EQ(collected.size(), 3u);

    // A single binding becomes the form's own when it is grouped.
    auto single = Make(testcomponent::SingleClsid());
    const ItemBindingRec b{2, 21, 4, 0};
    // The binding is given to the control behind the form's back; the form's own channel and
    // attribute are checked only after the grouping has brought them over.
    single->Item().Binding()->SetBinding(&b);
    std::vector<BindingGroup> groups;
    int used = 0;
    single->CollectBindingGroups(groups, used, true, nullptr);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(single->Channel(), 21);
    EXPECT_EQ(single->Attribute(), 4);
}

TEST_F(ActiveXBindingTest, ValuesReachTheControlAsNoticesWithTheirTimeAndQuality) {
    auto form = Make(testcomponent::SingleClsid());
    m_ctx.emulating = true;
    ChannelSlot slot;
    slot.channel = 20;
    slot.attribute = 3;
    // SetValue carries only the raw value and its flags. Which channel and attribute the value
    // belongs to is taken from the context's slot, so the slot has to be set before the call.
    m_ctx.slot = slot;
    // The flags 0x0010 reach the control as quality 2, together with the time from the context.
    form->SetValue(Bits(2.5f), 0x0010);  // range level 2
    slot.attribute = 45;                 // the time attribute: its value is the seconds
    m_ctx.slot = slot;
    // For this attribute the value itself serves as the time: raw 1234567 gives t1234567.0 in
    // place of the context's time.
    form->SetValue(1234567, 0);
    const QStringList log = Log(*form);
    EXPECT_TRUE(
        log.contains(QStringLiteral("OnValue 20 3 t1700000000.250 q2 raw%1").arg(Bits(2.5f))))
        << log.join(u'|').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("OnValue 20 45 t1234567.0 q0 raw1234567")))
        << log.join(u'|').toStdString();
}

TEST_F(ActiveXBindingTest, EmulationGivesAListItsCurrentValuesAndTheRunMode) {
    auto form = Make(testcomponent::ListClsid());
    // Two entries but only one readable value, so a single OnValue must appear in the log.
    SetList(*form, {{1, 20, 3, 0}, {1, 99, 3, 0}});  // 99 cannot be read
    m_ctx.values.channels[20].values[3] = 77;
    m_ctx.windows[1] = WindowKind::ScreenView;
    // The context's flag is switched before the form is told, both on entering emulation and on
    // leaving it.
    m_ctx.emulating = true;
    form->SetEmulation(true, 1, true);
    m_ctx.emulating = false;
    form->SetEmulation(false, 1, true);
    // Other calls in the log are filtered out, so only the order of these two kinds is checked:
    // the current value comes before the run mode is switched on.
    QStringList log =
        Log(*form).filter(QRegularExpression(QStringLiteral("^(OnValue|SetRunMode)")));
    EXPECT_EQ(log, (QStringList{QStringLiteral("OnValue 20 3 t1700000000.250 q0 raw77"),
                                QStringLiteral("SetRunMode 1"), QStringLiteral("SetRunMode 0")}));
}

TEST_F(ActiveXBindingTest, AnObjectsChannelsMapToIndexesAndBackThroughTheControl) {
    auto form = Make(testcomponent::SingleClsid());
    const ItemBindingRec b{0, 21, 3, 0};
    form->Item().Binding()->SetBinding(&b);
    std::vector<ObjChannelRec> table(2);
    table[0].channel = 20;
    table[1].channel = 21;
    // Replaces the channel by its place in the table: 21 stands second, so the binding then holds
    // 1.
    form->MapChannelsToIndex(table);
    ItemBindingRec now;
    form->Item().Binding()->GetBinding(&now);
    EXPECT_EQ(now.channel, 1u);
    std::vector<ObjChannelRec> object(2);
    object[0].channel = 40;
    object[1].channel = 41;
    // The way back takes the index from the binding: entry 1 of the new object is channel 41, and
    // the source becomes 7. The attribute is not touched by either step.
    form->MapIndexToChannels(7, object, {});
    form->Item().Binding()->GetBinding(&now);
    EXPECT_EQ(now, (ItemBindingRec{7, 41, 3, 0}));
    // An index past the object's channels leaves a single binding as it is.
    form->MapIndexToChannels(8, std::vector<ObjChannelRec>(1), {});
    form->Item().Binding()->GetBinding(&now);
    EXPECT_EQ(now, (ItemBindingRec{7, 41, 3, 0}));
}

TEST_F(ActiveXBindingTest, AChannelTheBaseNoLongerKnowsIsDroppedFromTheControlsBindings) {
    auto form = Make(testcomponent::ListClsid());
    SetList(*form, {{1, 20, 3, 0}, {1, 55, 3, 0}});
    form->RefreshBinding();
    // The entry for the unknown channel 55 keeps its place, source and attribute; only its channel
    // becomes 0xFFFF. The length of the list and the position of the other entry therefore stay
    // the same.
    EXPECT_EQ(List(*form), (std::vector<ItemBindingRec>{{1, 20, 3, 0}, {1, 0xFFFF, 3, 0}}));
    EXPECT_EQ(m_ctx.missingChannelWarnings, 1);
}

TEST_F(ActiveXBindingTest, ARefreshFromTheControlInEmulationRestartsIt) {
    auto form = Make(testcomponent::ListClsid());
    SetList(*form, {{1, 20, 3, 0}});
    int count = 0, apart = 0;
    form->CountBindings(count, apart);
    // Events reach the form only once it is connected. Setting the component's Fire property
    // raises the event with the given number.
    form->Item().ConnectEvents();
    Control(*form)->setProperty("Fire", -550);  // outside emulation: the node changed
    EXPECT_TRUE(m_ctx.bindingsChanged.empty());
    EXPECT_EQ(m_ctx.nodeModified, 1);
    m_ctx.emulating = true;
    Control(*form)->setProperty("Fire", -550);
    // The list grows from one entry to two between the two refreshes. The first refresh in
    // emulation, with the list as it was, is reported as false, and the one after the change as
    // true.
    SetList(*form, {{1, 20, 3, 0}, {1, 21, 3, 0}});
    Control(*form)->setProperty("Fire", -550);
    EXPECT_EQ(m_ctx.bindingsChanged, (std::vector<bool>{false, true}));
}

// ----- kept by the form -----

TEST_F(ActiveXBindingTest, TheOwnBindingPutsTheChannelValueIntoTheValueProperty) {
    auto form = Make(testcomponent::FormKeptClsid());
    ASSERT_FALSE(form->ControlKeepsBindings());
    // With no records in place, only the form's own binding can move the value.
    form->SetArray1({});
    struct Case {
        const char* what;
        uint16_t valueFlags;
        uint32_t raw;
        double expected;
    } cases[] = {
        {"integer channel", CCtl::kValueInteger, 7, 7.0},
        {"float channel", 0, Bits(2.5f), 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->SetOptions(CActiveXCtl::kOptReceive | CActiveXCtl::kOptValueBinding);
        // The value flags tell how the raw bits are to be read: 7 marked as an integer becomes
        // 7.0, while without the flag the bits are taken as a float, here 2.5.
        form->SetValueFlags(c.valueFlags);
        form->SetValue(c.raw, 0);
        EXPECT_DOUBLE_EQ(Control(*form)->property("Value").toDouble(), c.expected);
    }
    // Without the receive option the value stays where it is.
    form->SetOptions(CActiveXCtl::kOptValueBinding);
    form->SetValue(99, 0);
    // 2.5 is what the last case of the loop left behind, so the check depends on the order of the
    // cases.
    EXPECT_DOUBLE_EQ(Control(*form)->property("Value").toDouble(), 2.5);
    // The form's own binding is the one a binding block changes.
    form->SetBinding(ChannelBinding{3, 30, 6, 0}, false);
    EXPECT_EQ(form->Channel(), 30);
    EXPECT_EQ(form->SourceId(), 3);
}

TEST_F(ActiveXBindingTest, RecordsReceiveCountAndGroupOnlyWhenEnabledAndNotText) {
    auto form = Make(testcomponent::FormKeptClsid());
    // Only the first two records are enabled, receive and are not text. Both are for attribute 3
    // of channel 20 and differ in their property and in how the value is read.
    form->SetArray1({Rec(5, 20, 3, kOn | kIn),               // Level, as a float
                     Rec(6, 20, 3, kOn | kIn | kInt),        // Count, as an integer
                     Rec(5, 30, 3, kIn),                     // disabled
                     Rec(-517, 21, 3, kOn | kIn | kText)});  // a text record
    int count = 0, apart = 0;
    form->CountBindings(count, apart);
    // The count equals the number of records set, so it is higher than the two bindings collected
    // below.
    EXPECT_EQ(count, 4);
    std::vector<ItemBindingRec> collected;
    form->CollectBindings(collected);
    EXPECT_EQ(collected, (std::vector<ItemBindingRec>{{0, 20, 3, 0}, {0, 20, 3, 0}}));
    std::vector<BindingGroup> groups;
    int used = 0;
    form->CollectBindingGroups(groups, used, true, nullptr);
    EXPECT_EQ(used, 1);
    // Both records share channel and attribute, so they fall into one group that holds the form
    // twice.
    EXPECT_EQ(groups[0].forms.size(), 2u);

    ChannelSlot slot;
    slot.channel = 20;
    slot.attribute = 3;
    m_ctx.slot = slot;
    form->SetValue(Bits(4.5f), 0);
    EXPECT_DOUBLE_EQ(Control(*form)->property("Level").toDouble(), 4.5);
    // One raw value goes to both records. The float record turns the bits into 4.5, while the
    // integer record takes the same bits as a number, 0x40900000 or 1083179008.
    EXPECT_EQ(Control(*form)->property("Count").toInt(), int(Bits(4.5f)));
    // A record without the receive flag takes no value.
    form->SetArray1({Rec(5, 20, 3, kOn)});
    form->SetValue(Bits(8.0f), 0);
    EXPECT_DOUBLE_EQ(Control(*form)->property("Level").toDouble(), 4.5);
}

TEST_F(ActiveXBindingTest, RecordsAreSentAfterTheirEventOrAfterAnyEvent) {
    auto form = Make(testcomponent::FormKeptClsid());
    form->SetArray1({Rec(5, 20, 3, kOn | kOut, 0),         // after every event
                     Rec(6, 21, 3, kOn | kOut | kInt, 2),  // after event 2 only
                     Rec(5, 30, 3, kOut, 0)});             // disabled
    // The values are set before the events are connected and before emulation starts, so that the
    // writes recorded come from the fired events alone.
    Control(*form)->setProperty("Level", 12.5);
    Control(*form)->setProperty("Count", 4);
    form->Item().ConnectEvents();
    m_ctx.emulating = true;
    // Event 1 sends the first record only. Event 2 sends the first again and then the second,
    // which gives three writes in the order of the records. Level goes out as the bits of a float
    // and Count as the plain integer 4.
    for (int event : {1, 2}) Control(*form)->setProperty("Fire", event);
    std::vector<Sent> sent;
    for (const auto& w : m_ctx.values.writes) sent.push_back({w.channel, w.raw});
    EXPECT_EQ(sent, (std::vector<Sent>{{120, Bits(12.5f)}, {120, Bits(12.5f)}, {121, 4}}));
    // Outside emulation nothing is sent.
    m_ctx.emulating = false;
    Control(*form)->setProperty("Fire", 1);
    EXPECT_EQ(m_ctx.values.writes.size(), 3u);
}

TEST_F(ActiveXBindingTest, TheValuePropertyGoesToTheOwnChannelAfterEventsOneAndTwo) {
    auto form = Make(testcomponent::FormKeptClsid());
    form->SetArray1({});
    form->SetOptions(CActiveXCtl::kOptSend | CActiveXCtl::kOptValueBinding);
    // With its own binding the form writes to this very channel; there is no separate send channel
    // as in the records.
    form->SetChannel(21);
    form->SetAttribute(0);
    form->SetValueFlags(CCtl::kValueInteger);
    // 2.6 tells rounding from cutting off: an integer channel must get 3 and not 2.
    Control(*form)->setProperty("Value", 2.6);
    form->Item().ConnectEvents();
    m_ctx.emulating = true;
    // Event 3 is fired as well to show that it sends nothing: three events, two writes.
    for (int event : {3, 1, 2}) Control(*form)->setProperty("Fire", event);
    ASSERT_EQ(m_ctx.values.writes.size(), 2u);
    EXPECT_EQ(m_ctx.values.writes[0].channel, 21);
    EXPECT_EQ(m_ctx.values.writes[0].raw, 3u);  // rounded
}

TEST_F(ActiveXBindingTest, EmulationPutsTheChannelsLimitsAndMarksIntegerRecords) {
    auto form = Make(testcomponent::FormKeptClsid());
    // The integer flags are set the wrong way round for both channels. Starting emulation has to
    // clear the first, as channel 20 is analog, and set the second, as channel 21 is discrete.
    form->SetArray1({Rec(5, 20, 3, kOn | kIn | kInt), Rec(6, 21, 3, kOn | kIn)});
    // Added to the options already there, so that what SetArray1 may have set is kept.
    form->SetOptions(form->Options() | CActiveXCtl::kOptMinMax);
    form->SetChannel(20);
    m_ctx.windows[1] = WindowKind::ScreenView;
    m_ctx.emulating = true;
    form->SetEmulation(true, 1, true);
    EXPECT_DOUBLE_EQ(Control(*form)->property("Min").toDouble(), -10.0);
    EXPECT_DOUBLE_EQ(Control(*form)->property("Max").toDouble(), 90.0);
    EXPECT_FALSE(form->Array1()[0].flags & kInt);  // channel 20 is analog
    EXPECT_TRUE(form->Array1()[1].flags & kInt);   // channel 21 is discrete
}

// ----- the container's properties and sites -----

TEST_F(ActiveXBindingTest, TheContainerPropertiesSetTheFormsOptions) {
    auto form = Make(testcomponent::FormKeptClsid());
    IComponentSite& site = form->Item();
    // Turning on RecFromVal, SendToVal or UseMinMax sets its own bit and 0x4 with it; turning
    // SendToVal off clears 0x2 but leaves 0x4, so 0x106 becomes 0x104. AlarmToText sets 0x10
    // either way and uses 0x20 for its value: false turns 0x120 into 0x110, true turns 0x100 into
    // 0x130. The bit 0x100 must survive throughout.
    struct Case {
        const char* name;
        bool value;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {"RecFromVal", true, 0x100, 0x105},   {"SendToVal", true, 0x100, 0x106},
        {"SendToVal", false, 0x106, 0x104},   {"UseMinMax", true, 0x100, 0x10C},
        {"AlarmToText", false, 0x120, 0x110}, {"AlarmToText", true, 0x100, 0x130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetOptions(c.before);
        // Taken after SetOptions, so only the change made through the site is counted.
        const int modified = m_ctx.nodeModified;
        EXPECT_EQ(site.PutContainerProperty(QLatin1String(c.name), c.value), S_OK);
        EXPECT_EQ(form->Options(), c.after);
        EXPECT_EQ(m_ctx.nodeModified, modified + 1);
        QVariant back;
        EXPECT_EQ(site.GetContainerProperty(QLatin1String(c.name), &back), S_OK);
        EXPECT_EQ(back.toBool(), c.value);
    }
    QVariant v;
    EXPECT_EQ(site.GetContainerProperty(QStringLiteral("Refresh"), &v), S_OK);
    EXPECT_FALSE(v.toBool());
    EXPECT_EQ(site.PutContainerProperty(QStringLiteral("Unknown"), true), DISP_E_MEMBERNOTFOUND);
    // The form is not in emulation here, so the control is told that it is not in user mode.
    EXPECT_EQ(site.GetAmbient(DISPID_AMBIENT_USERMODE, &v), S_OK);
    EXPECT_FALSE(v.toBool());
    EXPECT_EQ(site.GetAmbient(12345, &v), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ActiveXBindingTest, APropertyChangeMarksTheNodeOnlyOutsideEmulation) {
    auto form = Make(testcomponent::FormKeptClsid());
    form->Item().ConnectEvents();
    Control(*form)->setProperty("Setting", QStringLiteral("a"));
    EXPECT_EQ(m_ctx.nodeModified, 1);
    m_ctx.emulating = true;
    // A new text is used so that the property really changes; the count must stay at 1 all the
    // same.
    Control(*form)->setProperty("Setting", QStringLiteral("b"));
    EXPECT_EQ(m_ctx.nodeModified, 1);
}

TEST_F(ActiveXBindingTest, TheSitesTakeTheFormsBindingsAndBoundedArrays) {
    auto form = Make(testcomponent::FormKeptClsid());
    IChannelBindingSite& single = form->Item();
    const ItemBindingRec b{3, 21, 4, 0};
    // Through the site the form takes more than the binding: it also looks up the channel for its
    // value flags and marks in its options that it has a binding of its own.
    EXPECT_EQ(single.SetBinding(&b), S_OK);
    EXPECT_EQ(form->Channel(), 21);
    EXPECT_EQ(form->ValueFlags(), kChannelDiscrete);  // from the channel's record
    EXPECT_TRUE(form->Options() & CActiveXCtl::kOptOwnBinding);
    ItemBindingRec back;
    single.GetBinding(&back);
    EXPECT_EQ(back, b);

    IBindingArraySite& arrays = form->Item();
    const ControlBindingRec two[] = {Rec(5, 20, 3, kOn), Rec(33, 21, 3, kOn | kText)};
    struct Case {
        const char* what;
        uint32_t count;
        const ControlBindingRec* records;
        HRESULT result;
    } cases[] = {
        {"no records", 0, two, E_POINTER},
        {"no pointer", 2, nullptr, E_POINTER},
        {"two", 2, two, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(arrays.SetArray1(c.count, c.records), c.result);
    }
    EXPECT_EQ(form->Array1().size(), 2u);
    EXPECT_TRUE(form->Options() & CActiveXCtl::kOptHasText);
    // 33 is the property of the second record, the one with the text flag; taking over the array
    // picks it out as the form's text property.
    EXPECT_EQ(form->TextProperty(), 33);
    // The form's own records given back to it are copied before the old go.
    EXPECT_EQ(arrays.SetArray1(1, form->Array1().data() + 1), S_OK);
    EXPECT_EQ(form->Array1().size(), 1u);
    EXPECT_EQ(form->Array1()[0].property, 33);
    // The second array is held apart from the first and has an option bit of its own.
    EXPECT_EQ(arrays.SetArray2(1, two), S_OK);
    EXPECT_TRUE(form->Options() & CActiveXCtl::kOptArray2);
    std::vector<ControlBindingRec> out;
    EXPECT_EQ(arrays.GetArray2(&out), S_OK);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(arrays.GetArray1(nullptr), E_POINTER);
}

TEST_F(ActiveXBindingTest, TextsGoToTheTextPropertyCutToTheControlsBuffer) {
    auto form = Make(testcomponent::FormKeptClsid());
    form->SetArray1({});
    form->SetOptions(form->Options() | CActiveXCtl::kOptHasText);
    form->SetTextProperty(DISPID_TEXT);
    EXPECT_TRUE(form->WantsText());
    form->SetText(QStringLiteral("early"));  // outside emulation: nothing
    EXPECT_TRUE(Control(*form)->property("Text").toString().isEmpty());
    m_ctx.emulating = true;
    // With the pair the text has 200 units, one more than the 199 that fit. Cutting at 199 would
    // leave half of the pair, so the whole pair goes and 198 units remain.
    QString long_(198, u'a');
    long_ += QString::fromUtf16(u"\U0001F600");  // a pair across the 199th unit
    form->SetText(long_);
    EXPECT_EQ(Control(*form)->property("Text").toString(), QString(198, u'a'));

    auto single = Make(testcomponent::SingleClsid());
    // A control that keeps its own bindings says itself whether it wants texts, so no option of
    // the form is set here.
    Control(*single)->setProperty("Wants", true);
    EXPECT_TRUE(single->WantsText());
    // Plain letters can be cut anywhere, so the full 199 units arrive. Emulation is still on from
    // above, without which no text would be passed on.
    single->SetText(QString(300, u'b'));
    EXPECT_TRUE(Log(*single).contains(QStringLiteral("SetText 199")));
}
