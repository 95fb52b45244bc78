// Writes the seed corpus of every fuzz target with the project's own
// writers: fuzz_seedgen <tests/fuzz folder>. The seeds are committed; run
// it again when a record layout changes.

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "forms/coloralarmctl.h"
#include "forms/command.h"
#include "forms/commandlist.h"
#include "forms/freebarctl.h"
#include "forms/freeforms.h"
#include "forms/graphalarmctl.h"
#include "forms/hideshowcommand.h"
#include "forms/multialarmctl.h"
#include "forms/runlinectl.h"
#include "forms/screenrefctl.h"
#include "forms/videowin.h"
#include "forms/transctl.h"
#include "forms/trends/trendctl.h"
#include "forms/barctl.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/multibarctl.h"
#include "forms/buttonctl.h"
#include "forms/jumpcommand.h"
#include "forms/usermenuctl.h"
#include "forms/hosted/activexctl.h"
#include "forms/hosted/compoundfile.h"
#include "forms/hosted/controlstate.h"
#include "items/bitmapitem.h"
#include "items/ctl.h"
#include "items/exttextitem.h"
#include "items/itemfactory.h"
#include "items/itemregistry.h"
#include "items/metafileitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "platform/io/binarywriter.h"
#include "platform/io/profilefile.h"
#include "project/graphicbase.h"
#include "project/peresources.h"
#include "project/libraries/restemplate.h"
#include "project/pewriter.h"
#include "shell/attributenames.h"
#include "shell/stringtable.h"
#include "suite/channelbasefile.h"
#include "suite/passwordhash.h"
#include "suite/linkwire.h"
#include "tests/fuzz/fuzzcommon.h"
#include "tests/project/metafilebuilder.h"
#include "tests/project/pebuilder.h"
#include "tests/common/testclips.h"

