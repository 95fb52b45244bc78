#include "examples/plantexample.h"

#include "examples/formscreens.h"
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <algorithm>

#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/commandlist.h"
#include "forms/dyntextctl.h"
#include "forms/hosted/activexctl.h"
#include "forms/hosted/compoundfile.h"
#include "forms/jumpcommand.h"
#include "forms/screenrefctl.h"
#include "forms/trends/trendctl.h"
#include "forms/videowin.h"
#include "items/bitmapitem.h"
#include "items/ellipseitem.h"
#include "items/exttextitem.h"
#include "items/frameitem.h"
#include "items/lineitem.h"
#include "items/metafileitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "platform/avi/aviwriter.h"
#include "platform/io/atomicsave.h"
#include "platform/io/binarywriter.h"
#include "project/documentfilestate.h"
#include "project/graphicbase.h"
#include "project/libraries/restemplate.h"
#include "project/node.h"
#include "suite/components/componentkit.h"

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
    "Count=1\r\n"
    "[Files *.TXT]\r\n"
    "Count=1\r\n"
    "F0=notes.txt\r\n"
    "INI0=0\r\n"
    "[Files *.BMP]\r\n"
    "Count=1\r\n"
    "F0=pump.bmp\r\n"
    "INI0=0\r\n"
    "[Files *.EMF]\r\n"
    "Count=1\r\n"
    "F0=tank.emf\r\n"
    "[Files *.WMF]\r\n"
    "Count=1\r\n"
    "F0=valve.wmf\r\n";

const char kNotesText[] =
    "Boiler house notes\n"
    "Feed pumps: check seals weekly.\n"
    "Tank farm: level alarms at 90 %.\n";

// Palette indexes of the example's colours (see Palette()).
constexpr uint16_t kBlack = 0;
constexpr uint16_t kRed = 9;
constexpr uint16_t kGreen = 10;
constexpr uint16_t kBlue = 12;
constexpr uint16_t kYellow = 11;
constexpr uint16_t kWhite = 15;
constexpr uint16_t kSteelRamp = 32;  // 16 shades from here on

// The Tanks node's "Trends" screen, after the screens of the forms panels.
constexpr unsigned kTrendsScreen = 7;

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

// The forms of the library's pictures with their lower left corner at
// x, y: a pump (green body, yellow blade), a valve (a red bow tie on a
// stem) and a tank (a steel shell under a cap).
void AddPumpForms(CObjectCtl& parent, IItemContext* ctx, int x, int y) {
    auto body = std::make_unique<CEllipseItem>(ctx);
    body->SetFillStyle(kFillSolid);
    Add(parent, std::move(body), CRect(x, y, x + 80, y + 80), kBlack, kGreen);
    auto blade = std::make_unique<CPolylineItem>(ctx);
    blade->SetPoints({{x + 20, y + 20}, {x + 40, y + 70}, {x + 60, y + 20}});
    blade->SetFillStyle(kFillSolid);
    Add(parent, std::move(blade), CRect(x + 20, y + 20, x + 60, y + 70), kBlack, kYellow);
}

void AddValveForms(CObjectCtl& parent, IItemContext* ctx, int x, int y) {
    auto body = std::make_unique<CPolylineItem>(ctx);
    body->SetPoints({{x, y}, {x + 80, y + 60}, {x + 80, y}, {x, y + 60}});
    body->SetFillStyle(kFillSolid);
    Add(parent, std::move(body), CRect(x, y, x + 80, y + 60), kBlack, kRed);
}

void AddTankForms(CObjectCtl& parent, IItemContext* ctx, int x, int y) {
    auto shell = std::make_unique<CRectItem>(ctx);
    shell->SetFillStyle(kFillSolid);
    Add(parent, std::move(shell), CRect(x, y + 100, x + 60, y), kBlack, kSteelRamp + 12);
    auto cap = std::make_unique<CEllipseItem>(ctx);
    cap->SetArcType(CEllipseItem::kArcHalf);
    cap->SetFillStyle(kFillSolid);
    Add(parent, std::move(cap), CRect(x, y + 120, x + 60, y + 80), kBlack, kSteelRamp + 8);
}

