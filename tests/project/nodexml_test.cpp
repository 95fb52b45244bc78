// The node as one XML document: the example project's node read by a real
// XML parser and compared with the committed golden file, the document's
// edges on small nodes, and a refused or failed export that leaves the file
// that was there.

#include "project/export/nodexml.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <clocale>

#include "../common/filefaults.h"
#include "exportfixture.h"
#include "forms/keynames.h"
#include "items/lineitem.h"
#include "project/documentfilestate.h"
#include "project/mediaset.h"

namespace {

struct Element {
    QString name;
    QXmlStreamAttributes attributes;
    int depth = 0;
};

// Every element of the document in order, with its depth; the parser's error
// when it is not well-formed.
std::vector<Element> Parse(const QByteArray& xml, QString* error) {
    std::vector<Element> out;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                out.push_back({reader.name().toString(), reader.attributes(), depth++});
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) *error = reader.errorString();
    return out;
}

QString GoldenPath(const QString& name) {
    return QStringLiteral(SKV_GOLDEN_DIR "/") + name;
}

class NodeXmlTest : public ExampleProjectTest {
protected:
    NodeXmlOptions Options() {
        NodeXmlOptions o;
        o.texts = &m_doc->Media().Texts();
        o.bitmaps = &m_doc->Media().Bitmaps();
        o.picturesFolder = m_dir.filePath("web/img");
        o.keyNames = [](uint32_t vk) {
            QString name;
            GetKeyName(vk, name);
            return name;
        };
        o.doc = &m_doc->FileState();
        return o;
    }
};