namespace {

QString g_root;
int g_written = 0;

void Seed(const char* target, const QString& name, const QByteArray& bytes) {
    const QString dir = g_root + u'/' + QLatin1String(target) + QStringLiteral("/seeds");
    QDir().mkpath(dir);
    QFile f(dir + u'/' + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
    ++g_written;
}

RecordFormat Format(bool utf16, uint16_t version = kCurrentFileVersion, int codePage = 0) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    f.version = version;
    f.codePage = fuzz::CodePageByIndex(codePage);
    return f;
}

// The layouts the seeds come in: UTF-16, and ANSI in a multi-byte code
// page. Writers write the current layout only.
struct Layout {
    const char* name;
    RecordFormat format;
};
std::vector<Layout> Layouts() {
    return {{"u16", Format(true)}, {"ansi", Format(false, kCurrentFileVersion, 3)}};
}

std::unique_ptr<CCommandList> EveryCommand() {
    static const uint32_t kTypes[] = {
        kCmdSendValue,    kCmdXor,         kCmdAdd,        kCmdAddOne,     kCmdSubtract,
        kCmdSubtractOne,  kCmdMultiply,    kCmdDivide,     kCmdOr,         kCmdAnd,
        kCmdHideShow,     kCmdComment,     kCmdJump,       kCmdAddScale,   kCmdEnterSend,
        kCmdRelink,       kCmdClearBuffer, kCmdSendBuffer, kCmdAckUserMsg, kCmdAck,
        kCmdAckLastAlarm, kCmdRunProgram};
    auto list = std::make_unique<CCommandList>();
    list->SetFlags(CCommandList::kSound);
    list->SetAccessMask(0x0F);
    for (uint32_t type : kTypes)
        if (auto command = CCommand::Create(type)) list->Append(std::move(command));
    return list;
}

// Every form class, with a rectangle; the channel-bound ones with dynamics
// and commands.
std::vector<std::unique_ptr<CSkvItem>> EveryForm() {
    std::vector<std::unique_ptr<CSkvItem>> forms;
    int x = 10;
    for (ItemKind kind : FormClassKinds()) {
        std::unique_ptr<CSkvItem> form = CreateItemByKind(kind, nullptr);
        // The picture forms write no record without a source, nor the user
        // menu without entries: seeded apart.
        if (!form || kind == kKindObject || kind == kKindBitmapImage || kind == kKindMetafileRef ||
            kind == kKindUserMenu)
            continue;
        form->SetItemRect(CRect(x, 60, x + 40, 20));
        if (auto* text = dynamic_cast<CExtTextItem*>(form.get()))
            text->SetSource(QStringLiteral("texts"), 7);
        if (auto* poly = dynamic_cast<CPolylineItem*>(form.get()))
            poly->SetPoints({CPoint(x, 20), CPoint(x + 20, 60), CPoint(x + 40, 30)});
        x += 50;
        forms.push_back(std::move(form));
    }
    forms.push_back(CreateItemByKind(131, nullptr));  // a kind without a class
    forms.back()->SetItemRect(CRect(0, 10, 10, 0));
    return forms;
}

std::unique_ptr<CObjectCtl> Object(uint8_t objectKind, bool withChildren) {
    auto object = std::make_unique<CObjectCtl>();
    object->SetObjectKind(objectKind);
    object->SetItemRect(CRect(0, 100, 200, 0));
    if (withChildren) {
        for (auto& form : EveryForm()) object->AddChild(std::move(form));
        auto moving = ItemRegistry::Create(kKindMoving, nullptr);
        object->StaticChildren().front()->AddDynamic(std::move(moving));
    }
    return object;
}

// A screen root holding every form, a nested Object with commands and
// arguments, and a block.
std::unique_ptr<CObjectCtl> RichRoot() {
    auto root = Object(CObjectCtl::kScreenRoot, true);
    auto nested = Object(CObjectCtl::kObject, false);
    nested->SetCommands(EveryCommand());
    ObjChannelRec argument;
    argument.name[0] = u'A';
    argument.channel = 3;
    argument.maximum = 100.0f;
    nested->SetArguments({argument});
    nested->AddChild(CreateItemByKind(130, nullptr));
    nested->AddDynamic(ItemRegistry::Create(kKindRotating, nullptr));
    root->AddChild(std::move(nested));
    auto block = Object(CObjectCtl::kBlock, false);
    block->AddChild(CreateItemByKind(157, nullptr));
    root->AddChild(std::move(block));
    return root;
}

void FillNode(CNode& node, bool rich) {
    CScreenGroup& group = node.AddGroup(QStringLiteral("Main"));
    auto screen = std::make_unique<CScreen>();
    screen->SetNumber(1);
    screen->SetName(QStringLiteral("Overview"));
    if (rich) screen->Root().CopyFrom(*RichRoot());
    CScreen& added = node.AddScreen(group, std::move(screen));
    if (rich) RichRoot()->CopyChildrenTo(added.Root(), false, true);
    auto second = std::make_unique<CScreen>();
    second->SetNumber(2);
    second->SetName(QStringLiteral("Detail"));
    node.AddScreen(node.AddGroup(QStringLiteral("Second")), std::move(second));
}

void FillLibrary(CNode& library, bool rich) {
    auto object = std::make_unique<CScreen>();
    object->SetNumber(1);
    object->SetKind(CScreen::kKindObject);
    object->SetName(QStringLiteral("Valve"));
    CScreen& added = library.AddObject(std::move(object));
    added.Root().SetObjectKind(CObjectCtl::kObject);
    if (rich) RichRoot()->CopyChildrenTo(added.Root(), true, true);
    auto block = std::make_unique<CScreen>();
    block->SetNumber(2);
    block->SetKind(CScreen::kKindBlock);
    block->SetName(QStringLiteral("Pump block"));
    library.AddObject(std::move(block));
}

// A user menu of two entries that jump to screens 1 and 2.
std::unique_ptr<CUserMenuCtl> UserMenu() {
    auto menu = std::make_unique<CUserMenuCtl>();
    for (int i = 0; i < 2; ++i) {
        auto entry = std::make_unique<CUserMenuItem>();
        entry->SetText(QStringLiteral("Screen %1").arg(i + 1));
        entry->SetVirtualKey(0x70 + uint32_t(i));
        entry->SetModifiers(CUserMenuItem::kCtrl);
        auto go = std::make_unique<CJumpCommand>();
        go->SetScreen(i + 1);
        entry->Commands().Append(std::move(go));
        menu->AddItem(std::move(entry));
    }
    return menu;
}

QByteArray BaseFile(bool library, bool rich, uint16_t version, QByteArray* header = nullptr) {
    CNode node;
    node.SetLibrary(library);
    node.SetName(QStringLiteral("Node 1"));
    if (library)
        FillLibrary(node, rich);
    else
        FillNode(node, rich);
    if (!library && rich) {
        node.SetWallpaper(ObjectBackground{QStringLiteral("Pictures"), 4});
        auto form = std::make_unique<CObjectCtl>();
        form->SetCommands(EveryCommand());
        node.AddNodeItem(std::move(form));
    }
    DocumentFileState doc;
    doc.writeVersion = version;
    if (header) {
        DocumentFileState headerDoc = doc;
        BinaryWriter w;
        CGraphicBase::WriteHeader(node, w, headerDoc);
        *header = w.Data();
    }
    return CGraphicBase::Write(node, doc, false);
}

void GraphicBaseSeeds() {
    {
        // A node whose header carries its user menu.
        CNode node;
        node.SetName(QStringLiteral("Node 1"));
        FillNode(node, false);
        node.SetUserMenu(UserMenu());
        DocumentFileState doc;
        doc.writeVersion = kCurrentFileVersion;
        Seed("graphicbase", QStringLiteral("node-usermenu"),
             QByteArray(1, '\0') + CGraphicBase::Write(node, doc, false));
    }
    for (bool rich : {false, true}) {
        const QString r = rich ? QStringLiteral("rich") : QStringLiteral("plain");
        Seed("graphicbase", QStringLiteral("node-%1").arg(r),
             QByteArray(1, '\0') + BaseFile(false, rich, kCurrentFileVersion));
        Seed("graphicbase", QStringLiteral("library-%1").arg(r),
             QByteArray(1, '\1') + BaseFile(true, rich, kCurrentFileVersion));
    }
}

// The other project's node of a join: the example's kind of screens, one
// with a name this project's node has.
void JoinSeeds() {
    for (bool rich : {false, true}) {
        const QString r = rich ? QStringLiteral("rich") : QStringLiteral("plain");
        for (const char mode : {'\1', '\2'})
            Seed("join", QStringLiteral("%1-mode%2").arg(r).arg(int(mode)),
                 QByteArray(1, mode) + BaseFile(false, rich, kCurrentFileVersion));
    }
}

void RecordSeeds() {
    const RecordFormat f = Format(true);
    for (bool rich : {false, true}) {
        const QString r = rich ? QStringLiteral("rich") : QStringLiteral("plain");
        QByteArray header;
        const QByteArray node = BaseFile(false, rich, kCurrentFileVersion, &header);
        Seed("records", QStringLiteral("node-header-%1").arg(r),
             fuzz::FormatHeader(f) + '\0' + header);
        // The first screen: after the group marker, its name and the number.
        const qsizetype screenAt = header.size() + 4 + 2 + 2 * (4 + 1) + 4;
        Seed("records", QStringLiteral("screen-%1").arg(r),
             fuzz::FormatHeader(f) + '\2' + node.mid(screenAt));
        QByteArray libraryHeader;
        const QByteArray library = BaseFile(true, rich, kCurrentFileVersion, &libraryHeader);
        Seed("records", QStringLiteral("library-header-%1").arg(r),
             fuzz::FormatHeader(f) + '\1' + libraryHeader);
        Seed("records", QStringLiteral("library-body-%1").arg(r),
             fuzz::FormatHeader(f) + '\3' + library.mid(libraryHeader.size()));
    }
}

// A trend of two curves (one named, with trace scale); the discrete one
// with a caption.
std::unique_ptr<CTrendCtl> RichTrend(bool discrete) {
    auto trend = std::make_unique<CTrendCtl>();
    trend->SetOption(CTrendCtl::kOptDiscrete, discrete);
    trend->SetOption(CTrendCtl::kOptCaption, discrete);
    if (discrete) trend->SetWindowText(QStringLiteral("Pumps"));
    trend->SetBufferLength(discrete ? 100 : 2000);
    for (uint16_t i = 0; i < 2; ++i) {
        auto curve = std::make_unique<CTrendCurve>();
        curve->channel = uint16_t(3 + i);
        curve->colour = uint16_t(12 + i);
        curve->mark = uint8_t(i + 1);
        curve->high = i ? 10.0f : 100.0f;
        if (i == 0) {
            curve->SetName(QStringLiteral("Level"));
            curve->traceScale = true;
        }
        trend->Curves().push_back(std::move(curve));
    }
    trend->SetItemRect(CRect(10, 200, 310, 20));
    return trend;
}

// The value forms with what their defaults leave out: range colours,
// layers, a controlling slider, a format and commands.
std::vector<std::unique_ptr<CSkvItem>> RichValueForms() {
    std::vector<std::unique_ptr<CSkvItem>> forms;
    auto text = std::make_unique<CCtlText>();
    text->SetDescriptor(".2f");
    text->SetFlags(CCtlText::kFlagRangeColors | CCtlText::kFlagTransparent);
    text->SetBlinkOn(true);
    text->SetCommands(EveryCommand());
    forms.push_back(std::move(text));
    auto bar = std::make_unique<CBarCtl>();
    bar->SetType(CBarCtl::kTypeHorizontal | CBarCtl::kTypeRangeColors);
    forms.push_back(std::move(bar));
    auto multibar = std::make_unique<CMultiBarCtl>();
    for (uint16_t i = 0; i < 3; ++i) {
        CMultiBarLayer layer;
        layer.colour = uint16_t(10 + i);
        layer.fillStyle = i;
        layer.channel = uint16_t(4 + i);
        layer.attribute = 1;
        multibar->Layers().push_back(layer);
    }
    forms.push_back(std::move(multibar));
    forms.push_back(RichTrend(false));
    auto device = std::make_unique<CDeviceCtl>();
    device->SetFlags(0x0F);
    device->SliderBinding() = {1, 9, 2};
    device->BoundMarks()[1].useBind = 0;
    forms.push_back(std::move(device));
    int x = 10;
    for (auto& form : forms) {
        form->SetItemRect(CRect(x, 20, x + 40, 80));
        x += 50;
    }
    return forms;
}

void ItemSeeds() {
    for (const Layout& layout : Layouts()) {
        for (auto& form : RichValueForms()) {
            BinaryWriter w(layout.format);
            form->Save(w, form->GetKind());
            Seed("item", QStringLiteral("%1-rich-%2").arg(form->GetKind()).arg(layout.name),
                 fuzz::FormatHeader(layout.format) + w.Data());
        }
        for (auto& form : EveryForm()) {
            BinaryWriter w(layout.format);
            form->Save(w, form->GetKind());
            Seed("item", QStringLiteral("%1-%2").arg(form->GetKind()).arg(layout.name),
                 fuzz::FormatHeader(layout.format) + w.Data());
        }
        // The picture forms, referring to a file and to a library's resource.
        for (const auto& [source, id] : {std::pair{QStringLiteral("Pics\\pump.bmp"), 0u},
                                         std::pair{QStringLiteral("PICS.DLL"), 7u}}) {
            CBitmapItem bitmap;
            bitmap.SetItemRect(CRect(10, 60, 50, 20));
            bitmap.SetSource(source, id);
            CEmfRefItem metafile;
            metafile.SetItemRect(CRect(10, 60, 50, 20));
            metafile.SetSource(id ? QStringLiteral("red.emf") : QStringLiteral("Pics\\red.wmf"),
                               id);
            for (const CSkvItem* form :
                 {static_cast<const CSkvItem*>(&bitmap), static_cast<const CSkvItem*>(&metafile)}) {
                BinaryWriter w(layout.format);
                form->Save(w, form->GetKind());
                Seed("item",
                     QStringLiteral("%1-%2-%3")
                         .arg(form->GetKind())
                         .arg(id ? "library" : "file")
                         .arg(layout.name),
                     fuzz::FormatHeader(layout.format) + w.Data());
            }
        }
        // Buttons with a text and commands, with a picture, and a user menu.
        CButtonWin text;
        text.SetItemRect(CRect(10, 60, 90, 20));
        text.SetWindowText(QStringLiteral("Start"));
        auto list = std::make_unique<CCommandList>();
        auto jump = std::make_unique<CJumpCommand>();
        jump->SetScreen(2);
        list->Append(std::move(jump));
        text.SetCommands(std::move(list));
        CButtonWin image;
        image.SetItemRect(CRect(10, 60, 90, 20));
        image.SetType(CButtonWin::kTypeImageLatching);
        image.SetPicture(QStringLiteral("Pics\\pump.bmp"), 7);
        const std::unique_ptr<CUserMenuCtl> menu = UserMenu();
        const std::unique_ptr<CTrendCtl> discrete = RichTrend(true);
        // A Screens Reference switched by its value, and a Video form.
        CScreenRefCtl reference;
        reference.SetItemRect(CRect(10, 20, 330, 262));
        reference.SetScreens({2, -1, 5});
        reference.SetOptions(CScreenRefCtl::kUseChannelValue | CScreenRefCtl::kCaption);
        CVideoWin video;
        video.SetItemRect(CRect(10, 20, 43, 37));
        video.SetFileName(QStringLiteral("clips\\Pump.avi"));
        video.SetWindowText(QStringLiteral("Pump"));
        const std::pair<const char*, const CSkvItem*> extra[] = {
            {"203-text", &text},          {"203-image", &image},
            {"243-entries", menu.get()},  {"202-discrete", discrete.get()},
            {"213-screens", &reference}, {"212-clip", &video}};
        for (const auto& [name, form] : extra) {
            BinaryWriter fw(layout.format);
            form->Save(fw, form->GetKind());
            Seed("item", QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(layout.name),
                 fuzz::FormatHeader(layout.format) + fw.Data());
        }
        BinaryWriter w(layout.format);
        auto root = RichRoot();
        root->Save(w, kKindObject);
        Seed("item", QStringLiteral("object-%1").arg(layout.name),
             fuzz::FormatHeader(layout.format) + w.Data());
    }
}

// The shape forms with their shapes, the Graphic Alarms in each mode and
// free forms with their commands.
std::vector<std::unique_ptr<CSkvItem>> ShapeAndFreeForms() {
    std::vector<std::unique_ptr<CSkvItem>> forms;
    const auto polygon = [] {
        auto poly = std::make_unique<CPolylineItem>();
        poly->SetPoints({CPoint(0, 0), CPoint(40, 0), CPoint(20, 30)});
        poly->SetFillStyle(1);
        poly->UpdateRectFromPoints();
        return poly;
    };
    auto bar = std::make_unique<CFreeBarCtl>();
    bar->SetShape(polygon());
    bar->SetOptions(CFreeBarCtl::kOptionHorizontal | CFreeBarCtl::kOptionLimitColors);
    forms.push_back(std::move(bar));
    auto alarm = std::make_unique<CColorAlarmCtl>();
    auto rect = std::make_unique<CRectItem>();
    rect->SetItemRect(CRect(0, 0, 30, 20));
    alarm->SetShape(std::move(rect));
    alarm->SetBlink(1, true, 9);
    alarm->SetCommands(EveryCommand());
    forms.push_back(std::move(alarm));
    auto multi = std::make_unique<CMultiAlarmCtl>();
    multi->SetShape(polygon());
    multi->SetRanges({{0, 10, 40}, {10, 20, 0x8032}});
    multi->AddDynamic(ItemRegistry::Create(kKindMoving, nullptr));
    forms.push_back(std::move(multi));
    auto run = std::make_unique<CRunLineCtl>();
    run->SetShape(CreateItemByKind(130, nullptr));
    forms.push_back(std::move(run));
    FontRecord font;
    font.font.lfHeight = -12;
    font.color = 4;
    auto text = std::make_unique<CGraphAlarmCtl>(CGraphAlarmCtl::kModeDirectText, nullptr);
    text->SetTextStates({{QStringLiteral("Low"), 0, 10}, {QStringLiteral("High"), 10, 20}},
                        {font, font});
    text->SetBlink(1, true, 5);
    forms.push_back(std::move(text));
    for (const uint16_t mode : {uint16_t(0x8001), uint16_t(0xC004)}) {
        auto media = std::make_unique<CGraphAlarmCtl>(mode, nullptr);
        std::vector<CGraphAlarmCtl::MediaState> states(2);
        states[0].source = QStringLiteral("Pics\\on.bmp");
        states[1].source = QStringLiteral("TEXTS.DLL");
        states[1].key = 7;
        media->SetMediaStates(std::move(states), {font, font});
        forms.push_back(std::move(media));
    }
    auto hider = std::make_unique<CFreeHiderCtl>();
    hider->HideCommand()->SetTargets({3, 4});
    hider->SetFreeName(QStringLiteral("Hide valves"));
    forms.push_back(std::move(hider));
    auto walk = std::make_unique<CFreeWalkCtl>();
    walk->SetCommands(EveryCommand());
    forms.push_back(std::move(walk));
    return forms;
}

void ShapeAndFreeFormSeeds() {
    for (const Layout& layout : Layouts()) {
        int n = 0;
        for (const auto& form : ShapeAndFreeForms()) {
            BinaryWriter w(layout.format);
            form->Save(w, form->GetKind());
            Seed("item",
                 QStringLiteral("%1-full%2-%3").arg(form->GetKind()).arg(++n).arg(layout.name),
                 fuzz::FormatHeader(layout.format) + w.Data());
        }
    }
}

void ObjectEditSeeds() {
    for (const Layout& layout : Layouts()) {
        const struct {
            const char* name;
            std::unique_ptr<CObjectCtl> root;
        } roots[] = {{"empty", Object(CObjectCtl::kScreenRoot, false)},
                     {"forms", Object(CObjectCtl::kScreenRoot, true)},
                     {"nested", RichRoot()},
                     {"block", Object(CObjectCtl::kBlock, true)}};
        for (const auto& root : roots) {
            BinaryWriter w(layout.format);
            root.root->WriteBody(w, true);
            Seed("objectedit", QStringLiteral("%1-%2").arg(root.name, layout.name),
                 fuzz::FormatHeader(layout.format) + w.Data());
        }
    }
}

void CommandSeeds() {
    for (const Layout& layout : Layouts()) {
        const QByteArray header = fuzz::FormatHeader(layout.format);
        const auto list = EveryCommand();
        BinaryWriter w(layout.format);
        list->Write(w);
        Seed("commands", QStringLiteral("menu-list-%1").arg(layout.name), header + '\0' + w.Data());
        BinaryWriter counted(layout.format);
        counted.U32(list->Count());
        Seed("commands", QStringLiteral("form-list-%1").arg(layout.name),
             header + '\1' + counted.Data() + w.Data());
        for (int i = 0; i < 3; ++i) {
            const ItemKind kind = ItemKind(kKindMoving + i);
            auto dynamic = ItemRegistry::Create(kind, nullptr);
            BinaryWriter d(layout.format);
            dynamic->Save(d, kind);
            Seed("commands", QStringLiteral("dynamic-%1-%2").arg(kind).arg(layout.name),
                 header + char(2 + i) + d.Data().mid(2));
        }
    }
}

void PaletteSeeds() {
    QByteArray full(4, '\0');
    for (int i = 0; i < 256; ++i)
        for (int c : {i, 255 - i, i / 2}) full += char(c), full += '\0';
    Seed("palette", QStringLiteral("full.pal"), full);
    Seed("palette", QStringLiteral("short.pal"), full.left(4 + 6 * 10 + 3));
    Seed("palette", QStringLiteral("header-only.pal"), full.left(4));
}

void ProjectFileSeeds() {
    Seed("projectfile", QStringLiteral("two-nodes.cvl"),
         QByteArray(
             "\0h\r\nPlant 2\r\n1Node1 x Base1 nodes\\node1\r\n2Node2 y Base2 nodes\\node 2\r\n",
             70));
    Seed("projectfile", QStringLiteral("ansi.cvl"),
         QByteArray(1, '\0') + CodePage().Encode(u"h\r\nЗавод 1\r\n1Узел x База узлы\\узел\r\n"));
    Seed("projectfile", QStringLiteral("lf.cvl"),
         QByteArray(1, '\3') + QByteArray("h\nP 1\n1N x B f"));
}

void ProfileSeeds() {
    ProfileFile profile = ProfileFile::FromText(QStringLiteral("; settings\r\n"));
    profile.WriteString(QStringLiteral("Editor"), QStringLiteral("Grid"), QStringLiteral("10"));
    profile.WriteString(QStringLiteral("Editor"), QStringLiteral("Name"),
                        QStringLiteral("\"quoted value\""));
    profile.WriteString(QStringLiteral("Nodes"), QStringLiteral("Count"), QStringLiteral("-3"));
    Seed("profile", QStringLiteral("ansi.ini"), QByteArray(1, '\0') + profile.Bytes());
    ProfileFile utf16 = ProfileFile::FromBytes(QByteArray("\xFF\xFE", 2));
    utf16.WriteString(QStringLiteral("Раздел"), QStringLiteral("Ключ"), QStringLiteral("значение"));
    utf16.WriteString(QStringLiteral("Second"), QStringLiteral("Key"), QStringLiteral("12ab"));
    Seed("profile", QStringLiteral("utf16.ini"), QByteArray(1, '\0') + utf16.Bytes());
}

void ChannelBaseSeeds() {
    const QString text =
        QStringLiteral(
            "# Channel base\n"
            "channelbase 1\r\n"
            "interval 50\n"
            "object 1 %1\n"
            "channel 10 \"Temp\" analog min=-50 max=1.5e2 value=20.5\n"
            "    attribute 28 140\n"
            "    rule sine period=0.5\n"
            "channel 11 \"Pump\" discrete value=0x10 access=0x04\n"
            "    rule ramp period=4 low=0 high=3\n"
            "object 2 \"Котёл\"\n"
            "channel 20 \"Level\" analog\n"
            "\trule toggle period=2\n"
            "message A %2\n")
            .arg(ChannelBaseFile::Quote(QStringLiteral("Boiler")),
                 ChannelBaseFile::Quote(QStringLiteral("Pump \"P1\" failed"))) +
        // A salt of its own, so that the seed is the same at every run.
        QStringLiteral("operator \"chief\" screens=0x0f commands=0xf0 password=") +
        HashPassword(QStringLiteral("pw"), QByteArray("fuzzseed", 8), kMinPasswordIterations) +
        u'\n';
    Seed("channelbase", QStringLiteral("plant.chb"), text.toUtf8());
    Seed("channelbase", QStringLiteral("minimal.chb"), "channelbase 1\n");
}

void AttrNameSeeds() {
    const CStringTable strings;
    const uint32_t ids[] = {kAttrNamesCommonString, kAttrNamesAnalogString,
                            kAttrNamesDiscreteString};
    for (int i = 0; i < 3; ++i)
        Seed("attrnames", QStringLiteral("table-%1").arg(i),
             char(i) + CodePage().Encode(strings.Text(ids[i])));
}

void PathSeeds() {
    const char* const paths[] = {"Nodes\\Node1.dbg", "NODES\\sub\\New.dbg", "pics\\pic.BMP",
                                 "In\\Node1.dbg",    "Out\\secret.txt",     ".\\Pics\\Up.bmp",
                                 "Dangling\\x"};
    int i = 0;
    for (const char* path : paths) Seed("paths", QStringLiteral("path-%1").arg(i++), path);
}

void LibraryListSeeds() {
    Seed("librarylist", QStringLiteral("defglibs.txt"),
         QByteArray(1, '\0') + CodePage().Encode(u"Pumps\r\nValves\n  Котлы  \n\nlast"));
}

// An 8-bit DIB with a four-colour table, w x h, the pixels cycling through it.
QByteArray Dib8(int w, int h) {
    QByteArray b;
    pe::Add32(b, 40);
    pe::Add32(b, uint32_t(w));
    pe::Add32(b, uint32_t(h));
    pe::Add16(b, 1);
    pe::Add16(b, 8);
    for (uint32_t v : {0u, 0u, 0u, 0u, 4u, 0u}) pe::Add32(b, v);
    for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) pe::Add32(b, c);
    for (int y = 0; y < h; ++y) {
        int row = 0;
        for (int x = 0; x < w; ++x, ++row) b.append(char((x + y) % 4));
        for (; row % 4; ++row) b.append('\0');
    }
    return b;
}

