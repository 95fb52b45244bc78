#include "examples/plantexample.h"

#include <QDir>
#include <QFileInfo>

#include "items/ellipseitem.h"
#include "items/exttextitem.h"
#include "items/frameitem.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "platform/io/atomicsave.h"
#include "platform/io/binarywriter.h"
#include "project/documentfilestate.h"
#include "project/graphicbase.h"
#include "project/node.h"

namespace plantexample {

namespace {

// The channel base of the server stand-in; the operator "chief" has the
// password "boiler".
const char kChannelBaseText[] =
    "# Boiler house\n"
    "channelbase 1\n"
    "interval 200\n"
    "\n"
    "object 1 \"Boiler\"\n"
    "channel 10 \"Temp\" analog min=-50 max=150 value=20.5\n"
    "    attribute 28 140          # HAlarm\n"
    "    rule sine period=30\n"
    "channel 11 \"Pump\" discrete value=1 access=0x04\n"
    "    rule toggle period=10\n"
    "\n"
    "object 2 \"Tank\"\n"
    "channel 20 \"Level\" analog\n"
    "    rule ramp period=60 low=10 high=90\n"
    "\n"
    "operator \"chief\" screens=0xFF commands=0xFF "
    "password=pbkdf2-sha256:100000:99d335f458b7a226677ae649b8de3e7d:"
    "7872ef9729093718bf027ffc3c3d68d170bf98ce21be3925f75b594f0f1ec5e8\n"
    "message A \"Pump failure\"\n";

const char kProjectIniText[] =
    "[Alarms]\r\n"
    "Buffer size=200\r\n"
    "[Object libraries]\r\n"
    "L0=pumps.dgl\r\n"
    "Count=1\r\n";

// Palette indexes of the example's colours (see Palette()).
constexpr uint16_t kBlack = 0;
constexpr uint16_t kRed = 9;
constexpr uint16_t kGreen = 10;
constexpr uint16_t kBlue = 12;
constexpr uint16_t kYellow = 11;
constexpr uint16_t kWhite = 15;
constexpr uint16_t kSteelRamp = 32;  // 16 shades from here on

LOGFONT TextFont(int height) {
    LOGFONT f;
    f.lfHeight = -height;
    f.lfWeight = 400;
    f.SetFaceName(QStringLiteral("DejaVu Sans"));
    return f;
}

template <typename T>
T& Add(CObjectCtl& parent, std::unique_ptr<T> form, const CRect& rect, uint16_t fg, uint16_t bg,
       bool isStatic = true) {
    T& ref = *form;
    form->SetItemRect(rect);
    form->SetColorIndex(true, fg, false);
    form->SetColorIndex(false, bg, false);
    parent.AddChild(std::move(form), isStatic);
    return ref;
}

// A small pump drawn as an Object of its own with children, placed at x, y.
void AddPumpObject(CObjectCtl& root, IItemContext* ctx, int32_t id, int x, int y,
                   const QString& caption) {
    auto object = std::make_unique<CObjectCtl>(ctx);
    object->SetObjectKind(CObjectCtl::kObject);
    object->SetItemId(id);
    object->SetItemRect(CRect(x, y, x + 80, y + 80));
    object->SetCaption(caption);
    auto body = std::make_unique<CEllipseItem>(ctx);
    body->SetFillStyle(kFillSolid);
    Add(*object, std::move(body), CRect(x, y, x + 80, y + 80), kBlack, kGreen);
    auto blade = std::make_unique<CPolylineItem>(ctx);
    blade->SetPoints({{x + 20, y + 20}, {x + 40, y + 70}, {x + 60, y + 20}});
    blade->SetFillStyle(kFillSolid);
    Add(*object, std::move(blade), CRect(x + 20, y + 20, x + 60, y + 70), kBlack, kYellow);
    root.AddChild(std::move(object), false);
}

// One screen with every static form kind, an Object with children and a
// place for the picture forms (bitmap and metafile reference).
void FillScreen(CScreen& screen, IItemContext* ctx, uint32_t number, const QString& name,
                int seed) {
    screen.SetNumber(number);
    screen.SetName(name);
    screen.SetItemIdCounter(10);
    if (number == 1) screen.SetStartScreen(true);
    CObjectCtl& root = screen.Root();
    root.SetCaption(name);
    const int dx = seed * 10;

    auto title = std::make_unique<CText>(ctx);
    title->SetText(QStringLiteral("%1 - %2").arg(name).arg(number));
    title->SetFont(TextFont(20));
    Add(root, std::move(title), CRect(20, 590, 400, 560), kBlack, kWhite);

    auto line = std::make_unique<CLineItem>(ctx);
    line->SetLineWidth(3);
    Add(root, std::move(line), CRect(20, 540, 780 - dx, 540), kBlue, kWhite);

    auto rect = std::make_unique<CRectItem>(ctx);
    rect->SetFillStyle(kFillSolid);
    Add(root, std::move(rect), CRect(40 + dx, 500, 200 + dx, 400), kBlack, kYellow);

    auto hatched = std::make_unique<CRectItem>(ctx);
    hatched->SetFillStyle(kFillHatchFirst + 3);
    Add(root, std::move(hatched), CRect(220, 500, 320, 400), kRed, kWhite);

    auto frame = std::make_unique<CFrameItem>(ctx);
    frame->SetLineWidth(4);
    Add(root, std::move(frame), CRect(340, 500, 500, 400), 29, 24);

    auto ellipse = std::make_unique<CEllipseItem>(ctx);
    ellipse->SetFillStyle(kFillSolid);
    Add(root, std::move(ellipse), CRect(520, 500, 640, 400), kBlack, kRed);

    auto arc = std::make_unique<CEllipseItem>(ctx);
    arc->SetArcType(CEllipseItem::kArcHalf);
    arc->SetFillStyle(kFillSolid);
    Add(root, std::move(arc), CRect(660, 500, 760, 400), kBlack, kBlue);

    auto polyline = std::make_unique<CPolylineItem>(ctx);
    polyline->SetPoints({{40, 360}, {100, 300}, {160, 360}, {220, 300}});
    polyline->SetLineWidth(2);
    Add(root, std::move(polyline), CRect(40, 300, 220, 360), kBlue, kWhite);

    auto curve = std::make_unique<CCurveItem>(ctx);
    curve->SetPoints({{240, 300}, {280, 380}, {340, 260}, {380, 340}});
    Add(root, std::move(curve), CRect(240, 260, 380, 380), kRed, kWhite);

    auto pipe = std::make_unique<CPipeItem>(ctx);
    pipe->SetPoints({{400, 360}, {520, 360}, {520, 280}});
    pipe->SetLineWidth(12);
    Add(root, std::move(pipe), CRect(400, 280, 520, 360), kSteelRamp, kWhite);

    auto doubleLine = std::make_unique<CDoubleLineItem>(ctx);
    doubleLine->SetPoints({{560, 360}, {760, 360}, {760, 280}});
    doubleLine->SetLineWidth(8);
    Add(root, std::move(doubleLine), CRect(560, 280, 760, 360), kBlack, kYellow);

    for (uint8_t figure = 0; figure < 4; ++figure) {
        auto volume = std::make_unique<CVolumeItem>(ctx);
        volume->SetFigure(uint8_t(figure + seed % 2 * 4));
        volume->SetShadeType(1);
        const int x = 40 + figure * 90;
        Add(root, std::move(volume), CRect(x, 240, x + 70, 170), kSteelRamp, kWhite);
    }

    auto note = std::make_unique<CExtTextItem>(ctx);
    note->SetFont(TextFont(12));
    // The text files come with the project's media set.
    note->SetSource(QStringLiteral("notes.txt"), 1);
    Add(root, std::move(note), CRect(420, 240, 760, 170), kBlack, kWhite);

    // Picture forms (a bitmap, a metafile reference) go here once the media
    // set is part of the example.

    AddPumpObject(root, ctx, 1, 40 + dx, 40, QStringLiteral("Pump %1").arg(number));
    AddPumpObject(root, ctx, 2, 160 + dx, 40, QStringLiteral("Spare %1").arg(number));
}

struct ScreenSpec {
    const char* group;
    uint32_t number;
    const char* name;
};

}  // namespace

std::vector<NodeSpec> Nodes() {
    return {{QStringLiteral("Boiler"), QStringLiteral("boiler")},
            {QStringLiteral("Tanks"), QStringLiteral("tanks")}};
}

std::unique_ptr<CNode> BuildNode(int index, IItemContext* ctx) {
    static const std::vector<std::vector<ScreenSpec>> kScreens = {
        {{"Overview", 1, "Main"},
         {"Overview", 2, "Burners"},
         {"Pumps", 3, "Feed pumps"},
         {"Pumps", 4, "Circulation"}},
        {{"Storage", 1, "Tank farm"}, {"Storage", 2, "Levels"}, {"Transfer", 3, "Transfer"}},
    };
    const NodeSpec spec = Nodes().at(size_t(index));
    auto node = std::make_unique<CNode>(ctx);
    node->SetName(spec.name);
    node->SetGraphicBaseFile(spec.stem + QStringLiteral(".dbg"));
    node->SetSize(800, 600);
    node->SetBackgroundColorIndex(7);
    CScreenGroup* group = nullptr;
    int seed = 0;
    for (const ScreenSpec& s : kScreens.at(size_t(index))) {
        if (!group || group->name != QLatin1String(s.group))
            group = &node->AddGroup(QString::fromLatin1(s.group));
        auto screen = std::make_unique<CScreen>(ctx);
        CScreen& added = node->AddScreen(*group, std::move(screen));
        FillScreen(added, ctx, s.number, QString::fromLatin1(s.name), seed++);
    }
    node->SetScreenCounter(uint32_t(kScreens.at(size_t(index)).size() + 1));
    return node;
}

std::unique_ptr<CNode> BuildLibrary(IItemContext* ctx) {
    auto library = std::make_unique<CNode>(ctx);
    library->SetLibrary(true);
    library->SetName(QStringLiteral("pumps"));
    library->SetGraphicBaseFile(QStringLiteral("pumps.dgl"));
    library->SetSize(200, 200);
    auto pump = std::make_unique<CScreen>(ctx);
    pump->SetNumber(1);
    pump->SetName(QStringLiteral("Pump"));
    pump->SetKind(CScreen::kKindObject);
    AddPumpObject(pump->Root(), ctx, 1, 20, 20, QStringLiteral("Pump"));
    library->AddObject(std::move(pump));
    auto valve = std::make_unique<CScreen>(ctx);
    valve->SetNumber(2);
    valve->SetName(QStringLiteral("Valve"));
    valve->SetKind(CScreen::kKindBlock);
    auto body = std::make_unique<CPolylineItem>(ctx);
    body->SetPoints({{20, 20}, {100, 80}, {100, 20}, {20, 80}});
    body->SetFillStyle(kFillSolid);
    Add(valve->Root(), std::move(body), CRect(20, 20, 100, 80), kBlack, kRed);
    library->AddObject(std::move(valve));
    library->SetScreenCounter(3);
    return library;
}

CPalette Palette() {
    // The 16 colours of the VGA palette, then 15 ramps of 16 shades.
    static const COLORREF kBase[16] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
        RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
        RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
    static const COLORREF kRampEnds[15] = {
        RGB(255, 255, 255), RGB(200, 210, 230), RGB(255, 80, 80),   RGB(80, 255, 80),
        RGB(80, 80, 255),   RGB(255, 255, 80),  RGB(80, 255, 255),  RGB(255, 80, 255),
        RGB(255, 160, 60),  RGB(160, 120, 80),  RGB(180, 180, 255), RGB(255, 200, 200),
        RGB(200, 255, 200), RGB(230, 230, 230), RGB(120, 200, 255)};
    CPalette p;
    p.colors.assign(kBase, kBase + 16);
    for (const COLORREF end : kRampEnds)
        for (int i = 0; i < 16; ++i)
            p.colors.push_back(RGB(GetRValue(end) * (i + 1) / 16, GetGValue(end) * (i + 1) / 16,
                                   GetBValue(end) * (i + 1) / 16));
    return p;
}

QByteArray EncodePalette(const CPalette& palette) {
    BinaryWriter w;
    w.U16(0x0300);
    w.U16(uint16_t(palette.colors.size()));
    for (const COLORREF c : palette.colors) {
        w.U16(GetRValue(c));
        w.U16(GetGValue(c));
        w.U16(GetBValue(c));
    }
    return w.Data();
}

std::vector<ExampleFile> Files() {
    std::vector<ExampleFile> files;
    QByteArray cvl = "Plant project\r\nPlant " + QByteArray::number(int(Nodes().size())) + "\r\n";
    for (const NodeSpec& n : Nodes())
        cvl += " " + n.name.toLatin1() + " 0 " + kChannelBase.toLatin1() + " " + n.stem.toLatin1() +
               "\r\n";
    files.push_back({kProjectFile, cvl});
    const QString folder = kProjectFolder + u'/';
    const QByteArray palette = EncodePalette(Palette());
    for (int i = 0; i < int(Nodes().size()); ++i) {
        const std::unique_ptr<CNode> node = BuildNode(i);
        DocumentFileState doc;
        files.push_back({folder + node->GraphicBaseFile(), CGraphicBase::Write(*node, doc, false)});
        files.push_back({folder + node->Name() + QStringLiteral(".pal"), palette});
    }
    {
        const std::unique_ptr<CNode> library = BuildLibrary();
        DocumentFileState doc;
        files.push_back({kLibraryFile, CGraphicBase::Write(*library, doc, false)});
    }
    files.push_back({folder + kProjectFolder + QStringLiteral(".ini"), kProjectIniText});
    files.push_back({folder + kChannelBase + QStringLiteral(".chb"), kChannelBaseText});
    return files;
}

bool WriteAll(const QString& folder, QString* error) {
    for (const ExampleFile& f : Files()) {
        const QString path = QDir(folder).filePath(f.path);
        if (!QDir().mkpath(QFileInfo(path).path())) {
            if (error) *error = QStringLiteral("%1: cannot make the folder").arg(path);
            return false;
        }
        if (!AtomicSave(path, f.data, error)) return false;
    }
    return true;
}

}  // namespace plantexample
