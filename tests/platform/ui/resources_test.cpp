// The shipped resources: every language parses, holds only what English
// holds with the same placeholders, and every command of the menus and
// toolbars has a text and, on a toolbar, an icon that draws.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "platform/io/appprofile.h"
#include "platform/ui/icons.h"
#include "platform/ui/resourcefiles.h"
#include "platform/ui/stringtable.h"
#include "platform/ui/uiresources.h"
#include "shell/attributenames.h"
#include "tests/platform/ui/uitest.h"

namespace {

StringFile LanguageStrings(const QString& language) {
    return ParseStringFile(ReadResourceFile(StringFilePath(language)));
}

std::vector<QString> Translations() {
    std::vector<QString> languages;
    for (const QString& l : CStringTable::Languages()) {
        if (l != QLatin1String(CStringTable::kEnglish)) languages.push_back(l);
    }
    return languages;
}

// The printf conversions and tabs of a text, in order ("%%" is no
// placeholder).
QStringList Placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(%%|%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z]|\t)"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QString m = it.next().captured();
        if (m != QLatin1String("%%")) found << m;
    }
    return found;
}

TEST(StringResources, EveryLanguageParsesAndHoldsOnlyEnglishIds) {
    const StringFile english = LanguageStrings(QStringLiteral("en"));
    ASSERT_TRUE(english.errors.empty()) << english.errors[0].line;
    ASSERT_GT(english.texts.size(), 200u);
    for (const QString& language : Translations()) {
        SCOPED_TRACE(language.toStdString());
        const StringFile file = LanguageStrings(language);
        for (const ResourceError& e : file.errors)
            ADD_FAILURE() << "line " << e.line << ": " << e.message.toStdString();
        EXPECT_GT(file.texts.size(), english.texts.size() * 9 / 10);
        for (const auto& [id, text] : file.texts) {
            EXPECT_EQ(english.texts.count(id), 1u) << "string " << id << " is not in English";
            EXPECT_FALSE(text.trimmed().isEmpty()) << "string " << id;
        }
    }
}

TEST(StringResources, TranslationsKeepPlaceholdersTabsAndLineCounts) {
    const StringFile english = LanguageStrings(QStringLiteral("en"));
    for (const QString& language : Translations()) {
        SCOPED_TRACE(language.toStdString());
        for (const auto& [id, text] : LanguageStrings(language).texts) {
            const auto en = english.texts.find(id);
            if (en == english.texts.end()) continue;
            EXPECT_EQ(Placeholders(text), Placeholders(en->second)) << "string " << id;
            // Lists of names (one per line) and "prompt\ntooltip" keep their shape.
            EXPECT_EQ(text.count(u'\n'), en->second.count(u'\n')) << "string " << id;
            EXPECT_EQ(text.endsWith(u'\n'), en->second.endsWith(u'\n')) << "string " << id;
        }
    }
}

TEST(StringResources, PlaceholderScanFindsWhatMatters) {
    EXPECT_EQ(Placeholders(QStringLiteral("Screens loading:  %d %%")), QStringList{"%d"});
    EXPECT_EQ(Placeholders(QStringLiteral("&Undo %s\tCtrl+Z")), (QStringList{"%s", "\t"}));
    EXPECT_EQ(Placeholders(QStringLiteral("%-5.2f and %x, %u")),
              (QStringList{"%-5.2f", "%x", "%u"}));
}