void PeResourceSeeds() {
    const QByteArray dib24 =
        pe::Dib24(3, 2, [](int x, int y) { return uint32_t(x * 0x50 + y * 0x5000); });
    const QByteArray dib8 = Dib8(5, 3);
    Seed("peresources", QStringLiteral("pics.dll"),
         QByteArray(1, '\0') +
             pe::Build(
                 {{kResourceTypeBitmap, 7, 1033, dib24},
                  {kResourceTypeBitmap, 8, 1033, dib8},
                  {kResourceTypeBitmap, 9, 1049, QByteArray(6, 'x')},
                  {kResourceTypeStr, 1, 1033,
                   pe::StringBlock({{0, QStringLiteral("Насос")}, {15, QStringLiteral("valve")}})},
                  {kResourceTypeStr, 2, 1049, pe::StringBlock({{3, QStringLiteral("x")}})}}));
    Seed("peresources", QStringLiteral("strings.dll"),
         QByteArray(1, '\0') +
             pe::Build(
                 {{kResourceTypeStr, 1, 1033, pe::StringBlock({{1, QStringLiteral("one")}})},
                  {kResourceTypeStr, 1, 1049, pe::StringBlock({{1, QStringLiteral("один")}})}}));
    Seed("peresources", QStringLiteral("empty.dll"), QByteArray(1, '\0') + pe::Build({}));
    Seed("peresources", QStringLiteral("dib24"), QByteArray(1, '\1') + dib24);
    Seed("peresources", QStringLiteral("dib8"), QByteArray(1, '\1') + dib8);
}