using FormsFn = void (*)(CObjectCtl&, IItemContext*, int, int);

struct Pattern {
    const char* name;
    uint8_t kind;
    FormsFn forms;
    CSize size;
};

// The objects of the library: the pump and the valve bind their forms to a
// source as a whole, the tank shows one channel.
constexpr Pattern kPatterns[] = {
    {"Pump", CScreen::kKindObject, &AddPumpForms, {80, 80}},
    {"Valve", CScreen::kKindBlock, &AddValveForms, {80, 60}},
    {"Tank", CScreen::kKindBlock, &AddTankForms, {60, 120}},
};

const Pattern& PatternNamed(const char* name) {
    for (const Pattern& p : kPatterns)
        if (QLatin1String(p.name) == QLatin1String(name)) return p;
    return kPatterns[0];
}

// A small pump drawn as an Object of its own with children, placed at x, y.
void AddPumpObject(CObjectCtl& root, IItemContext* ctx, int32_t id, int x, int y,
                   const QString& caption) {
    auto object = std::make_unique<CObjectCtl>(ctx);
    object->SetObjectKind(CObjectCtl::kObject);
    object->SetItemId(id);
    object->SetItemRect(CRect(x, y, x + 80, y + 80));
    object->SetCaption(caption);
    // Bound as a whole to the boiler's channels.
    object->SetSourceId(1);
    AddPumpForms(*object, ctx, x, y);
    root.AddChild(std::move(object), false);
}

// An Object placed from the library at x, y, as the Object tool places
// it: the pattern's forms there, the library's file and the pattern's
// name, bound to a source (an object) or a channel (a block).
void AddLibraryInstance(CObjectCtl& root, IItemContext* ctx, int32_t id, const char* pattern,
                        int x, int y, uint16_t source, uint16_t channel) {
    const Pattern& p = PatternNamed(pattern);
    auto object = std::make_unique<CObjectCtl>(ctx);
    object->SetObjectKind(p.kind == CScreen::kKindBlock ? CObjectCtl::kBlock : CObjectCtl::kObject);
    object->SetItemId(id);
    const QString file = kLibraryFile.section(u'/', -1);
    const QString name = QString::fromLatin1(pattern);
    object->SetNames(&file, &name);
    object->SetSourceId(source);
    if (p.kind == CScreen::kKindBlock) {
        object->SetChannel(channel);
        object->SetAttribute(0);
    }
    p.forms(*object, ctx, x, y);
    object->SetItemRect(CRect(x, y, x + p.size.cx, y + p.size.cy));
    root.AddChild(std::move(object), false);
}

