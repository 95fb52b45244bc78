// The suite's own components as the editor hosts them: the device control
// behind the Pointer device and the alarm viewer.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "../../blocks/widgettest.h"
#include "forms/hosted/activexctl.h"
#include "items/itemfactory.h"
#include "items/xmlout.h"
#include "tests/forms/hosted/fakehosted.h"

namespace {

UserMessageRec Message(char16_t cls, const QString& text) {
    UserMessageRec m;
    m.messageClass = cls;
    SetRecordText(m.text, text);
    return m;
}

class SuiteComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        RegisterItemForms();
        RegisterHostedForms();
        m_ctx.registry.ScanFolder(QStringLiteral(SKV_SUITE_COMPONENTS_DIR));
        m_ctx.session->messages = {Message(u'A', QStringLiteral("Pump failure")),
                                   Message(u'W', QStringLiteral("Tank level high")),
                                   Message(u'A', QStringLiteral("Burner off"))};
    }
    std::unique_ptr<CActiveXCtl> Make(const CLSID& clsid) {
        auto form = std::make_unique<CActiveXCtl>(&m_ctx);
        form->SetClassId(clsid);
        form->SetItemRect(CRect(0, 120, 200, 0));
        EXPECT_TRUE(form->CreateControl()) << form->MissingReason().toStdString();
        return form;
    }
    static std::unique_ptr<CActiveXCtl> Reload(const CActiveXCtl& form, IItemContext* ctx) {
        BinaryWriter w;
        form.Save(w, form.GetKind());
        BinaryReader r(w.Take(), QStringLiteral("t"));
        r.U16();
        auto read = std::make_unique<CActiveXCtl>(ctx);
        read->Load(r);
        return read;
    }
    FakeHostedContext m_ctx;
};

}  // namespace

TEST_F(SuiteComponentsTest, ThePointerDeviceKeepsItsScaleAndBindingInItsState) {
    auto form = Make(PointerDeviceClsid());
    ASSERT_TRUE(form->ControlKeepsBindings());
    QObject* control = form->Item().Control()->Object();
    control->setProperty("Min", -50.0);
    control->setProperty("Max", 150.0);
    form->SetBinding(ChannelBinding{1, 10, 0, 0}, false);
    auto read = Reload(*form, &m_ctx);
    ASSERT_TRUE(read->HasControl());
    QObject* again = read->Item().Control()->Object();
    EXPECT_DOUBLE_EQ(again->property("Min").toDouble(), -50.0);
    EXPECT_DOUBLE_EQ(again->property("Max").toDouble(), 150.0);
    ItemBindingRec b;
    read->Item().Binding()->GetBinding(&b);
    EXPECT_EQ(b, (ItemBindingRec{1, 10, 0, 0}));
    // A value of its channel moves it; one of another channel does not.
    ChannelSlot slot;
    slot.channel = 10;
    slot.attribute = 0;
    m_ctx.slot = slot;
    read->SetValue(std::bit_cast<uint32_t>(42.5f), 0);
    EXPECT_DOUBLE_EQ(again->property("Value").toDouble(), 42.5);
    slot.channel = 11;
    m_ctx.slot = slot;
    read->SetValue(std::bit_cast<uint32_t>(7.0f), 0);
    EXPECT_DOUBLE_EQ(again->property("Value").toDouble(), 42.5);
}

TEST_F(SuiteComponentsTest, TheAlarmViewerListsTheFilteredMessagesAndAcknowledgesOnlyInEmulation) {
    auto form = Make(AlarmViewerClsid());
    QObject* viewer = form->Item().Control()->Object();
    EXPECT_EQ(viewer->property("Lines").toStringList().size(), 3);
    viewer->setProperty("ClassPattern", QStringLiteral("A"));
    viewer->setProperty("MessagePattern", QStringLiteral("*fail*"));
    EXPECT_EQ(viewer->property("Lines").toStringList(),
              QStringList{QStringLiteral("A Pump failure")});
    // Its acknowledgement goes through the operator's session, and only
    // while the screens run.
    const auto acknowledge = [&] {
        HRESULT hr = E_FAIL;
        const bool called =
            QMetaObject::invokeMethod(viewer, "AcknowledgeLine", Qt::DirectConnection,
                                      Q_RETURN_ARG(HRESULT, hr), Q_ARG(int, 0));
        return called;
    };
    ASSERT_TRUE(acknowledge());
    EXPECT_TRUE(m_ctx.session->acknowledged.empty());
    m_ctx.windows[1] = WindowKind::ScreenView;
    m_ctx.emulating = true;
    form->SetEmulation(true, 1, true);
    ASSERT_TRUE(acknowledge());
    EXPECT_EQ(m_ctx.session->acknowledged, std::vector<int32_t>{0});

    // Its filters are what the node's XML shows, and its state keeps them.
    viewer->setProperty("FilterName", QStringLiteral("Failures"));
    auto read = Reload(*form, &m_ctx);
    XmlOut out;
    read->WriteXml(out, 200, true);
    const QByteArray xml = out.Data();
    EXPECT_TRUE(xml.startsWith("<ALVW ID=")) << xml.constData();
    EXPECT_TRUE(xml.contains("CNT=\"1\" FLG1=\"0\" FLT_NAME1=\"Failures\"")) << xml.constData();
    EXPECT_TRUE(xml.contains("CODE_PAT1=\"A\" MSG_PAT1=\"*fail*\"")) << xml.constData();
}