void PeWriterSeeds() {
    const QByteArray dib24 = pe::Dib24(4, 3, [](int x, int y) { return uint32_t(x * 0x40 + y); });
    PeResource text;
    text.typeName = QStringLiteral("TEXT");
    text.name = QStringLiteral("README");
    text.data = "read me";
    PeResource strings;
    strings.type = kResourceTypeStr;
    strings.id = 3;
    strings.language = 1049;
    strings.data = pe::StringBlock({{5, QStringLiteral("Авария")}});
    Seed("pewriter", QStringLiteral("template.dll"), QByteArray(1, '\0') + ResourceTemplate());
    Seed("pewriter", QStringLiteral("named.dll"),
         QByteArray(1, '\0') + PeWriter::NewModule({text, strings}));
    Seed("pewriter", QStringLiteral("built.dll"),
         QByteArray(1, '\0') + pe::Build({{kResourceTypeBitmap, 2, 1033, dib24}}));
    // A bitmap file: the file header in front of the picture.
    QByteArray file("BM");
    const uint32_t fileSize = uint32_t(14 + dib24.size());
    for (uint32_t v : {fileSize, 0u, 14u + 40u})
        for (int k = 0; k < 4; ++k) file.append(char((v >> (8 * k)) & 0xFF));
    file.append(dib24);
    Seed("pewriter", QStringLiteral("picture.bmp"), QByteArray(1, '\1') + file);
}