// A drum level gauge shown in a local window of its own: its children are
// in the window's coordinates (origin the margin away from the client
// area's lower left corner), and its item rectangle is the whole window.
void AddWindowedObject(CObjectCtl& root, IItemContext* ctx, int32_t id, int x, int y) {
    auto object = std::make_unique<CObjectCtl>(ctx);
    object->SetObjectKind(CObjectCtl::kObject);
    object->SetItemId(id);
    object->SetCaption(QStringLiteral("Drum level"));
    object->SetWindowOptions(CObjectCtl::kWindowShown | CObjectCtl::kWindowMinimizeBox);
    object->SetColorIndex(false, kWhite, false);
    auto scale = std::make_unique<CRectItem>(ctx);
    scale->SetFillStyle(kFillSolid);
    Add(*object, std::move(scale), CRect(0, 80, 30, 0), kBlack, kYellow);
    auto level = std::make_unique<CRectItem>(ctx);
    level->SetFillStyle(kFillSolid);
    Add(*object, std::move(level), CRect(0, 50, 30, 0), kBlack, kBlue);
    auto lamp = std::make_unique<CEllipseItem>(ctx);
    lamp->SetFillStyle(kFillSolid);
    Add(*object, std::move(lamp), CRect(50, 70, 110, 10), kBlack, kGreen);
    auto mark = std::make_unique<CLineItem>(ctx);
    mark->SetLineWidth(2);
    Add(*object, std::move(mark), CRect(30, 40, 120, 40), kRed, kWhite);
    object->BeginCreate(x, y, 0);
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
    note->SetSource(kNotesFile, 0);
    Add(root, std::move(note), CRect(420, 240, 760, 170), kBlack, kWhite);

    // The pictures of the project's media set: the pump bitmap twice its
    // size, the tank (enhanced) and the valve (Windows metafile). A picture
    // form's rectangle has its top at the lower edge.
    auto bitmap = std::make_unique<CBitmapItem>(ctx);
    bitmap->SetSource(kBitmapFile, 0);
    Add(root, std::move(bitmap), CRect(300, 76, 396, 140), kBlack, kWhite);
    auto tank = std::make_unique<CEmfRefItem>(ctx);
    tank->SetSource(kEmfFile, 0);
    Add(root, std::move(tank), CRect(420, 70, 500, 150), kBlack, kWhite);
    auto valve = std::make_unique<CEmfRefItem>(ctx);
    valve->SetSource(kWmfFile, 0);
    Add(root, std::move(valve), CRect(520, 70, 600, 150), kBlack, kWhite);

    AddPumpObject(root, ctx, 1, 40 + dx, 40, QStringLiteral("Pump %1").arg(number));
    AddPumpObject(root, ctx, 2, 160 + dx, 40, QStringLiteral("Spare %1").arg(number));
    if (number == 4) AddWindowedObject(root, ctx, 3, 630, 20);
}

// The channel-bound forms of the "Levels" screen: the tank level and the
// boiler temperature as texts, the level as a bar, and a button that jumps
// to the "Tank farm" screen. In emulation they follow the channel base.
void AddInstruments(CScreen& screen, IItemContext* ctx) {
    CObjectCtl& root = screen.Root();
    const auto bind = [](CCtl& form, uint16_t object, uint16_t channel) {
        form.SetSourceId(object);
        form.SetChannel(channel);
        form.SetAttribute(0);  // the value
    };
    int32_t id = 11;
    auto level = std::make_unique<CCtlText>(ctx);
    level->SetFont(TextFont(16));
    level->SetDescriptor("g");
    bind(*level, 2, 20);
    level->SetItemId(id++);
    Add(root, std::move(level), CRect(420, 562, 590, 590), kBlue, kWhite, false);

    auto temperature = std::make_unique<CCtlText>(ctx);
    temperature->SetFont(TextFont(16));
    temperature->SetDescriptor("g");
    bind(*temperature, 1, 10);
    temperature->SetItemId(id++);
    Add(root, std::move(temperature), CRect(600, 562, 780, 590), kRed, kWhite, false);

    auto bar = std::make_unique<CBarCtl>(ctx);
    bar->SetFillStyle(kFillSolid);
    bar->SetRange(0.0f, 100.0f);
    bind(*bar, 2, 20);
    bar->SetItemId(id++);
    CBarCtl& placed = Add(root, std::move(bar), CRect(768, 500, 792, 400), kBlack, kBlue, false);
    placed.UpdateScale();

    auto button = std::make_unique<CButtonWin>(ctx);
    button->SetType(CButtonWin::kTypeText);
    button->SetWindowFont(TextFont(12));
    button->SetWindowText(QStringLiteral("Tank farm"));
    auto jump = std::make_unique<CJumpCommand>();
    jump->SetScreen(1);
    auto commands = std::make_unique<CCommandList>();
    commands->Append(std::move(jump));
    button->SetCommands(std::move(commands));
    // It only jumps: bound to no channel.
    button->SetChannel(CCtl::kNoChannel);
    button->SetItemId(id++);
    Add(root, std::move(button), CRect(640, 150, 760, 110), kBlack, kWhite, false);
    screen.SetItemIdCounter(uint32_t(id));
}