TEST_F(NodeXmlTest, TheExampleNodeIsWellFormedAndIsTheGoldenFile) {
    CNode* boiler = Load("Boiler");
    ASSERT_NE(boiler, nullptr);
    // A hot key shows as the screen's KEY.
    boiler->Groups()[0].screens[1]->SetHotKey(0x71);
    QDir().mkpath(m_dir.filePath("web/img"));
    QStringList pictures;
    NodeXmlOptions options = Options();
    options.writtenPictures = &pictures;
    const QString path = m_dir.filePath("web/boiler.xml");
    QString error;
    ASSERT_EQ(ExportNodeXml(*boiler, path, options, &error), NodeXmlResult::Written)
        << error.toStdString();
    EXPECT_FALSE(m_doc->FileState().writingNodeXml);
    const QByteArray xml = ReadBytes(path);

    const std::vector<Element> elements = Parse(xml, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(elements.empty());
    const Element& root = elements[0];
    EXPECT_EQ(root.name, u"VL_NODE");
    EXPECT_EQ(root.attributes.value("VERSION"), u"5.06");
    EXPECT_EQ(root.attributes.value("NAME"), u"Boiler");
    EXPECT_EQ(root.attributes.value("CX"), u"800");
    EXPECT_EQ(root.attributes.value("CY"), u"600");
    EXPECT_EQ(root.attributes.value("STSC"), u"1");
    // The sets, the captions, then one SKV per screen in tree order.
    std::vector<QString> top;
    for (const Element& e : elements)
        if (e.depth == 1) top.push_back(e.name);
    const std::vector<QString> expected{"IMGSET", "TXTSET", "STR_TABLE", "SKV", "SKV", "SKV", "SKV"};
    EXPECT_EQ(top, expected);
    const auto find = [&](const QString& name) {
        return std::find_if(elements.begin(), elements.end(),
                            [&](const Element& e) { return e.name == name; });
    };
    EXPECT_EQ(find("IMGSET")->attributes.value("IMG1"), u"pump.jpg");
    EXPECT_EQ(pictures, QStringList{"pump.jpg"});
    EXPECT_TRUE(QImage(m_dir.filePath("web/img/pump.jpg")).size() == QSize(48, 32));
    EXPECT_EQ(find("TXTSET")->attributes.value("TXT1"), u"notes.txt");
    const QXmlStreamAttributes captions = find("STR_TABLE")->attributes;
    EXPECT_EQ(captions.value("date"), u"Date");
    EXPECT_EQ(captions.value("ack_time"), u"Ackn. time");
    EXPECT_EQ(captions.size(), 7);
    std::vector<QString> numbers, names;
    for (const Element& e : elements)
        if (e.name == u"SKV") {
            numbers.push_back(e.attributes.value("ID").toString());
            names.push_back(e.attributes.value("SCR").toString());
            EXPECT_EQ(e.attributes.value("CX"), u"800");
            EXPECT_EQ(e.attributes.value("BKC"), u"#C0C0C0");
        }
    EXPECT_EQ(numbers, (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(names, (std::vector<QString>{"Main", "Burners", "Feed pumps", "Circulation"}));
    EXPECT_EQ(std::count_if(elements.begin(), elements.end(),
                            [](const Element& e) { return e.attributes.value("KEY") == u"F2"; }),
              1);

    // "ID2" is the form's identity in the running program, which the
    // golden file does not keep.
    const QByteArray stable = QString::fromUtf8(xml)
                                  .replace(QRegularExpression(R"(ID2="-?\d+")"), "ID2=\"#\"")
                                  .toUtf8();
    const QString golden = GoldenPath("boiler.xml");
    if (qEnvironmentVariableIsSet("SKENVAR_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WriteBytes(golden, stable));
    }
    EXPECT_EQ(stable, ReadBytes(golden)) << "SKENVAR_UPDATE_GOLDEN=1 writes it anew";
}

TEST_F(NodeXmlTest, NumbersHaveADecimalPointWhateverTheLocale) {
    CNode* tanks = Load("Tanks");
    ASSERT_NE(tanks, nullptr);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup makes the locale";
    XmlOut out;
    const bool written = tanks->WriteNodeXml(out, Options());
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_TRUE(written);
    // The bar of "Levels" writes its range as floats.
    EXPECT_TRUE(out.Data().contains("VMIN=\"0.000000\" VMAX=\"100.000000\""))
        << out.Data().mid(out.Data().indexOf("HSTM"), 300).toStdString();
    EXPECT_FALSE(out.Data().contains("0,000000"));
}

// A node of 1024 x 768 whose start screen is number 3, with a screen that
// has no number.
std::unique_ptr<CNode> SmallNode(const QString& name) {
    auto node = std::make_unique<CNode>();
    node->SetName(name);
    node->SetSize(1024, 768);
    CScreenGroup& group = node->AddGroup("G");
    for (uint32_t number : {0u, 5u, 3u}) {
        auto screen = std::make_unique<CScreen>();
        screen->SetNumber(number);
        screen->SetName(QStringLiteral("S%1").arg(number));
        CScreen& added = node->AddScreen(group, std::move(screen));
        if (number == 3) added.SetStartScreen(true);
    }
    return node;
}

TEST(NodeXmlDocument, RootGlobsAndScreensFollowTheNode) {
    RegisterEditorForms();
    struct Case {
        const char* name;
        const char* written;  // the NAME attribute as the text holds it
        bool nodeForm;
    };
    for (const Case& c : {Case{"Plant", "Plant", false},
                          Case{"A&B <\"1\">", "A&amp;B &lt;&quot;1&quot;&gt;", true}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CNode> node = SmallNode(QString::fromUtf8(c.name));
        if (c.nodeForm) {
            auto line = std::make_unique<CLineItem>();
            line->SetItemRect(CRect(10, 20, 30, 5));
            node->AddNodeItem(std::move(line));
        }
        XmlOut out;
        ASSERT_TRUE(node->WriteNodeXml(out, {}));
        QString error;
        const std::vector<Element> elements = Parse(out.Data(), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(elements[0].attributes.value("NAME"), QString::fromUtf8(c.name));
        EXPECT_TRUE(out.Data().contains(QByteArray("NAME=\"") + c.written + "\""));
        EXPECT_EQ(elements[0].attributes.value("CX"), u"1024");
        EXPECT_EQ(elements[0].attributes.value("CY"), u"768");
        EXPECT_EQ(elements[0].attributes.value("STSC"), u"3");
        EXPECT_EQ(out.Data().contains("<GLOBS > "), c.nodeForm);
        std::vector<QString> screens;
        for (const Element& e : elements)
            if (e.name == u"SKV") screens.push_back(e.attributes.value("ID").toString());
        EXPECT_EQ(screens, (std::vector<QString>{"5", "3"}));
        EXPECT_TRUE(out.Data().endsWith("</VL_NODE>\n"));
    }
    // Node-level forms are written with page height 0, not normalised.
    std::unique_ptr<CNode> node = SmallNode("N");
    auto line = std::make_unique<CLineItem>();
    line->SetItemRect(CRect(10, 20, 30, 5));
    node->AddNodeItem(std::move(line));
    XmlOut out;
    node->WriteNodeXml(out, {});
    EXPECT_TRUE(out.Data().contains("X=\"10\" Y=\"-20\" CX=\"20\" CY=\"15\""));
}

TEST(NodeXmlDocument, ARefusedOrFailedExportLeavesTheFileThatWasThere) {
    QTemporaryDir dir;
    const QString path = dir.filePath("node.xml");
    ASSERT_TRUE(WriteBytes(path, "before"));
    CNode empty;
    empty.SetName("Empty");
    empty.AddGroup("G");
    DocumentFileState doc;
    NodeXmlOptions options;
    options.doc = &doc;
    QString error;
    EXPECT_EQ(ExportNodeXml(empty, path, options, &error), NodeXmlResult::NoStartScreen);
    EXPECT_TRUE(error.contains(path));
    EXPECT_FALSE(doc.writingNodeXml);
    EXPECT_EQ(ReadBytes(path), "before");

    std::unique_ptr<CNode> node = SmallNode("N");
    {
        const InjectedFileFault fault(FileOp::Rename, InjectedFileFault::EndsWith("node.xml"));
        EXPECT_EQ(ExportNodeXml(*node, path, options, &error), NodeXmlResult::WriteFailed);
    }
    EXPECT_TRUE(error.contains("node.xml"));
    EXPECT_EQ(ReadBytes(path), "before");
    EXPECT_EQ(ExportNodeXml(*node, path, options, &error), NodeXmlResult::Written);
    EXPECT_TRUE(ReadBytes(path).startsWith("<VL_NODE "));
}

}  // namespace
