#pragma once
// Readers of the resource files compiled in from resources/: string tables,
// menus, toolbars, accelerators and the command table. Each reader keeps
// what it could read and lists the lines it refused, so a broken line costs
// that line only and a test can insist on none.
//
// Texts are escaped as in C: \t, \n and \\ (any other backslash stands for
// itself). Lines starting with '#' and blank lines are skipped.

#include <QByteArray>
#include <QByteArrayView>
#include <QKeySequence>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

using CommandId = uint32_t;

struct ResourceError {
    int line = 0;
    QString message;
};

// The bytes of a compiled-in resource file (":/strings/en.tsv"); empty when
// there is none.
QByteArray ReadResourceFile(const QString& path);
QString StringFilePath(const QString& language);
QString MenuFilePath(const QString& language);

QString UnescapeResourceText(QStringView text);
QString EscapeResourceText(QStringView text);

// "id<TAB>text" per line.
struct StringFile {
    std::map<uint32_t, QString> texts;
    std::vector<ResourceError> errors;
};
StringFile ParseStringFile(QByteArrayView utf8);

// Menus: "menu<TAB>name" ... "end" around "popup<TAB>text" ... "end",
// "item<TAB>id<TAB>text" and "separator".
struct MenuEntry {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    CommandId id = 0;
    QString text;
    std::vector<MenuEntry> children;  // of a popup
};
struct MenuFile {
    std::map<QString, MenuEntry> menus;  // each a popup holding the menu's entries
    std::vector<ResourceError> errors;
};
MenuFile ParseMenuFile(QByteArrayView utf8);
// Every command id of a menu, depth first, in order.
std::vector<CommandId> MenuCommandIds(const MenuEntry& menu);

// Toolbars: "toolbar<TAB>resource name<TAB>caption string id", then one
// command id or "separator" per line, then "end". Resources are named by
// their id ("128") or by their name ("ID_DYNBAR").
struct ToolbarResource {
    QString name;
    uint32_t captionString = 0;
    std::vector<CommandId> buttons;  // 0 is a separator
};
struct ToolbarFile {
    std::vector<ToolbarResource> toolbars;
    std::vector<ResourceError> errors;
};
ToolbarFile ParseToolbarFile(QByteArrayView utf8);

// Accelerators: "key sequence<TAB>command id" (the key sequence in Qt's
// portable text, "Ctrl+Shift+T").
struct Accelerator {
    QKeySequence key;
    CommandId id = 0;
};
struct AcceleratorFile {
    std::vector<Accelerator> accelerators;
    std::vector<ResourceError> errors;
};
AcceleratorFile ParseAcceleratorFile(QByteArrayView utf8);

// The language-neutral part of the command table:
// "id<TAB>icon<TAB>flags<TAB>text string". icon and text string are "-"
// when there is none; flags "check" or "-". The text string names the string
// whose text is the command's name and prompt when it is not the id itself.
struct CommandResource {
    CommandId id = 0;
    QString icon;
    bool checkable = false;
    uint32_t textString = 0;  // 0: the id
};
struct CommandFile {
    std::vector<CommandResource> commands;
    std::vector<ResourceError> errors;
};
CommandFile ParseCommandFile(QByteArrayView utf8);