// The "Trends" screen: an analogue trend of the tank level (a ramp) and the
// boiler temperature (a sine), and a discrete trend of the pump (toggled).
void AddTrends(CScreen& screen, IItemContext* ctx) {
    screen.SetNumber(kTrendsScreen);
    screen.SetName(QStringLiteral("Trends"));
    CObjectCtl& root = screen.Root();
    root.SetCaption(QStringLiteral("Trends"));
    auto title = std::make_unique<CText>(ctx);
    title->SetFont(TextFont(20));
    title->SetText(QStringLiteral("Trends"));
    Add(root, std::move(title), CRect(20, 590, 400, 560), kBlack, kWhite);
    const auto curve = [](uint16_t object, uint16_t channel, uint16_t colour, float low,
                          float high) {
        auto c = std::make_unique<CTrendCurve>();
        c->sourceId = object;
        c->channel = channel;
        c->colour = colour;
        c->low = low;
        c->high = high;
        return c;
    };
    int32_t id = 11;
    auto analogue = std::make_unique<CTrendCtl>(ctx);
    analogue->SetWindowFont(TextFont(11));
    analogue->SetOption(CTrendCtl::kOptCaption, true);
    analogue->SetWindowText(QStringLiteral("Tank level and boiler temperature"));
    analogue->Curves().push_back(curve(2, 20, kBlue, 0.0f, 100.0f));
    auto temperature = curve(1, 10, kRed, -50.0f, 150.0f);
    temperature->penWidth = 2;
    temperature->mark = CTrendCurve::kMarkSquare;
    analogue->Curves().push_back(std::move(temperature));
    analogue->SetItemId(id++);
    Add(root, std::move(analogue), CRect(20, 540, 780, 240), 8, kBlack, false);

    auto discrete = std::make_unique<CTrendCtl>(ctx);
    discrete->SetWindowFont(TextFont(11));
    discrete->SetOption(CTrendCtl::kOptDiscrete, true);
    auto pump = curve(1, 11, kGreen, 0.0f, 1.0f);
    pump->SetName(QStringLiteral("Pump"));
    discrete->Curves().push_back(std::move(pump));
    discrete->SetItemId(id++);
    Add(root, std::move(discrete), CRect(20, 220, 780, 40), 8, kBlack, false);
    screen.SetItemIdCounter(uint32_t(id));
}

// The "Transfer" screen of the Tanks node shows the tank farm and the
// levels in a Screens Reference, switched by the pump (its value 0 the
// first, 1 the second), and the fluid running while the pump runs.
void AddReferenceAndVideo(CScreen& screen, IItemContext* ctx) {
    CObjectCtl& root = screen.Root();
    auto reference = std::make_unique<CScreenRefCtl>(ctx);
    reference->SetScreens({1, 2});
    reference->SetOptions(CScreenRefCtl::kUseChannelValue | CScreenRefCtl::kCaption);
    reference->SetSourceId(1);
    reference->SetChannel(11);
    reference->SetAttribute(0);
    reference->SetValueFlags(CCtl::kValueInteger);
    reference->SetItemId(11);
    Add(root, std::move(reference), CRect(430, 260, 790, 590), kBlack, kWhite, false);

    auto video = std::make_unique<CVideoWin>(ctx);
    video->SetFileName(kClipFile);
    video->SetFlags(CVideoWin::kContinuously | CVideoWin::kUseChannelValue |
                    CVideoWin::kShowIfStopped | CVideoWin::kBorder);
    video->SetSourceId(1);
    video->SetChannel(11);
    video->SetAttribute(0);
    video->SetValueFlags(CCtl::kValueInteger);
    video->SetItemId(12);
    const CSize size = CVideoWin::WithBorder(CSize(64, 32));
    Add(root, std::move(video), CRect(640, 20, 640 + size.cx, 20 + size.cy), kBlack, kWhite, false);
    screen.SetItemIdCounter(13);
}

struct ScreenSpec {
    const char* group;
    uint32_t number;
    const char* name;
};

}  // namespace

LOGFONT TextFont(int height) {
    LOGFONT f;
    f.lfHeight = -height;
    f.lfWeight = 400;
    f.SetFaceName(QStringLiteral("DejaVu Sans"));
    return f;
}

