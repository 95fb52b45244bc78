#include "platform/ui/uiresources.h"

#include <QLocale>
#include <functional>

#include "platform/io/appprofile.h"

namespace {

const QString kToolbarFile = QStringLiteral(":/ui/toolbars.txt");
const QString kAcceleratorFile = QStringLiteral(":/ui/accelerators.tsv");
const QString kCommandFile = QStringLiteral(":/ui/commands.tsv");

// The first text a menu gives the command, depth first.
const MenuEntry* FindMenuCommand(const MenuEntry& menu, CommandId id) {
    for (const MenuEntry& e : menu.children) {
        if (e.kind == MenuEntry::Kind::Command && e.id == id) return &e;
        if (e.kind == MenuEntry::Kind::Popup) {
            if (const MenuEntry* found = FindMenuCommand(e, id)) return found;
        }
    }
    return nullptr;
}

}  // namespace

QString CUiResources::NormalizeLanguage(const QString& name) {
    const QString language = name.trimmed().left(2).toLower();
    return CStringTable::Languages().contains(language)
               ? language
               : QString::fromLatin1(CStringTable::kEnglish);
}

QString CUiResources::ChooseLanguage(const AppProfile* profile) {
    if (profile) {
        const QString set = profile->GetProfileString(
            QString::fromLatin1(AppProfile::kGeneralSection), QString::fromLatin1(kLanguageKey));
        if (!set.trimmed().isEmpty()) return NormalizeLanguage(set);
    }
    return NormalizeLanguage(QLocale::system().name());
}

bool CUiResources::Load(const QString& language) {
    const bool shipped = m_strings.Load(language);

    MenuFile menus = ParseMenuFile(ReadResourceFile(MenuFilePath(m_strings.Language())));
    if (menus.menus.empty() && m_strings.Language() != QLatin1String(CStringTable::kEnglish))
        menus = ParseMenuFile(
            ReadResourceFile(MenuFilePath(QString::fromLatin1(CStringTable::kEnglish))));
    m_menus = std::move(menus.menus);

    m_toolbars = ParseToolbarFile(ReadResourceFile(kToolbarFile)).toolbars;
    m_accelerators = ParseAcceleratorFile(ReadResourceFile(kAcceleratorFile)).accelerators;
    BuildCommands(ParseCommandFile(ReadResourceFile(kCommandFile)).commands);
    return shipped;
}

const MenuEntry* CUiResources::Menu(const QString& name) const {
    const auto it = m_menus.find(name);
    return it == m_menus.end() ? nullptr : &it->second;
}

const ToolbarResource* CUiResources::Toolbar(const QString& name) const {
    for (const ToolbarResource& bar : m_toolbars) {
        if (bar.name == name) return &bar;
    }
    return nullptr;
}

void CUiResources::BuildCommands(const std::vector<CommandResource>& resources) {
    m_commands = CCommandTable();
    std::map<CommandId, CommandResource> byId;
    for (const CommandResource& r : resources) byId[r.id] = r;
    // Commands that only a menu or a toolbar names take the defaults.
    for (const auto& [name, menu] : m_menus) {
        for (CommandId id : MenuCommandIds(menu))
            byId.try_emplace(id, CommandResource{id, {}, false, 0});
    }
    for (const ToolbarResource& bar : m_toolbars) {
        for (CommandId id : bar.buttons) {
            if (id) byId.try_emplace(id, CommandResource{id, {}, false, 0});
        }
    }

    const MenuEntry* mainMenu = Menu(QString::fromLatin1(kMainMenu));
    for (const auto& [id, r] : byId) {
        CommandDef def;
        def.id = id;
        def.icon = r.icon;
        def.checkable = r.checkable;
        // The string of a command is "prompt\ntooltip", or one text for both.
        const QString string = m_strings.Text(r.textString ? r.textString : id);
        const qsizetype lf = string.indexOf(u'\n');
        def.prompt = lf < 0 ? string : string.first(lf);
        def.tooltip = lf < 0 ? string : string.sliced(lf + 1);

        // One action per command: its text is that of the main menu, or of
        // the first other menu that has it.
        const MenuEntry* item = mainMenu ? FindMenuCommand(*mainMenu, id) : nullptr;
        for (auto it = m_menus.begin(); !item && it != m_menus.end(); ++it)
            item = FindMenuCommand(it->second, id);
        def.text = item ? item->text : def.tooltip;
        if (def.tooltip.isEmpty()) def.tooltip = PlainCommandText(def.text);
        m_commands.Add(std::move(def));
    }
}
