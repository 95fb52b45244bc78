#include "examples/formscreens.h"

#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/coloralarmctl.h"
#include "forms/commandlist.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/freebarctl.h"
#include "forms/freeforms.h"
#include "forms/graphalarmctl.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/multialarmctl.h"
#include "forms/multibarctl.h"
#include "forms/relinkcommand.h"
#include "forms/runlinectl.h"
#include "forms/usermenuctl.h"
#include "items/ellipseitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "project/node.h"
#include "project/screen.h"

namespace plantexample {

namespace {

// Palette indexes (see Palette()).
constexpr uint16_t kBlack = 0;
constexpr uint16_t kGrey = 8;
constexpr uint16_t kRed = 9;
constexpr uint16_t kGreen = 10;
constexpr uint16_t kYellow = 11;
constexpr uint16_t kBlue = 12;
constexpr uint16_t kWhite = 15;

// The channels of the example's channel base: the boiler's temperature
// (a sine), its pump (on and off) and the tank's level (a ramp).
constexpr ChannelBinding kTemp{1, 10, 0, 0};
constexpr ChannelBinding kPump{1, 11, 0, 1};
constexpr ChannelBinding kLevel{2, 20, 0, 0};

LOGFONT Font(int height) {
    LOGFONT f;
    f.lfHeight = -height;
    f.lfWeight = 400;
    f.SetFaceName(QStringLiteral("DejaVu Sans"));
    return f;
}

FontRecord StateFont(uint16_t colour) {
    FontRecord r;
    r.font = Font(14);
    r.justification = 2;  // centred
    r.color = colour;
    return r;
}

template <typename T>
T& Put(CObjectCtl& root, std::unique_ptr<T> form, const CRect& rect, uint16_t fg, uint16_t bg,
       bool isStatic) {
    T& ref = *form;
    form->SetItemRect(rect);
    form->SetColorIndex(true, fg, false);
    form->SetColorIndex(false, bg, false);
    root.AddChild(std::move(form), isStatic);
    return ref;
}

void Label(CObjectCtl& root, IItemContext* ctx, const QString& text, int x, int y) {
    auto label = std::make_unique<CText>(ctx);
    label->SetText(text);
    label->SetFont(Font(12));
    Put(root, std::move(label), CRect(x, y, x + 200, y - 18), kBlack, kWhite, true);
}

void Title(CScreen& screen, IItemContext* ctx, const QString& text) {
    auto title = std::make_unique<CText>(ctx);
    title->SetText(text);
    title->SetFont(Font(20));
    Put(screen.Root(), std::move(title), CRect(20, 590, 500, 560), kBlack, kWhite, true);
}

// A filled figure for a shape form, with its own colours.
std::unique_ptr<CSkvItem> Box(IItemContext* ctx, const CRect& rect, uint16_t fg, uint16_t bg) {
    auto box = std::make_unique<CRectItem>(ctx);
    box->SetFillStyle(kFillSolid);
    box->SetItemRect(rect);
    box->SetColorIndex(true, fg, false);
    box->SetColorIndex(false, bg, false);
    return box;
}

std::unique_ptr<CPolylineItem> Figure(IItemContext* ctx, std::vector<CPoint> points, bool closed,
                                      uint16_t fg, uint16_t bg) {
    auto figure = std::make_unique<CPolylineItem>(ctx);
    figure->SetPoints(std::move(points));
    if (closed) figure->SetFillStyle(kFillSolid);
    figure->UpdateRectFromPoints();
    figure->SetColorIndex(true, fg, false);
    figure->SetColorIndex(false, bg, false);
    return figure;
}

CColorAlarmCtl& AddColorAlarm(CObjectCtl& root, IItemContext* ctx, std::unique_ptr<CSkvItem> shape,
                              const ChannelBinding& binding, uint8_t kind, float threshold,
                              uint16_t low, uint16_t high, int32_t id) {
    auto alarm = std::make_unique<CColorAlarmCtl>(ctx);
    alarm->SetAlarmKind(kind);
    alarm->SetThreshold(threshold);
    alarm->SetOptions(CColorAlarmCtl::kColorFilling);
    alarm->SetStateColor(0, low);
    alarm->SetStateColor(1, high);
    alarm->SetColorIndex(true, shape->GetColorIndex(true), false);
    alarm->SetDefaultColor(shape->GetColorIndex(false));
    alarm->SetColorIndex(false, shape->GetColorIndex(false), false);
    alarm->SetShape(std::move(shape));
    alarm->KeepShapeColors();
    alarm->SetBinding(binding, false);
    alarm->SetItemId(id);
    auto* added = static_cast<CColorAlarmCtl*>(root.AddChild(std::move(alarm), false));
    added->UpdateShapeColors();
    return *added;
}

}  // namespace

void FillAlarmsScreen(CScreen& screen, IItemContext* ctx) {
    CObjectCtl& root = screen.Root();
    Title(screen, ctx, QStringLiteral("Alarms - %1").arg(screen.Number()));
    int32_t id = 11;

    // The temperature above 60: red; the pump running: green, stopped: grey.
    Label(root, ctx, QStringLiteral("Temperature over 60"), 40, 530);
    AddColorAlarm(root, ctx, Box(ctx, CRect(40, 500, 200, 420), kBlack, kGrey), kTemp,
                  CColorAlarmCtl::kTrigger, 60.0f, kGreen, kRed, id++);
    Label(root, ctx, QStringLiteral("Pump"), 240, 530);
    auto lamp = std::make_unique<CEllipseItem>(ctx);
    lamp->SetFillStyle(kFillSolid);
    lamp->SetItemRect(CRect(240, 500, 320, 420));
    lamp->SetColorIndex(true, kBlack, false);
    lamp->SetColorIndex(false, kGrey, false);
    AddColorAlarm(root, ctx, std::move(lamp), kPump, CColorAlarmCtl::kBit, 0.0f, kGreen, kGrey,
                  id++);

    // The level by ranges, the highest blinking.
    Label(root, ctx, QStringLiteral("Level"), 360, 530);
    {
        auto multi = std::make_unique<CMultiAlarmCtl>(ctx);
        multi->SetOptions(CMultiAlarmCtl::kColorFilling);
        multi->SetRanges({{0.0f, 30.0f, kGreen},
                          {30.0f, 70.0f, kYellow},
                          {70.0f, 101.0f, uint16_t(kRed | ColorRange::kBlinks)}});
        multi->SetDefaultColors(kBlack, kGrey);
        multi->SetShape(Figure(ctx, {{440, 500}, {520, 460}, {440, 420}, {360, 460}}, true,
                               kBlack, kGrey));
        multi->SetBinding(kLevel, false);
        multi->SetItemId(id++);
        static_cast<CMultiAlarmCtl*>(root.AddChild(std::move(multi), false))->UpdateShapeColors();
    }

    // The level in words, and the temperature as cool or hot.
    Label(root, ctx, QStringLiteral("Level in words"), 560, 530);
    {
        auto words = std::make_unique<CGraphAlarmCtl>(CGraphAlarmCtl::kModeDirectText, ctx);
        words->SetTextStates({{QStringLiteral("Low"), 0.0f, 30.0f},
                              {QStringLiteral("Normal"), 30.0f, 70.0f},
                              {QStringLiteral("High"), 70.0f, 101.0f}},
                             {StateFont(kGreen), StateFont(kBlack), StateFont(kRed)});
        words->SetBinding(kLevel, false);
        words->SetItemId(id++);
        Put(root, std::move(words), CRect(560, 460, 760, 500), kBlack, kWhite, false);
    }
    Label(root, ctx, QStringLiteral("Temperature over 100"), 560, 455);
    {
        auto hot = std::make_unique<CGraphAlarmCtl>(
            uint16_t(CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModeDirectText), ctx);
        hot->SetThreshold(100.0f);
        hot->SetTextStates({{QStringLiteral("Cool"), 0.0f, 0.0f}, {QStringLiteral("Hot"), 0.0f, 0.0f}},
                           {StateFont(kBlue), StateFont(kRed)});
        hot->SetBlink(1, true, kYellow);
        hot->SetBinding(kTemp, false);
        hot->SetItemId(id++);
        Put(root, std::move(hot), CRect(560, 395, 760, 435), kBlack, kWhite, false);
    }

    // The feed pipe: its dashes run while the pump runs.
    Label(root, ctx, QStringLiteral("Feed pipe"), 40, 370);
    {
        auto pipe = Figure(ctx, {{40, 340}, {400, 340}, {400, 240}, {760, 240}}, false, kBlue,
                           kWhite);
        pipe->SetLineWidth(4);
        auto run = std::make_unique<CRunLineCtl>(ctx);
        run->SetPattern(12, 3);
        run->SetColors(kBlue, kGrey);
        run->SetShape(std::move(pipe));
        run->SetBinding(kPump, false);
        run->SetItemId(id++);
        root.AddChild(std::move(run), false);
    }
    screen.SetItemIdCounter(uint32_t(id));
}

void FillGaugesScreen(CScreen& screen, IItemContext* ctx) {
    CObjectCtl& root = screen.Root();
    Title(screen, ctx, QStringLiteral("Gauges - %1").arg(screen.Number()));
    int32_t id = 11;

    // The temperature as a number; a free form shows the level in its place
    // while the pump runs.
    Label(root, ctx, QStringLiteral("Temperature / level"), 40, 530);
    auto reading = std::make_unique<CCtlText>(ctx);
    reading->SetFont(Font(16));
    reading->SetDescriptor("g");
    reading->SetBinding(kTemp, false);
    const int32_t readingId = id++;
    reading->SetItemId(readingId);
    Put(root, std::move(reading), CRect(40, 472, 240, 500), kRed, kWhite, false);

    // The temperature as a bar, the level in the tank's outline and, with
    // the temperature, stacked in a Multilevel bar.
    Label(root, ctx, QStringLiteral("Temperature"), 40, 450);
    {
        auto bar = std::make_unique<CBarCtl>(ctx);
        bar->SetFillStyle(kFillSolid);
        bar->SetRange(-50.0f, 150.0f);
        bar->SetBinding(kTemp, false);
        bar->SetItemId(id++);
        Put(root, std::move(bar), CRect(60, 420, 100, 220), kBlack, kRed, false).UpdateScale();
    }
    Label(root, ctx, QStringLiteral("Tank"), 160, 450);
    {
        auto tank = std::make_unique<CFreeBarCtl>(ctx);
        tank->SetFillStyle(kFillSolid);
        tank->SetRange(0.0f, 100.0f);
        tank->SetColorIndex(true, kBlack, false);
        tank->SetColorIndex(false, kBlue, false);
        tank->SetShape(Figure(ctx, {{160, 420}, {260, 420}, {260, 250}, {210, 220}, {160, 250}},
                              true, kBlack, kWhite));
        tank->SetBinding(kLevel, false);
        tank->SetItemId(id++);
        auto* added = static_cast<CFreeBarCtl*>(root.AddChild(std::move(tank), false));
        added->UpdateScale(1.0f, 1.0f);
    }
    Label(root, ctx, QStringLiteral("Stacked"), 300, 450);
    {
        auto stack = std::make_unique<CMultiBarCtl>(ctx);
        stack->SetRange(0.0f, 250.0f);
        for (const auto& [binding, colour] :
             {std::pair{kLevel, kBlue}, std::pair{kTemp, kRed}}) {
            CMultiBarLayer layer;
            layer.colour = colour;
            layer.fillStyle = kFillSolid;
            layer.source = binding.sourceId;
            layer.channel = binding.channel;
            layer.attribute = binding.attribute;
            stack->Layers().push_back(layer);
        }
        // Bound through its layers alone.
        stack->SetChannel(CCtl::kNoChannel);
        stack->SetItemId(id++);
        Put(root, std::move(stack), CRect(310, 420, 350, 220), kBlack, kWhite, false);
    }

    // The level on a slider.
    Label(root, ctx, QStringLiteral("Level"), 400, 450);
    {
        auto slider = std::make_unique<CDeviceCtl>(ctx);
        slider->SetBinding(kLevel, false);
        slider->SetItemId(id++);
        Put(root, std::move(slider), CRect(410, 420, 470, 220), kBlack, kWhite, false)
            .UpdateSliderScale();
    }

    // Back to the tank farm.
    {
        auto button = std::make_unique<CButtonWin>(ctx);
        button->SetType(CButtonWin::kTypeText);
        button->SetWindowFont(Font(12));
        button->SetWindowText(QStringLiteral("Tank farm"));
        auto jump = std::make_unique<CJumpCommand>();
        jump->SetScreen(1);
        auto commands = std::make_unique<CCommandList>();
        commands->Append(std::move(jump));
        button->SetCommands(std::move(commands));
        button->SetChannel(CCtl::kNoChannel);
        button->SetItemId(id++);
        Put(root, std::move(button), CRect(560, 420, 720, 380), kBlack, kWhite, false);
    }

    // "Pump stopped", a text of the pump's own that a free form hides while
    // the pump runs (a free form controls channel-bound forms only).
    auto stopped = std::make_unique<CGraphAlarmCtl>(CGraphAlarmCtl::kModeDirectText, ctx);
    stopped->SetTextStates({{QStringLiteral("Pump stopped"), 0.0f, 2.0f}}, {StateFont(kRed)});
    stopped->SetBinding(kPump, false);
    const int32_t stoppedId = id++;
    stopped->SetItemId(stoppedId);
    Put(root, std::move(stopped), CRect(560, 300, 760, 340), kBlack, kWhite, false);
    {
        auto hider = std::make_unique<CFreeHiderCtl>(ctx);
        hider->SetFreeName(QStringLiteral("Pump running"));
        hider->HideCommand()->SetTargets({stoppedId});
        hider->SetBinding(kPump, false);
        hider->SetItemRect(CRect(0, 0, 1, 1));
        root.AddChild(std::move(hider), false);
    }
    {
        auto link = std::make_unique<CFreeLinkCtl>(ctx);
        link->SetFreeName(QStringLiteral("Reading"));
        link->RelinkCommand()->SetEntries({kTemp, kLevel});
        link->RelinkCommand()->SetTarget(readingId);
        link->SetBinding(kPump, false);
        link->SetItemRect(CRect(0, 0, 1, 1));
        root.AddChild(std::move(link), false);
    }
    screen.SetItemIdCounter(uint32_t(id));
}

void AddUserMenu(CNode& node, IItemContext* ctx) {
    auto menu = std::make_unique<CUserMenuCtl>(ctx);
    menu->SetChannel(CCtl::kNoChannel);
    constexpr uint32_t kCtrl = 4;
    const struct {
        const char* text;
        uint32_t key;
        uint32_t screen;
    } entries[] = {{"Tank farm", '1', 1}, {"Gauges", '2', kGaugesScreen}};
    for (const auto& e : entries) {
        auto item = std::make_unique<CUserMenuItem>();
        item->SetText(QString::fromLatin1(e.text));
        item->SetVirtualKey(e.key);
        item->SetModifiers(kCtrl);
        auto jump = std::make_unique<CJumpCommand>();
        jump->SetScreen(e.screen);
        item->Commands().Append(std::move(jump));
        menu->MutableItems().push_back(std::move(item));
    }
    node.SetUserMenu(std::move(menu));
}

}  // namespace plantexample