void MetafileSeeds() {
    Seed("metafile", QStringLiteral("red.emf"), QByteArray(1, '\1') + mf::RedEmf());
    Seed("metafile", QStringLiteral("red.wmf"), QByteArray(1, '\0') + mf::RedWmf(true));
    Seed("metafile", QStringLiteral("plain.wmf"), QByteArray(1, '\0') + mf::RedWmf(false));
}

}  // namespace

// The TCP link: what a client sends the server's socket layer, and what a
// server sends the client's (after the byte that picks the client's calls).
QByteArray Frames(std::initializer_list<linkwire::Writer> messages) {
    QByteArray bytes;
    for (const linkwire::Writer& m : messages) bytes += m.Frame();
    return bytes;
}

void LinkServerSeeds() {
    using linkwire::Op;
    using linkwire::Writer;
    const QByteArray token(linkwire::kTokenSize, '\x5A');
    QByteArray slot(16, '\0');
    slot[0] = 10;
    const auto request = [](Op op, int64_t call) { return Writer(int64_t(op), call); };
    const auto seed = [](const char* name, const QByteArray& bytes) {
        Seed("linkserver", QString::fromLatin1(name), bytes);
    };
    const Writer login = request(Op::Login, 1) << QStringLiteral("chief") << QStringLiteral("pw");
    seed("login-read.bin", Frames({login, request(Op::ReadValue, 2) << 10 << 0}));
    seed("read-values.bin", Frames({request(Op::ReadValues, 1) << slot + slot}));
    seed("login-start-stop.bin", Frames({login, request(Op::StartCalculation, 2) << 1,
                                         request(Op::StopCalculation, 3) << 1}));
    seed("login-load.bin",
         Frames({login, request(Op::LoadChannelBase, 2) << 1 << QStringLiteral("Plant")}));
    seed("owner.bin", Frames({request(Op::Owner, 1) << QByteArray(32, 'p'),
                              request(Op::LoadChannelBase, 2) << 1 << QStringLiteral("Plant")}));
    seed("write-value.bin",
         Frames({request(Op::WriteValue, 1) << token << 10 << 0 << 0x3F800000}));
    seed("lookups.bin",
         Frames({request(Op::FindChannels, 1) << QString() << -1,
                 request(Op::GetChannelById, 2) << QByteArray(44, '\0'),
                 request(Op::GetObjects, 3), request(Op::GetChannelRecords, 4) << 1 << 4,
                 request(Op::GetAttributes, 5) << 0 << QByteArray(44, '\0'),
                 request(Op::GetObjectName, 6) << QByteArray(42, '\0'),
                 request(Op::GetAttributeName, 7) << QByteArray(44, '\0'),
                 request(Op::GetChannelCount, 8) << 1, request(Op::GetObjectRecord, 9) << 1,
                 request(Op::ReadChannelText, 10) << 10 << 0}));
    seed("session.bin",
         Frames({login, request(Op::GetUserMessages, 2),
                 request(Op::AcknowledgeUserMessage, 3) << token << 1700000000 << 0,
                 request(Op::WriteChannelComment, 4) << token << 1700000000 << QStringLiteral("c"),
                 request(Op::GetSessionOperator, 5) << token, request(Op::ExchangeBlock, 6),
                 request(Op::GetResultNames, 7), request(Op::GetState, 8),
                 request(Op::Relogin, 9) << QStringLiteral("chief") << QStringLiteral("x"),
                 request(Op::Logout, 10) << token << QStringLiteral("chief")}));
    seed("object-channel-ops.bin",
         Frames({request(Op::Operation8, 1) << 1 << 0xFFFF << 3 << 4,
                 request(Op::Operation12, 2) << 1 << 2, request(Op::Operation13, 3) << 3}));
    seed("half-frame.bin", Frames({login}).chopped(3));
}