QByteArray PumpBitmap() {
    // A 48 x 32 picture: sky over a green floor, a grey pump body with a
    // yellow centre, drawn pixel by pixel so that the file never depends on
    // a font or a paint engine.
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = y < 24 ? qRgb(150, 200, 255) : qRgb(40, 160, 40);
            const int dx = x - 24, dy = y - 14;
            if (dx * dx + dy * dy <= 100) c = qRgb(120, 120, 130);
            if (dx * dx + dy * dy <= 16) c = qRgb(255, 220, 0);
            if (x >= 30 && x < 46 && y >= 11 && y < 17) c = qRgb(90, 90, 100);  // outlet
            image.setPixel(x, y, c);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QByteArray FlowClip() {
    // 64 x 32, 8 frames at 8 a second: a pipe on a light ground, its blue
    // fluid carrying white stripes 8 pixels to the right each frame, drawn
    // pixel by pixel so that the file never depends on a paint engine.
    QList<QRgb> colours = {qRgb(230, 230, 230), qRgb(90, 90, 100), qRgb(40, 90, 220),
                           qRgb(255, 255, 255)};
    std::vector<QImage> frames;
    for (int f = 0; f < 8; ++f) {
        QImage image(64, 32, QImage::Format_Indexed8);
        image.setColorTable(colours);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                int c = 0;
                if (y >= 8 && y < 24) c = 1;
                if (y >= 10 && y < 22) c = ((x - 8 * f + 64) % 16 < 4) ? 3 : 2;
                image.setPixel(x, y, uint(c));
            }
        frames.push_back(image);
    }
    AviClipSpec spec;
    spec.bitCount = 8;
    spec.scale = 1;
    spec.rate = 8;
    spec.palette = colours;
    return WriteUncompressedAvi(frames, spec);
}

QByteArray TankEmf() {
    // Header, then a blue brush filling the 64 x 64 frame and a red brush
    // for a disc in its upper left quarter (a flipped picture shows).
    BinaryWriter w;
    for (uint32_t v : {1u, 88u, 0u, 0u, 63u, 63u, 0u, 0u, 1693u, 1693u, 0x464D4520u, 0x10000u})
        w.U32(v);
    w.U32(0);  // size, patched below
    w.U32(0);  // records, patched below
    w.U16(3);  // handles: the reserved one and two brushes
    w.U16(0);
    for (uint32_t v : {0u, 0u, 0u, 1024u, 768u, 270u, 203u}) w.U32(v);
    uint32_t records = 1;
    const auto record = [&](std::initializer_list<uint32_t> values) {
        for (uint32_t v : values) w.U32(v);
        ++records;
    };
    record({39, 24, 1, 0, 0xC06000, 0});  // brush 1: solid, blue (0x00BBGGRR)
    record({37, 12, 1});                  // select brush 1
    record({43, 24, 0, 0, 64, 64});       // rectangle
    record({39, 24, 2, 0, 0x0000FF, 0});  // brush 2: solid, red
    record({37, 12, 2});                  // select brush 2
    record({42, 24, 6, 6, 38, 38});       // ellipse
    record({14, 20, 0, 16, 20});          // end of file
    w.PatchU32(48, uint32_t(w.Data().size()));
    w.PatchU32(52, records);
    return w.Data();
}

QByteArray ValveWmf() {
    // A placeable Windows metafile: a white square with a green disc in its
    // upper right.
    BinaryWriter rec;
    uint16_t largest = 0;
    const auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
        const uint16_t words = uint16_t(3 + params.size());
        largest = std::max(largest, words);
        rec.U32(words);
        rec.U16(function);
        for (uint16_t v : params) rec.U16(v);
    };
    record(0x02FC, {0, 0xFFFF, 0x00FF, 0});  // brush 0: solid white
    record(0x012D, {0});                     // select it
    record(0x041B, {64, 64, 0, 0});          // rectangle (bottom, right, top, left)
    record(0x02FC, {0, 0xFF00, 0x0000, 0});  // brush 1: solid green
    record(0x012D, {1});                     // select it
    record(0x0418, {40, 60, 4, 24});         // ellipse
    record(0x0000, {});                      // end of file
    BinaryWriter w;
    w.U32(0x9AC6CDD7);  // placeable header: key, handle, box, units per inch
    w.U16(0);
    for (uint16_t v : {0, 0, 64, 64}) w.U16(v);
    w.U16(96);
    w.U32(0);
    uint16_t check = 0;
    for (int i = 0; i < 20; i += 2)
        check ^= uint16_t(uint8_t(w.Data()[i]) | uint8_t(w.Data()[i + 1]) << 8);
    w.U16(check);
    w.U16(1);  // memory metafile
    w.U16(9);
    w.U16(0x300);
    w.U32(uint32_t(18 + rec.Data().size()) / 2);
    w.U16(2);  // objects
    w.U32(largest);
    w.U16(0);
    w.Bytes(rec.Data());
    return w.Data();
}