// Ids that code names: constants spelled k...String = N, and calls of
// Text(N) on a string table.
TEST(StringResources, EveryIdTheCodeNamesIsInEnglish) {
    const CStringTable english;
    static const QRegularExpression constant(QStringLiteral(R"(\bk\w*String\w*\s*=\s*(\d+)\b)"));
    static const QRegularExpression call(QStringLiteral(R"(\.Text\(\s*(\d+)\s*\))"));
    int seen = 0;
    for (const char* folder :
         {"app", "blocks", "forms", "items", "platform", "project", "shell", "suite"}) {
        QDirIterator it(QStringLiteral(SKV_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QString source = QString::fromUtf8(file.readAll());
            for (const QRegularExpression* re : {&constant, &call}) {
                for (auto m = re->globalMatch(source); m.hasNext();) {
                    const uint id = m.next().captured(1).toUInt();
                    ++seen;
                    EXPECT_TRUE(english.Contains(id))
                        << "string " << id << " named in " << file.fileName().toStdString();
                }
            }
        }
    }
    EXPECT_GE(seen, 3);  // the attribute name strings at least
}

TEST(StringResources, FilesOfTheResourceFoldersAreCompiledIn) {
    const QDir root(QStringLiteral(SKV_SOURCE_DIR "/resources"));
    for (const char* folder : {"strings", "menus", "ui", "icons", "bitmaps", "cursors"}) {
        for (const QString& name :
             QDir(root.filePath(QLatin1String(folder))).entryList(QDir::Files)) {
            const QString path = QStringLiteral(":/%1/%2").arg(QLatin1String(folder), name);
            EXPECT_FALSE(ReadResourceFile(path).isEmpty()) << path.toStdString();
        }
    }
}

TEST(StringTable, LanguagesFallBackToEnglish) {
    CStringTable strings;
    EXPECT_TRUE(strings.Load(QStringLiteral("RU")));
    EXPECT_EQ(strings.Language(), QStringLiteral("ru"));
    EXPECT_NE(strings.Text(1132), QStringLiteral("Invalid file format !"));
    // The format codes are the same in every language and only English has them.
    const CStringTable english;
    EXPECT_EQ(strings.Text(1044), english.Text(1044));
    EXPECT_FALSE(strings.Load(QStringLiteral("de")));
    EXPECT_EQ(strings.Language(), QStringLiteral("en"));
    EXPECT_EQ(strings.Text(1132), QStringLiteral("Invalid file format !"));
    EXPECT_EQ(strings.Text(158), QStringLiteral("External Text "));
}

TEST(UiLanguage, ProfileChoosesAndUnknownGivesEnglish) {
    const std::pair<const char*, const char*> names[] = {
        {"ru_RU", "ru"}, {"zh_CN", "zh"}, {"it", "it"}, {"EN_us", "en"},
        {"de_DE", "en"}, {"", "en"},      {"C", "en"},  {" ru ", "ru"},
    };
    for (const auto& [name, language] : names)
        EXPECT_EQ(CUiResources::NormalizeLanguage(QString::fromLatin1(name)),
                  QString::fromLatin1(language))
            << name;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppProfile profile = AppProfile::AtPath(dir.filePath(QStringLiteral("skenvar.ini")));
    const QString locale = CUiResources::NormalizeLanguage(QLocale::system().name());
    EXPECT_EQ(CUiResources::ChooseLanguage(&profile), locale);  // nothing set
    EXPECT_EQ(CUiResources::ChooseLanguage(nullptr), locale);
    for (const auto& [set, language] : {std::pair{"it", "it"}, {"zh", "zh"}, {"xx", "en"}}) {
        ASSERT_TRUE(profile.WriteProfileString(
            QStringLiteral("General"), QStringLiteral("Language"), QString::fromLatin1(set)));
        EXPECT_EQ(CUiResources::ChooseLanguage(&profile), QString::fromLatin1(language)) << set;
    }
}

TEST(UiLanguage, AttributeNamesComeFromTheChosenLanguage) {
    const std::pair<const char*, const char*> languages[] = {
        {"ru", "windows-1251"}, {"it", "windows-1252"}, {"zh", "GBK"}};
    for (const auto& [language, codePage] : languages) {
        SCOPED_TRACE(language);
        CStringTable strings;
        ASSERT_TRUE(strings.Load(QString::fromLatin1(language)));
        const CodePage page{QByteArray(codePage)};
        CAttrNames names;
        names.LoadAttrNames(strings, page);
        EXPECT_EQ(names.Table(AttrTable::Common).count, 16u);
        EXPECT_EQ(names.Table(AttrTable::Analog).count, 12u);
        EXPECT_EQ(names.Table(AttrTable::Discrete).count, 19u);
        const QStringList common = strings.Text(kAttrNamesCommonString).split(u'\n');
        EXPECT_EQ(names.GetAttrNameText(0, page), common[0]);
        EXPECT_EQ(names.GetAttrNameText(46, page), common[15]);
        EXPECT_NE(names.GetAttrNameText(26, page), QStringLiteral("HLimit"));
        // Every name fits its 19 bytes in the language's code page.
        for (uint32_t id :
             {kAttrNamesCommonString, kAttrNamesAnalogString, kAttrNamesDiscreteString}) {
            for (const QString& name : strings.Text(id).split(u'\n', Qt::SkipEmptyParts)) {
                EXPECT_LE(page.Encode(name).size(), kAttrNameMaxLength) << name.toStdString();
                EXPECT_EQ(page.Decode(page.Encode(name)), name) << name.toStdString();
            }
        }
    }
}

// The shape of a menu: kinds and ids, depth first, without texts.
void MenuShape(const MenuEntry& menu, QStringList& shape) {
    for (const MenuEntry& e : menu.children) {
        if (e.kind == MenuEntry::Kind::Separator) shape << QStringLiteral("-");
        if (e.kind == MenuEntry::Kind::Command) shape << QString::number(e.id);
        if (e.kind == MenuEntry::Kind::Popup) {
            shape << QStringLiteral("(");
            MenuShape(e, shape);
            shape << QStringLiteral(")");
        }
    }
}

void ExpectTexts(const MenuEntry& menu) {
    for (const MenuEntry& e : menu.children) {
        if (e.kind == MenuEntry::Kind::Separator) continue;
        EXPECT_FALSE(PlainCommandText(e.text).trimmed().isEmpty()) << e.id;
        ExpectTexts(e);
    }
}

TEST(MenuResources, EveryLanguageHasTheEnglishMenusWithTexts) {
    const MenuFile english = ParseMenuFile(ReadResourceFile(MenuFilePath(QStringLiteral("en"))));
    ASSERT_TRUE(english.errors.empty());
    ASSERT_EQ(english.menus.count(QString::fromLatin1(CUiResources::kMainMenu)), 1u);
    // Emulation appends its Commands popup as the seventh.
    EXPECT_EQ(english.menus.at(QString::fromLatin1(CUiResources::kMainMenu)).children.size(), 6u);
    for (const QString& language : CStringTable::Languages()) {
        SCOPED_TRACE(language.toStdString());
        const MenuFile file = ParseMenuFile(ReadResourceFile(MenuFilePath(language)));
        for (const ResourceError& e : file.errors)
            ADD_FAILURE() << "line " << e.line << ": " << e.message.toStdString();
        ASSERT_EQ(file.menus.size(), english.menus.size());
        for (const auto& [name, menu] : english.menus) {
            ASSERT_EQ(file.menus.count(name), 1u) << name.toStdString();
            QStringList want, got;
            MenuShape(menu, want);
            MenuShape(file.menus.at(name), got);
            EXPECT_EQ(got, want);
            ExpectTexts(file.menus.at(name));
        }
    }
}

TEST(MenuResources, MenuAcceleratorTextsKeepTheirKeys) {
    // The key after the tab is the resources' own text and stays as it is in
    // every language.
    const CUiResources english;
    for (const QString& language : Translations()) {
        const CUiResources resources(language);
        for (CommandId id : english.Commands().Ids()) {
            const QString en = english.Commands().Find(id)->text;
            const QString text = resources.Commands().Find(id)->text;
            const qsizetype a = en.indexOf(u'\t'), b = text.indexOf(u'\t');
            EXPECT_EQ(a < 0, b < 0) << id;
            if (a >= 0 && b >= 0) {
                EXPECT_EQ(text.sliced(b), en.sliced(a)) << language.toStdString() << " " << id;
            }
        }
    }
}

TEST(CommandResources, TextsPromptsAndTooltipsComeFromMenusAndStrings) {
    const CUiResources resources;
    struct Case {
        CommandId id;
        const char* text;
        const char* prompt;
        const char* tooltip;
        bool checkable;
    };
    const Case cases[] = {
        // Menu text; the string gives prompt and tooltip.
        {57603, "&Save\tCtrl+S", "Save the changed graphic bases and the project settings", "Save",
         false},
        // In the main menu and a context menu: the main menu's text.
        {32877, "Delete &selected\tCtrl+Del", "Delete the selected forms", "Delete", false},
        // Only in a context menu.
        {32932, "Properties...", "Show the properties of the selected control", "Properties",
         false},
        // A tool: its name is text, prompt and tooltip.
        {130, "Line", "Line", "Line", true},
        {212, "Video", "Play AVI", "Video", true},
        // Named by another string than its id.
        {1043, "Apply", "Apply", "Apply", false},
        {138, "Select Item", "Select, move and resize forms", "Select Item", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CommandDef* def = resources.Commands().Find(c.id);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->text, QString::fromUtf8(c.text));
        EXPECT_EQ(def->prompt, QString::fromUtf8(c.prompt));
        EXPECT_EQ(def->tooltip, QString::fromUtf8(c.tooltip));
        EXPECT_EQ(def->checkable, c.checkable);
    }
    EXPECT_EQ(resources.Commands().Find(1), nullptr);

    const CUiResources russian(QStringLiteral("ru"));
    EXPECT_EQ(russian.Commands().Find(57603)->text, QString::fromUtf8("&Сохранить\tCtrl+S"));
    EXPECT_EQ(russian.Commands().Find(130)->tooltip, QString::fromUtf8("Линия"));
    EXPECT_FALSE(CUiResources().Load(QStringLiteral("fr")));
}

TEST(CommandResources, EveryCommandHasATextPromptAndItsIcon) {
    const CommandFile commands =
        ParseCommandFile(ReadResourceFile(QStringLiteral(":/ui/commands.tsv")));
    ASSERT_TRUE(commands.errors.empty()) << commands.errors[0].line;
    const ToolbarFile toolbars =
        ParseToolbarFile(ReadResourceFile(QStringLiteral(":/ui/toolbars.txt")));
    ASSERT_TRUE(toolbars.errors.empty()) << toolbars.errors[0].line;
    const AcceleratorFile keys =
        ParseAcceleratorFile(ReadResourceFile(QStringLiteral(":/ui/accelerators.tsv")));
    ASSERT_TRUE(keys.errors.empty()) << keys.errors[0].line;
    std::set<QKeySequence> distinct;
    for (const Accelerator& a : keys.accelerators)
        EXPECT_TRUE(distinct.insert(a.key).second) << a.key.toString().toStdString();

    for (const QString& language : CStringTable::Languages()) {
        SCOPED_TRACE(language.toStdString());
        const CUiResources resources(language);
        EXPECT_EQ(resources.Toolbars().size(), 4u);
        for (const ToolbarResource& bar : resources.Toolbars()) {
            EXPECT_FALSE(resources.Strings().Text(bar.captionString).isEmpty())
                << bar.name.toStdString();
            for (CommandId id : bar.buttons) {
                if (id == 0) continue;
                const CommandDef* def = resources.Commands().Find(id);
                ASSERT_NE(def, nullptr) << id;
                EXPECT_FALSE(def->icon.isEmpty()) << "toolbar button " << id << " has no icon";
            }
        }
        for (const Accelerator& a : resources.Accelerators())
            EXPECT_NE(resources.Commands().Find(a.id), nullptr) << a.id;
        for (CommandId id : resources.Commands().Ids()) {
            const CommandDef* def = resources.Commands().Find(id);
            EXPECT_FALSE(PlainCommandText(def->text).isEmpty()) << id;
            EXPECT_FALSE(def->prompt.isEmpty()) << "command " << id << " has no prompt";
            EXPECT_FALSE(def->tooltip.isEmpty()) << id;
        }
    }
}

// Pixels that are not transparent.
int Inked(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 64;
    }
    return inked;
}