void LinkClientSeeds() {
    using linkwire::Kind;
    using linkwire::Writer;
    const auto reply = [](int64_t call) {
        Writer w(int64_t(Kind::Reply), call);
        w << 0;
        return w;
    };
    const Writer hello = Writer(int64_t(Kind::Hello), 0)
                         << linkwire::kVersion << QByteArray(16, 'n') << 0;
    const Writer tick(int64_t(Kind::Tick), 0);
    const QByteArray token(linkwire::kTokenSize, '\x5A');
    // The first byte picks the calls (fuzz_linkclient.cpp); a call that needs
    // a session has its login answered first.
    const auto seed = [](const char* name, uint8_t calls, const QByteArray& stream) {
        Seed("linkclient", QString::fromLatin1(name), QByteArray(1, char(calls)) + stream);
    };
    const Writer login = reply(1) << 7 << 0xFFFF << token;
    seed("read-value.bin", 3, Frames({hello, tick, reply(1) << 0x3F800000}));
    seed("read-values.bin", 1,
         Frames({hello, reply(1) << 1700000000 << 5 << QByteArray(24, '\x02')}));
    seed("objects.bin", 10, Frames({hello, reply(1) << QByteArray(84, 'A')}));
    seed("login.bin", 17, Frames({hello, login}));
    seed("state.bin", 6, Frames({hello, reply(1) << 1}));
    seed("result-names.bin", 5, Frames({hello, reply(1) << QStringLiteral("Plant")}));
    seed("block.bin", 19, Frames({hello, reply(1) << QByteArray(900, '\0')}));
    QByteArray message(94, '\0');
    message[0] = 'A';
    message[2] = 'P';
    seed("user-messages.bin", 20, Frames({hello, reply(1) << message + message}));
    seed("acknowledge.bin", 21, Frames({hello, login, reply(2)}));
    seed("write.bin", 22, Frames({hello, login, reply(2)}));
    seed("session.bin", 23, Frames({hello, login, reply(2) << QStringLiteral("a"), reply(3)}));
    seed("text.bin", 4, Frames({hello, reply(1) << QStringLiteral("12.5")}));
}