std::vector<NodeSpec> Nodes() {
    return {{QStringLiteral("Boiler"), QStringLiteral("boiler")},
            {QStringLiteral("Tanks"), QStringLiteral("tanks")}};
}

// A hosted control's form with its state as the component keeps it: its
// properties in the stream "Contents" of the state's compound file.
CActiveXCtl& AddComponent(CObjectCtl& root, IItemContext* ctx, const CLSID& clsid, int32_t id,
                          const CRect& rect, const QVariantMap& properties) {
    auto form = std::make_unique<CActiveXCtl>(ctx);
    form->SetClassId(clsid);
    form->SetItemId(id);
    CompoundStorage state;
    state.clsid = clsid;
    state.SetStream(QLatin1String(CComponentControl::kStateStream),
                    componentkit::WriteProperties(properties));
    ControlStateFrame frame;
    frame.itemNumber = uint32_t(id);
    frame.state = compoundfile::Write(state);
    form->Item().SetStoredFrame(frame);
    return Add(root, std::move(form), rect, kBlack, kWhite, false);
}

// The curves of a trend control as the component keeps them.
QByteArray TrendCurves() {
    BinaryWriter w;
    const struct {
        uint32_t source, channel;
        float maximum;
        uint32_t color;
        const char16_t* name;
    } curves[] = {{2, 20, 100.0f, 0x00C00000, u"Level"}, {1, 10, 150.0f, 0x000000C0, u"Temp"}};
    w.U32(2);
    for (const auto& c : curves) {
        w.U32(c.source);
        w.U32(c.channel);
        w.I16(0);  // the value
        w.F32(c.channel == 10 ? -50.0f : 0.0f);
        w.F32(c.maximum);
        w.U32(0);    // time scale
        w.U16(0x2);  // flags
        w.U16(0);    // pen style
        w.U16(2);    // pen width
        w.U32(c.color);
        w.U8(0);   // marker
        w.U16(0);  // panel
        const QString name = QString::fromUtf16(c.name);
        w.U16(uint16_t(name.size()));
        for (QChar ch : name) w.U16(ch.unicode());
    }
    return w.Take();
}

// The screen of the suite's components: a Pointer device on the tank level
// and a Universal trend of the level and the boiler temperature.
void AddComponents(CScreen& screen, IItemContext* ctx) {
    CObjectCtl& root = screen.Root();
    AddComponent(root, ctx, UniversalTrendClsid(), 12, CRect(20, 380, 400, 200),
                 {{QStringLiteral("Points"), 600},
                  {QStringLiteral("TimeRange"), 2},
                  {QStringLiteral("TimeUnit"), 1},
                  {QStringLiteral("Title"), QStringLiteral("Level and temperature")},
                  {QStringLiteral("Curves"), TrendCurves()}});
    CActiveXCtl& pointer =
        AddComponent(root, ctx, PointerDeviceClsid(), 11, CRect(420, 380, 600, 200),
                     {{QStringLiteral("Min"), 0.0},
                      {QStringLiteral("Max"), 100.0},
                      {QStringLiteral("Caption"), QStringLiteral("Level")},
                      {QStringLiteral("Source"), 2},
                      {QStringLiteral("Channel"), 20},
                      {QStringLiteral("Attribute"), 0}});
    pointer.SetSourceId(2);
    pointer.SetChannel(20);
}

