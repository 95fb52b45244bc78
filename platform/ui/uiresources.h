#pragma once
// The user-interface resources in one language: the string table, the menus
// and the command table built from them, with the language-neutral
// toolbars and accelerators. English stands in for whatever the chosen
// language lacks.

#include <QString>
#include <map>
#include <vector>

#include "platform/ui/commands.h"
#include "platform/ui/resourcefiles.h"
#include "platform/ui/stringtable.h"

class AppProfile;

class CUiResources {
public:
    static constexpr const char* kLanguageKey = "Language";  // in "General"
    static constexpr const char* kMainMenu = "128";

    // "ru_RU", "RU" and "ru" give "ru"; a language we do not ship gives "en".
    static QString NormalizeLanguage(const QString& name);
    // The profile's "General"/"Language" when set, else the user's locale.
    static QString ChooseLanguage(const AppProfile* profile);

    explicit CUiResources(const QString& language = QString::fromLatin1(CStringTable::kEnglish)) {
        Load(language);
    }

    // False when the language is not shipped; English is loaded then.
    bool Load(const QString& language);
    QString Language() const { return m_strings.Language(); }

    const CStringTable& Strings() const { return m_strings; }
    const MenuEntry* Menu(const QString& name) const;
    const std::vector<ToolbarResource>& Toolbars() const { return m_toolbars; }
    const ToolbarResource* Toolbar(const QString& name) const;
    const std::vector<Accelerator>& Accelerators() const { return m_accelerators; }
    const CCommandTable& Commands() const { return m_commands; }

private:
    void BuildCommands(const std::vector<CommandResource>& resources);

    CStringTable m_strings;
    std::map<QString, MenuEntry> m_menus;
    std::vector<ToolbarResource> m_toolbars;
    std::vector<Accelerator> m_accelerators;
    CCommandTable m_commands;
};