TEST_F(SuiteComponentsTest, TheTrendControlsKeepTheirSettingsAndOnlyTheUniversalOneWritesTrnd) {
    auto universal = Make(UniversalTrendClsid());
    ComPtr<ITrendSettings> settings = universal->Item().ControlAs<ITrendSettings>();
    ASSERT_TRUE(settings);
    TrendControlSettings s;
    ASSERT_EQ(settings->GetSettings(&s), S_OK);
    s.points = 120;
    s.timeRange = 5;
    s.timeUnit = 1;
    s.hasName = true;
    s.name = QStringLiteral("Levels");
    ASSERT_EQ(settings->SetSettings(s), S_OK);
    TrendControlCurve curve;
    curve.source = 2;
    curve.channel = 20;
    curve.maximum = 100.0f;
    curve.flags = 0x2;
    curve.color = 0x0000FF;
    curve.name = QStringLiteral("Level");
    ASSERT_EQ(settings->SetCurves({curve}), S_OK);
    // The curves are the control's list of bindings, counted apart.
    ASSERT_TRUE(universal->ControlKeepsBindings());
    int count = 0, apart = 0;
    universal->CountBindings(count, apart);
    EXPECT_EQ(apart, 1);
    EXPECT_EQ(count, 0);

    auto read = Reload(*universal, &m_ctx);
    ASSERT_TRUE(read->HasControl());
    XmlOut out;
    read->WriteXml(out, 200, true);
    const std::string xml = out.Data().toStdString();
    EXPECT_EQ(xml.rfind("<TRND ID=", 0), 0u) << xml;
    EXPECT_NE(xml.find("NP=\"120\" TMU=\"1\" TRNG=\"5\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("NAME=\"Levels\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("NCUR=\"1\" NAME1=\"Level\" CH1=\"20\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("CUC1=\"#FF0000\""), std::string::npos) << xml;

    // Values of its curve's channel are sampled.
    ChannelSlot slot;
    slot.channel = 20;
    slot.attribute = 0;
    m_ctx.slot = slot;
    for (int i = 0; i < 20; ++i) {
        m_ctx.time.seconds = 1700000000 + i;
        read->SetValue(std::bit_cast<uint32_t>(float(10 + 4 * i)), 0);
    }
    EXPECT_EQ(read->Item().Control()->Object()->property("SampleCount").toInt(), 20);
    // Drawn through the Trends form's plot: the curve in its colour.
    const QImage picture = read->Item().Picture(QSize(300, 200));
    ASSERT_FALSE(picture.isNull());
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 20);

    auto profile = Make(ProfileTrendClsid());
    XmlOut none;
    profile->WriteXml(none, 200, true);
    EXPECT_TRUE(none.Data().isEmpty());
}

// The Profile draws its curves' latest values across the Trends form's
// plot, each curve's range mapped onto the first one's: a high value of the
// first curve sits above a low value of the second, and nothing is drawn
// before a value came.
TEST_F(SuiteComponentsTest, TheProfileDrawsTheLatestValuesOnThePlotsValueAxis) {
    auto profile = Make(ProfileTrendClsid());
    ComPtr<ITrendSettings> settings = profile->Item().ControlAs<ITrendSettings>();
    ASSERT_TRUE(settings);
    std::vector<TrendControlCurve> curves(2);
    for (int i = 0; i < 2; ++i) {
        curves[size_t(i)].source = 2;
        curves[size_t(i)].channel = uint32_t(20 + i);
        curves[size_t(i)].maximum = i == 0 ? 100.0f : 400.0f;
        curves[size_t(i)].flags = 0x2;
        curves[size_t(i)].penWidth = 2;
        curves[size_t(i)].color = 0x00FF0000;  // blue
    }
    ASSERT_EQ(settings->SetCurves(curves), S_OK);
    const auto blueRows = [&](int fromX, int toX) {
        const QImage picture = profile->Item().Picture(QSize(300, 200));
        std::vector<int> rows;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = fromX; x < toX; ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60) rows.push_back(y);
            }
        return rows;
    };
    EXPECT_TRUE(blueRows(0, 300).empty());

    const struct {
        uint16_t channel;
        float value;
    } values[] = {{20, 90.0f}, {21, 40.0f}};  // 90 % and 10 % of their ranges
    for (const auto& v : values) {
        ChannelSlot slot;
        slot.channel = v.channel;
        slot.attribute = 0;
        m_ctx.slot = slot;
        profile->SetValue(std::bit_cast<uint32_t>(v.value), 0);
    }
    // The plot's value labels take the left margin; the two columns lie
    // in the left and the right half of the rest, joined by a line: the
    // first point near the top, the second near the bottom (unmapped, 40
    // on the first curve's 0..100, it would sit in the middle).
    const std::vector<int> first = blueRows(60, 150), second = blueRows(225, 300);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_LT(*std::min_element(first.begin(), first.end()), 50);
    EXPECT_GT(*std::max_element(second.begin(), second.end()), 150);
}