std::unique_ptr<CNode> BuildNode(int index, IItemContext* ctx) {
    static const std::vector<std::vector<ScreenSpec>> kScreens = {
        {{"Overview", 1, "Main"},
         {"Overview", 2, "Burners"},
         {"Pumps", 3, "Feed pumps"},
         {"Pumps", 4, "Circulation"}},
        {{"Storage", 1, "Tank farm"},
         {"Storage", 2, "Levels"},
         {kFormsGroup, kAlarmsScreen, "Alarms"},
         {kFormsGroup, kGaugesScreen, "Gauges"},
         {"Transfer", 3, "Transfer"},
         {"Transfer", 4, "Instruments"},
         {"Transfer", kTrendsScreen, "Trends"}},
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
        if (index == 1 && s.number == kAlarmsScreen) {
            added.SetNumber(s.number);
            added.SetName(QString::fromLatin1(s.name));
            FillAlarmsScreen(added, ctx);
            continue;
        }
        if (index == 1 && s.number == kGaugesScreen) {
            added.SetNumber(s.number);
            added.SetName(QString::fromLatin1(s.name));
            FillGaugesScreen(added, ctx);
            continue;
        }
        if (index == 1 && s.number == kTrendsScreen) {
            AddTrends(added, ctx);
            continue;
        }
        FillScreen(added, ctx, s.number, QString::fromLatin1(s.name), seed++);
        if (index == 1 && s.number == 2) AddInstruments(added, ctx);
        if (index == 1 && s.number == 3) AddReferenceAndVideo(added, ctx);
        // Objects of the library: a pump and a valve on the feed pumps
        // screen, a tank showing the level on the tank farm.
        if (index == 0 && s.number == 3) {
            AddLibraryInstance(added.Root(), ctx, 5, "Pump", 615, 20, 1, 0);
            AddLibraryInstance(added.Root(), ctx, 6, "Valve", 705, 30, 1, 11);
        }
        if (index == 1 && s.number == 1) AddLibraryInstance(added.Root(), ctx, 5, "Tank", 660, 20, 2, 20);
        if (index == 1 && s.number == 4) AddComponents(added, ctx);
    }
    node->SetScreenCounter(uint32_t(kScreens.at(size_t(index)).size() + 1));
    if (index == 1) AddUserMenu(*node, ctx);
    return node;
}

std::unique_ptr<CNode> BuildLibrary(IItemContext* ctx) {
    auto library = std::make_unique<CNode>(ctx);
    library->SetLibrary(true);
    library->SetName(QStringLiteral("pumps"));
    library->SetGraphicBaseFile(kLibraryFile.section(u'/', -1));
    library->SetSize(200, 200);
    uint32_t number = 0;
    for (const Pattern& p : kPatterns) {
        auto object = std::make_unique<CScreen>(ctx);
        object->SetNumber(++number);
        object->SetName(QString::fromLatin1(p.name));
        object->SetKind(p.kind);
        CObjectCtl& root = object->Root();
        if (p.kind == CScreen::kKindObject) root.SetArgumentRecordsFlag();
        p.forms(root, ctx, 20, 20);
        // Each pattern knows its library and name, as the Objects placed
        // from it do.
        const QString file = library->GraphicBaseFile();
        const QString name = object->Name();
        root.SetNames(&file, &name);
        library->AddObject(std::move(object));
    }
    library->SetScreenCounter(number + 1);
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
    files.push_back({kResourceTemplateFile, ResourceTemplate()});
    files.push_back({folder + kProjectFolder + QStringLiteral(".ini"), kProjectIniText});
    files.push_back({folder + kChannelBase + QStringLiteral(".chb"), kChannelBaseText});
    files.push_back({folder + kNotesFile, kNotesText});
    files.push_back({folder + kBitmapFile, PumpBitmap()});
    files.push_back({folder + kEmfFile, TankEmf()});
    files.push_back({folder + kWmfFile, ValveWmf()});
    files.push_back({folder + QStringLiteral("ini/") + kClipFile, FlowClip()});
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