TEST(CommandResources, VariantBitmapsOfTheFormToolsDraw) {
    // The pictures of the form tools' variants and of the Emulation button.
    const uint32_t ids[] = {
        132, 154,  3039, 3040, 3041, 523,  524,  525,  526,  527,  528,  529,  530,
        531, 1087, 1088, 1089, 3028, 3029, 3030, 3031, 3032, 3033, 3034, 3035, 200,
        701, 702,  703,  532,  533,  534,  535,  541,  542,  543,  544,  704,  705,
        706, 707,  3009, 3010, 3011, 3012, 3013, 3014, 3015, 3016, 3017, 710,  212,
        210, 3057, 537,  538,  539,  540,  240,  139,  140,  3086, 3087,
    };
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(HasBitmap(id));
        const QImage image = RenderBitmap(id, 24);
        EXPECT_GT(Inked(image), 20);
        EXPECT_LT(Inked(image), 24 * 24);
    }
    EXPECT_FALSE(HasBitmap(1));
    EXPECT_TRUE(RenderBitmap(1, 24).isNull());
}

TEST(CommandResources, IconsAndCursorsDraw) {
    const CUiResources resources;
    std::set<QString> icons;
    for (CommandId id : resources.Commands().Ids()) {
        if (!resources.Commands().Find(id)->icon.isEmpty())
            icons.insert(resources.Commands().Find(id)->icon);
    }
    ASSERT_GE(icons.size(), 50u);
    for (const QString& name : icons) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(HasIcon(name));
        const QImage image = RenderIcon(name, 24);
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(Inked(image), 20);
        EXPECT_LT(Inked(image), 24 * 24);  // a picture, not a filled square
    }
    EXPECT_FALSE(HasIcon(QStringLiteral("no-such-icon")));
    EXPECT_TRUE(RenderIcon(QStringLiteral("no-such-icon"), 24).isNull());
    EnsureApp();
    for (uint32_t id : {kDrawingCursor, kMoveCursor}) {
        const QCursor cursor = LoadResourceCursor(id);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << id;
        EXPECT_FALSE(cursor.pixmap().toImage().isNull()) << id;
    }
    EXPECT_EQ(LoadResourceCursor(1).shape(), Qt::ArrowCursor);
}

TEST(CommandResources, ACommandIconDrawnWhenShownLooksAsOneDrawnAtStart) {
    EnsureApp();
    for (const QString& name : {QStringLiteral("new-screen"), QStringLiteral("group")}) {
        SCOPED_TRACE(name.toStdString());
        // The icon as it was made before: its four sizes drawn at once.
        QIcon drawn;
        for (int size : {16, 24, 32, 48})
            drawn.addPixmap(QPixmap::fromImage(RenderIcon(name, size)));
        const QIcon icon = LoadCommandIcon(name);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), drawn.availableSizes());
        for (const int size : {16, 20, 22, 24, 32, 48, 64})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                SCOPED_TRACE(size * 10 + int(mode));
                EXPECT_EQ(icon.actualSize(QSize(size, size), mode),
                          drawn.actualSize(QSize(size, size), mode));
                EXPECT_EQ(icon.pixmap(size, mode).toImage(), drawn.pixmap(size, mode).toImage());
            }
        // One icon per picture.
        EXPECT_EQ(LoadCommandIcon(name).cacheKey(), icon.cacheKey());
    }
    EXPECT_TRUE(LoadCommandIcon(QStringLiteral("no-such-icon")).isNull());
}

}  // namespace