// Framed control states and whole ActiveX Controls records: a state of
// streams and a storage, one with the small devices' stream layout, and
// records of each option.
void ControlStateSeeds() {
    CompoundStorage tree;
    tree.clsid = MakeGuid("{1CB07D8E-5277-4000-B532-F224C0B9EF1B}");
    tree.SetStream(QStringLiteral("Contents"), QByteArray("\x02\0\0\0state", 9));
    tree.SetStream(QStringLiteral("Big"), QByteArray(5000, 'b'));
    CompoundStorage sub;
    sub.SetStream(QStringLiteral("Inner"), QByteArray("abc"));
    tree.AddStorage(QStringLiteral("Sub"), sub);
    ControlStateFrame frame;
    frame.itemNumber = 2;
    frame.state = compoundfile::Write(tree);
    for (const Layout& layout : Layouts()) {
        BinaryWriter w(layout.format);
        WriteControlState(w, frame);
        Seed("controlstate", QStringLiteral("frame-%1").arg(layout.name),
             fuzz::FormatHeader(layout.format) + QByteArray(1, '\0') + w.Data());
        for (uint32_t options : {0u, 0x100u, 0x700u}) {
            BinaryWriter r(layout.format);
            CCtl header;
            header.SetItemRect(CRect(5, 80, 90, 10));
            static_cast<CSkvItem&>(header).CSkvItem::Save(r, CActiveXCtl::kKind);
            const auto id = tree.clsid.ToBytes();
            r.Write(id.data(), 16);
            r.U32(options);
            if (options & 0x100) header.Save(r, CActiveXCtl::kKind);
            ControlBindingRec record;
            record.flags = 0x7;
            for (uint32_t bit : {0x200u, 0x400u})
                if (options & bit) {
                    r.U32(1);
                    r.Write(&record, sizeof record);
                }
            WriteControlState(r, frame);
            Seed("controlstate", QStringLiteral("record-%1-%2").arg(options, 0, 16).arg(layout.name),
                 fuzz::FormatHeader(layout.format) + QByteArray(1, '\1') + r.Data().mid(2));
        }
    }
}

