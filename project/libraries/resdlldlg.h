#pragma once
// The resource library editor's window ("Resources...") and its string
// dialog. The window shows the editor's tree of types and resources in the
// chosen language; its File menu makes a new library from the template or
// opens one, and the tree's context menu ("Res_menu") adds, edits and
// deletes resources. The work is the editor's (CResLibraryEditor).

#include <QString>
#include <functional>

#include "platform/ui/prompts.h"
#include "project/libraries/reslibraryeditor.h"

struct MenuEntry;

// "String resource": an identifier (locked when an existing string is
// edited) and a text of at most 255 characters.
class CStringResDlg : public IModalDialog {
public:
    static constexpr int kIdentifier = 2283;
    static constexpr int kText = 2041;
    static constexpr int kMaxText = 255;

    QString DialogName() const override { return QStringLiteral("CStringResDlg"); }
    bool ExecWidget(QWidget* parent) override;
    // OK with what was typed: false (the dialog stays) for an identifier
    // that is no number from 0 to 65535.
    bool OnOK(const QString& identifierText, const QString& typed);

    bool locked = false;
    uint16_t identifier = 0;
    QString text;
};

class CResDllDlg : public IModalDialog {
public:
    static constexpr int kTree = 2281;
    static constexpr int kNoDeleting = 2282;
    static constexpr int kLanguage = 2286;
    static constexpr uint32_t kCmdAdd = 32910;
    static constexpr uint32_t kCmdEdit = 32911;
    static constexpr uint32_t kCmdDelete = 32912;
    static constexpr uint32_t kCmdOpen = 32915;
    static constexpr uint32_t kCmdNew = 32916;
    static constexpr uint32_t kIdsBitmapFilter = 3146;
    static constexpr uint32_t kIdsLibraryFilter = 3147;

    // fileMenu: menu 3142, resourceMenu: the "Res_menu" popup; either may
    // be null (English texts then).
    CResDllDlg(CResLibraryEditor& editor, IPrompts& prompts, const MenuEntry* fileMenu = nullptr,
               const MenuEntry* resourceMenu = nullptr)
        : m_editor(editor), m_prompts(prompts), m_fileMenu(fileMenu), m_resourceMenu(resourceMenu) {}
    QString DialogName() const override { return QStringLiteral("CResDllDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CResLibraryEditor& Editor() { return m_editor; }

    // The commands of the tree's context menu on a resource (id given) or
    // on a type item: which are on, and what they do.
    struct MenuState {
        bool add = false;
        bool edit = false;
        bool remove = false;
    };
    MenuState StateFor(uint32_t type, std::optional<uint16_t> id) const;
    bool Add(uint32_t type);
    bool Edit(uint16_t id);
    bool Delete(uint32_t type, uint16_t id);
    bool NewLibrary() { return m_editor.New(); }
    bool OpenLibrary();

    // Texts of the string table; English without.
    CResLibraryEditor::TextFn text;

private:
    QString Text(uint32_t id, const QString& english) const;

    CResLibraryEditor& m_editor;
    IPrompts& m_prompts;
    const MenuEntry* m_fileMenu;
    const MenuEntry* m_resourceMenu;
};