void AviClipSeeds() {
    Seed("aviclip", QStringLiteral("pal8-7x5.avi"), testclips::Clip(7, 5, 3, 8));
    Seed("aviclip", QStringLiteral("bgr24-5x3.avi"), testclips::Clip(5, 3, 2, 24));
    Seed("aviclip", QStringLiteral("rate0-3x2.avi"), testclips::Clip(3, 2, 2, 24, 1, 0));
    // MPEG-4 clips of the clip tests, as cameras and tools write them.
    for (const char* name : {"mpeg4-48x32.avi", "mpeg4-34x18.avi", "mpeg4-33x17.avi"}) {
        QFile clip(g_root + QStringLiteral("/../platform/clips/") + QLatin1String(name));
        if (!clip.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(clip.fileName()));
            std::exit(1);
        }
        Seed("aviclip", QLatin1String(name), clip.readAll());
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tests/fuzz folder>\n", argv[0]);
        return 2;
    }
    fuzz::Init(&argc, &argv);
    g_root = QString::fromLocal8Bit(argv[1]);
    GraphicBaseSeeds();
    JoinSeeds();
    RecordSeeds();
    ItemSeeds();
    ShapeAndFreeFormSeeds();
    ObjectEditSeeds();
    CommandSeeds();
    PaletteSeeds();
    ProjectFileSeeds();
    ProfileSeeds();
    ChannelBaseSeeds();
    AttrNameSeeds();
    PathSeeds();
    LibraryListSeeds();
    PeResourceSeeds();
    PeWriterSeeds();
    MetafileSeeds();
    LinkServerSeeds();
    LinkClientSeeds();
    ControlStateSeeds();
    AviClipSeeds();
    std::printf("%d seed files written\n", g_written);
    return 0;
}
