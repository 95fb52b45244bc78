// Every text the editor shows comes from its string tables, and every
// control of the style bar lies within the bar. In each shipped language
// the running editor is walked widget by widget: the main window with its
// menus, toolbars and panes, the style bar's blocks for every form tool and
// each of its variants and for one form of each kind of the example
// selected with a click, the pages of every hosted component placed with
// the ActiveX tool, and every dialog, message and popup that the commands
// of the menus and the buttons of the blocks open (they are walked and
// closed as they come, so that a dialog added later is walked too). A text
// with letters that is neither a text of that language's own table (or a
// text made from one) nor data of the example project is reported, with
// where it was seen; so is a control of the style bar whose right edge
// passes the bar's viewport, and a sideways scroll of the bar.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <deque>
#include <map>
#include <set>

#include "blocks/dynblock.h"
#include "blocks/menudlgs.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/buttonctl.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/resourcefiles.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "shell/formtools.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/attributenames.h"
#include "widgettest.h"

namespace {

// A text as the user reads it: no mnemonic marks, no shortcut after a tab,
// no surrounding blanks.
QString Plain(QString text) {
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0) text.truncate(tab);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text.trimmed();
}

bool HasLetters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The texts of one language's own files (not the English under them).
struct LanguageTexts {
    std::set<QString> texts;
    std::vector<QRegularExpression> patterns;  // texts with placeholders

    void Add(const QString& raw) {
        for (const QString& part : raw.split(u'\n')) {
            const QString text = Plain(part);
            if (text.isEmpty()) continue;
            texts.insert(text);
            // A toolbar button shows its command's text without the dots.
            QString bare = text;
            while (bare.endsWith(u'.') || bare.endsWith(QChar(0x2026))) bare.chop(1);
            texts.insert(bare.trimmed());
            // printf and Qt placeholders stand for anything.
            static const QRegularExpression placeholder(
                QStringLiteral("%(\\d|[-+ #0]*\\d*(\\.\\d+)?(l|ll|h)?[dioxXucsfgeE])"));
            if (!placeholder.match(text).hasMatch()) continue;
            QString pattern;
            qsizetype at = 0;
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at));
                pattern += QStringLiteral("(.*)");
                at = m.capturedEnd();
            }
            pattern += QRegularExpression::escape(text.mid(at));
            patterns.emplace_back(QStringLiteral("^") + pattern + QStringLiteral("$"));
        }
    }
    void AddMenu(const MenuEntry& entry) {
        Add(entry.text);
        for (const MenuEntry& child : entry.children) AddMenu(child);
    }
    // filled: whether what a placeholder stands for may be shown there (a
    // name, a number, or a text of the table itself, not English).
    bool Holds(const QString& text, const std::function<bool(const QString&)>& filled) const {
        if (texts.count(text)) return true;
        return std::any_of(patterns.begin(), patterns.end(), [&](const QRegularExpression& p) {
            const QRegularExpressionMatch m = p.match(text);
            if (!m.hasMatch()) return false;
            for (int i = 1; i <= m.lastCapturedIndex(); ++i)
                if (m.captured(i) != text && !filled(m.captured(i))) return false;
            return true;
        });
    }
};

LanguageTexts TextsOf(const QString& language) {
    LanguageTexts out;
    for (const auto& [id, text] : ParseStringFile(ReadResourceFile(StringFilePath(language))).texts)
        out.Add(text);
    for (const auto& [name, menu] : ParseMenuFile(ReadResourceFile(MenuFilePath(language))).menus)
        out.AddMenu(menu);
    return out;
}

class TranslationWalk : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        QFile profile(m_dir.filePath("profile.ini"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write(QByteArray("[General]\r\nLanguage=") + GetParam() + "\r\n");
        profile.close();
        // A clip that cannot be read: the screen of its Video form tells
        // why when it opens.
        QFile clip(m_dir.filePath(QStringLiteral("plant/ini/")) + plantexample::kClipFile);
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly | QIODevice::Truncate));
        clip.write(QByteArray(512, 'x'));
        clip.close();
        m_texts = TextsOf(QString::fromLatin1(GetParam()));
        SvAppOptions options;
        options.showSplash = false;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        options.attachStyleBar = [this](CSvFrame& f, IPrompts& p, const CStringTable& s) {
            m_bar = AttachStyleBar(f, p, s);
        };
        // Dialogs and messages as the user meets them: on screen, walked
        // and closed by the timer below as soon as they are up.
        m_app = std::make_unique<CSvApp>(options);
        m_closer.setInterval(10);
        QObject::connect(&m_closer, &QTimer::timeout, [this] { CloseWhatIsUp(); });
        m_closer.start();
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        CollectData();
        OpenFirstScreen();
        Frame().show();
        Frame().activateWindow();
        (void)QTest::qWaitForWindowActive(&Frame());
    }
    void TearDown() override {
        m_closer.stop();
        if (m_app && m_app->State().emulation)
            if (QAction* a = Frame().Actions()->Find(CSvFrame::kCmdEmulation)) a->trigger();
        m_app.reset();
    }

    CSvFrame& Frame() { return *m_app->Frame(); }

    void OpenFirstScreen() {
        CPrjView& tree = *Frame().ProjectView();
        tree.SelectNode(m_node);
        if (!m_node->IsLoaded()) m_app->Router().Dispatch(CPrjView::kCmdLoad);
        if (m_node->Groups().empty() || m_node->Groups()[0].screens.empty()) return;
        CScreen* screen = m_node->Groups()[0].screens[0].get();
        tree.SelectScreen(screen);
        if (!Frame().ActiveView() || Frame().ActiveView()->Screen() != screen)
            Frame().OpenSelectedScreen();
    }

    // What the example project holds and the system offers, which widgets
    // show as they are: names, texts of forms, file names, font families.
    void CollectData() {
        const auto add = [this](const QString& s) {
            if (!s.trimmed().isEmpty()) m_data.insert(Plain(s));
        };
        for (const QString& family : QFontDatabase::families()) add(family);
        // Paper sizes as Qt names them (in its own catalog's language).
        for (int id = 0; id <= QPageSize::LastPageSize; ++id)
            add(QPageSize::name(QPageSize::PageSizeId(id)));
        add(DrawAttributes::kDefaultFace);
        add(QStringLiteral("Velmora"));            // the product's name
        add(QStringLiteral("skenvar"));            // the program's, which captions messages
        add(QCoreApplication::applicationName());  // the test's, in its place
        // The names of the keys, as the keys show them.
        for (const CMenuItemDlg::KeyLine& key : CMenuItemDlg::KeyLines()) add(key.name);
        for (const char* modifier : {"Ctrl", "Shift", "Alt"}) add(QString::fromLatin1(modifier));
        // The channel attributes as the server names them.
        for (int code = 0; code < 256; ++code) add(ChannelAttributeName(code));
        for (const QString& folder : {QStringLiteral("plant"), QStringLiteral("plant/ini")})
            for (const QString& file : QDir(m_dir.filePath(folder)).entryList(QDir::Files))
                add(file), add(QFileInfo(file).completeBaseName());
        // The lines of the example's text file, which a form shows.
        QFile notes(m_dir.filePath("plant/") + plantexample::kNotesFile);
        if (notes.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(notes.readAll()).split(u'\n')) add(line);
        add(plantexample::kProjectFile);
        add(QFileInfo(plantexample::kProjectFile).completeBaseName());
        add(QStringLiteral("Plant"));
        QFile chb(m_dir.filePath("plant/plant.chb"));
        if (chb.open(QIODevice::ReadOnly)) {
            static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
            for (auto it = quoted.globalMatch(QString::fromUtf8(chb.readAll())); it.hasNext();)
                add(it.next().captured(1));
        }
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries()) {
            CNode& node = *e.node;
            add(node.Name());
            // The Windows CE conversion's file, which its message names.
            add(QFileInfo(QString(node.GraphicBaseFile()).replace(u'\\', u'/')).completeBaseName() +
                QStringLiteral(".dbgce"));
            if (!node.IsLoaded()) {
                Frame().ProjectView()->SelectNode(&node);
                m_app->Router().Dispatch(CPrjView::kCmdLoad);
            }
            for (const CScreenGroup& g : node.Groups()) add(g.name);
            for (CScreen* s : node.AllScreens()) {
                add(s->Name());
                AddForms(s->Root(), add);
            }
        }
    }
    template <typename Add>
    void AddForms(CObjectCtl& root, const Add& add) {
        add(root.PatternName());
        add(root.Caption());
        for (const auto* list : {&root.StaticChildren(), &root.DynamicChildren()})
            for (const auto& form : *list) {
                add(form->Name());
                if (auto* text = dynamic_cast<CText*>(form.get()))
                    for (const QString& line : text->Text().split(QRegularExpression("[\r\n]+")))
                        add(line);
                if (auto* win = dynamic_cast<CWinCtl*>(form.get()); win && win->WindowText())
                    add(*win->WindowText());
                if (auto* object = dynamic_cast<CObjectCtl*>(form.get())) AddForms(*object, add);
            }
    }

    // ----- the walk -----

    // Data shown as it is: one character (a key, a message class), a font
    // and its size, a screen resolution, a class id, the window's title
    // with the project's path.
    bool IsData(const QString& text) const {
        if (text.size() == 1 || m_data.count(text)) return true;
        static const QRegularExpression shapes(
            QStringLiteral("^(\\d+\\s*x\\s*\\d+|\\{[0-9A-Fa-f-]{36}\\}|F\\d+)$"));
        if (shapes.match(text).hasMatch()) return true;
        // A name with a number or a size after it (a file and its picture's).
        const qsizetype space = text.lastIndexOf(u' ');
        static const QRegularExpression numberOrSize(QStringLiteral("^\\d+(x\\d+)?$"));
        if (space > 0 && m_data.count(text.left(space)) &&
            numberOrSize.match(text.mid(space + 1)).hasMatch())
            return true;
        // A list of names ("boiler.dbgce, tanks.dbgce").
        if (text.contains(QStringLiteral(", "))) {
            const QStringList names = text.split(QStringLiteral(", "));
            return std::all_of(names.begin(), names.end(),
                               [&](const QString& name) { return m_data.count(name) > 0; });
        }
        return false;
    }
    // A text of the language's tables, data, or a text of the tables made
    // with data or other texts of the tables.
    bool Shows(const QString& text, int depth = 0) const {
        if (!HasLetters(text) || IsData(text)) return true;
        // A path of the project's folder is data; the words around it are not.
        if (text.contains(m_dir.path())) {
            const QString path =
                QRegularExpression::escape(m_dir.path()) + QStringLiteral("[^\\s\"«»“”)]*");
            QString rest = text;
            rest.replace(QRegularExpression(QStringLiteral(" ?\\(") + path + QStringLiteral("\\)")),
                         QString());
            rest.replace(QRegularExpression(path), QStringLiteral("0"));
            return Shows(rest, depth);
        }
        // A window's title: its parts, one after the other.
        if (text.contains(QStringLiteral(" - ")) || text.startsWith(QStringLiteral("- "))) {
            const QStringList parts = text.split(QStringLiteral("- "));
            return std::all_of(parts.begin(), parts.end(), [&](const QString& part) {
                return Shows(part.trimmed(), depth + 1);
            });
        }
        if (depth > 3) return false;
        const auto filled = [&](const QString& part) { return Shows(part.trimmed(), depth + 1); };
        if (m_texts.Holds(text, filled)) return true;
        // A label and what it names ("Library: pumps"), or a name and what
        // is said of it ("Tanks: flow.avi: ...").
        if (const qsizetype colon = text.indexOf(QStringLiteral(": ")); colon > 0)
            return (m_texts.Holds(text.left(colon + 1), filled) || IsData(text.left(colon))) &&
                   filled(text.mid(colon + 2));
        return false;
    }
    void Check(const QString& raw, const QString& where) {
        const QString text = Plain(raw);
        if (text.isEmpty() || !HasLetters(text)) return;
        if (!Shows(text)) m_missing[text].insert(where);
    }
    // Qt's own dialogs speak through Qt's catalog of the language (checked
    // apart); the window menu of a framed screen is Qt's too.
    static bool IsQtsOwn(const QWidget* w) {
        for (const QWidget* p = w; p; p = p->parentWidget()) {
            const QString name = QString::fromLatin1(p->metaObject()->className());
            if (name == QLatin1String("QFileDialog") || name == QLatin1String("QPrintDialog") ||
                name == QLatin1String("QPrintPreviewDialog") ||
                name == QLatin1String("QFontDialog") || name == QLatin1String("QColorDialog") ||
                name == QLatin1String("QPageSetupDialog"))
                return true;
            if (qobject_cast<const QMenu*>(w) && name == QLatin1String("QMdiSubWindow"))
                return true;
        }
        return false;
    }
    static bool IsPropertyGrid(const QWidget* w) {
        return QString::fromLatin1(w->metaObject()->className()) == QLatin1String("CPropertyGrid");
    }
    void CheckActions(const QList<QAction*>& actions, const QString& where) {
        for (QAction* a : actions) {
            if (a->isSeparator()) continue;
            Check(a->text(), where + QStringLiteral(" / action"));
            // Qt makes a tooltip of the text without its dots.
            QString shown = Plain(a->text());
            while (shown.endsWith(u'.')) shown.chop(1);
            if (!a->toolTip().isEmpty() && a->toolTip() != Plain(a->text()) &&
                a->toolTip() != shown)
                Check(a->toolTip(), where + QStringLiteral(" / tooltip"));
            if (QMenu* sub = a->menu())
                CheckActions(sub->actions(), where + " / " + Plain(a->text()));
        }
    }
    void CheckModel(QAbstractItemModel* model, const QString& where) {
        if (!model) return;
        for (int c = 0; c < model->columnCount(); ++c)
            Check(model->headerData(c, Qt::Horizontal).toString(),
                  where + QStringLiteral(" / header"));
    }
    // Every text of a widget and of the widgets inside it.
    void Walk(QWidget* top, const QString& where) {
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            if (IsQtsOwn(w)) continue;
            const QString name = where + " / " + QString::fromLatin1(w->metaObject()->className()) +
                                 (w->objectName().isEmpty() ? QString() : "#" + w->objectName());
            if (w->isWindow()) Check(w->windowTitle(), name + QStringLiteral(" title"));
            CheckFits(w, where);
            if (!w->toolTip().isEmpty()) Check(w->toolTip(), name + QStringLiteral(" tooltip"));
            if (auto* label = qobject_cast<QLabel*>(w)) {
                QString text = label->text();
                if (Qt::mightBeRichText(text)) {
                    QTextDocument doc;
                    doc.setHtml(text);
                    text = doc.toPlainText();
                }
                for (const QString& line : text.split(u'\n')) Check(line, name);
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                Check(button->text(), name);
            } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
                Check(box->title(), name);
            } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < tabs->count(); ++i) Check(tabs->tabText(i), name);
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                for (int i = 0; i < combo->count(); ++i) Check(combo->itemText(i), name);
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                Check(edit->placeholderText(), name);
            } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
                CheckActions(bar->actions(), name);
            } else if (auto* menu = qobject_cast<QMenu*>(w)) {
                CheckActions(menu->actions(), name);
            } else if (auto* toolbar = qobject_cast<QToolBar*>(w)) {
                Check(toolbar->windowTitle(), name);
                CheckActions(toolbar->actions(), name);
            } else if (auto* dock = qobject_cast<QDockWidget*>(w)) {
                Check(dock->windowTitle(), name);
            } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
                CheckModel(view->model(), name);
                // The top items of a tree name kinds of things (resource
                // types, groups), or data.
                if (auto* tree = qobject_cast<QTreeWidget*>(w); tree && !IsPropertyGrid(w))
                    for (int i = 0; i < tree->topLevelItemCount(); ++i)
                        Check(tree->topLevelItem(i)->text(0), name + QStringLiteral(" / item"));
                // The property grid's captions, at every level: the names of
                // the properties, a hosted component's among them.
                if (auto* grid = qobject_cast<QTreeWidget*>(w); grid && IsPropertyGrid(w))
                    for (QTreeWidgetItemIterator it(grid); *it; ++it)
                        Check((*it)->text(0), name + QStringLiteral(" / property"));
            }
        }
    }
    // A text cut by its widget or its parent, or running into its neighbour:
    // labels, check and radio boxes, buttons and group titles shown.
    static int TextRoom(const QWidget* w, const QString& text) {
        const QFontMetrics fm = w->fontMetrics();
        int need = 0;
        for (const QString& line : Plain(text).split(u'\n'))
            need = std::max(need, fm.horizontalAdvance(line));
        return need;
    }
    void CheckFits(QWidget* w, const QString& where) {
        if (!w->isVisible() || w->isWindow()) return;
        const QString name = where + " / " + QString::fromLatin1(w->metaObject()->className()) +
                             (w->objectName().isEmpty() ? QString() : "#" + w->objectName());
        QString text;
        bool cut = false;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || Qt::mightBeRichText(label->text()) ||
                !label->pixmap().isNull())
                return;
            text = label->text();
            cut = TextRoom(w, text) > label->contentsRect().width();
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            text = static_cast<QAbstractButton*>(w)->text();
            cut = !text.isEmpty() && w->sizeHint().width() > w->width();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            if (text.isEmpty()) return;
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            cut = TextRoom(w, text) + icon > w->width() - 4;
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            text = box->title();
            cut = TextRoom(w, text) + 8 > w->width();
        } else {
            return;
        }
        if (text.isEmpty()) return;
        if (cut) m_cut[Plain(text)].insert(name);
        // Inside its parent, and clear of the texts beside it.
        QWidget* parent = w->parentWidget();
        if (!parent || qobject_cast<QAbstractScrollArea*>(parent)) return;
        if (!parent->rect().contains(w->geometry()) && parent->isVisible())
            m_cut[Plain(text)].insert(name + QStringLiteral(" (past its parent's edge)"));
        for (QObject* o : parent->children()) {
            auto* other = qobject_cast<QWidget*>(o);
            if (!other || other == w || !other->isVisible() || other->isWindow()) continue;
            if (!qobject_cast<QLabel*>(other) && !qobject_cast<QAbstractButton*>(other)) continue;
            if (other->geometry().intersects(w->geometry()))
                m_cut[Plain(text)].insert(name + QStringLiteral(" (over ") +
                                          QString::fromLatin1(other->metaObject()->className()) +
                                          QStringLiteral(")"));
        }
    }
    // What a dialog offers further, tried once for each kind of dialog before
    // it closes: the entries of its menu bar, the context menu of each top
    // item of its trees (each entry in turn), and its push buttons outside
    // the row of OK and Cancel. Every step runs from the event loop, so that
    // what it opens is walked and closed by the timer in turn.
    using Step = std::function<void()>;
    std::deque<Step> StepsOf(QWidget* modal) {
        std::deque<Step> steps;
        for (QMenuBar* bar : modal->findChildren<QMenuBar*>())
            for (QAction* top : bar->actions())
                if (QMenu* menu = top->menu())
                    for (QAction* a : menu->actions())
                        if (!a->isSeparator() && !a->menu())
                            steps.push_back([a = QPointer<QAction>(a)] {
                                if (a && a->isEnabled()) a->trigger();
                            });
        for (QTreeWidget* tree : modal->findChildren<QTreeWidget*>()) {
            if (tree->contextMenuPolicy() != Qt::CustomContextMenu) continue;
            // The tree may be filled anew by an earlier step: its items are
            // taken when the step runs.
            for (int item = 0; item < 4; ++item)
                for (int entry = 0; entry < 4; ++entry)
                    steps.push_back([this, tree = QPointer<QTreeWidget>(tree), item, entry] {
                        if (!tree || item >= tree->topLevelItemCount()) return;
                        const QRect r = tree->visualItemRect(tree->topLevelItem(item));
                        m_menuEntry = entry;
                        emit tree->customContextMenuRequested(r.center());
                        m_menuEntry = -1;
                    });
        }
        // Each page of its tabs, clicked.
        for (QTabBar* tabs : modal->findChildren<QTabBar*>())
            for (int i = 0; i < tabs->count(); ++i)
                steps.push_back([tabs = QPointer<QTabBar>(tabs), i] {
                    if (tabs && tabs->isVisible() && i < tabs->count())
                        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                });
        std::deque<Step> buttons;
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (qobject_cast<QDialogButtonBox*>(button->parentWidget())) continue;
            buttons.push_back([button = QPointer<QPushButton>(button)] {
                if (button && button->isVisible() && button->isEnabled()) button->click();
            });
        }
        steps.insert(steps.end(), buttons.begin(), buttons.end());
        // Where asked: each choice of its radio buttons, and the push
        // buttons again with it (a choice may turn a button on).
        if (m_tryChoices)
            for (QRadioButton* radio : modal->findChildren<QRadioButton*>()) {
                steps.push_back([radio = QPointer<QRadioButton>(radio)] {
                    if (radio && radio->isVisible() && radio->isEnabled() && !radio->isChecked())
                        QTest::mouseClick(radio, Qt::LeftButton, {},
                                          QPoint(6, radio->height() / 2));
                });
                steps.insert(steps.end(), buttons.begin(), buttons.end());
            }
        return steps;
    }
    // A dialog by its name, else its class; a plain dialog by its title too.
    static QString DialogName(const QWidget* dialog) {
        if (!dialog->objectName().isEmpty()) return dialog->objectName();
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        return name == QLatin1String("QDialog") ? name + u' ' + dialog->windowTitle() : name;
    }
    // A dialog, message or popup that is up: walked, then closed.
    void CloseWhatIsUp() {
        if (m_closing) return;
        m_closing = true;
        Step then;
        if (QWidget* popup = QApplication::activePopupWidget()) {
            Walk(popup, m_context + QStringLiteral(" / popup"));
            auto* menu = qobject_cast<QMenu*>(popup);
            // The entries, those of its submenus among them, in order.
            std::vector<std::pair<QAction*, QMenu*>> entries;
            const std::function<void(QMenu*)> collect = [&](QMenu* m) {
                for (QAction* a : m->actions())
                    if (a->menu())
                        collect(a->menu());
                    else if (!a->isSeparator())
                        entries.emplace_back(a, m);
            };
            if (menu) collect(menu);
            m_menuCommands.clear();
            for (const auto& [a, m] : entries) m_menuCommands.push_back(CCommandActions::IdOf(a));
            QAction* chosen = nullptr;
            QMenu* owner = nullptr;
            for (size_t at = 0; at < entries.size(); ++at)
                if ((m_menuEntry >= 0 && int(at) == m_menuEntry) ||
                    (m_menuCommand && CCommandActions::IdOf(entries[at].first) == m_menuCommand))
                    std::tie(chosen, owner) = entries[at];
            if (m_menuEntry >= 0 || m_menuCommand) m_menuFound = chosen != nullptr;
            m_menuEntry = -1;
            m_menuCommand = 0;
            if (chosen && chosen->isEnabled())
                then = [menu = QPointer<QMenu>(menu), owner = QPointer<QMenu>(owner),
                        chosen = QPointer<QAction>(chosen)] {
                    if (!menu || !chosen) return;
                    if (owner == menu) {
                        // Return on the entry, as the user chooses it.
                        menu->setActiveAction(chosen);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                    chosen->trigger();
                    menu->close();
                };
            else
                popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget();
                   modal && m_component >= 0 &&
                   modal->objectName() == QLatin1String("CInsertActiveXDlg")) {
            // The ActiveX tool's chooser: the component asked for, chosen.
            Walk(modal, m_context + QStringLiteral(" / CInsertActiveXDlg"));
            auto* list = modal->findChild<QListWidget*>(QStringLiteral("2218"));
            m_components = list ? list->count() : 0;
            if (list && m_component < list->count()) {
                list->setCurrentRow(m_component);
                then = [modal = QPointer<QWidget>(modal)] {
                    if (auto* dialog = qobject_cast<QDialog*>(modal.data())) dialog->accept();
                };
            } else {
                static_cast<QDialog*>(modal)->reject();
            }
            m_component = -1;
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            const QString name = DialogName(modal);
            // A dialog gone leaves its address to the next one.
            if (auto gone = m_steps.find(modal); gone != m_steps.end() && !gone->second.alive) {
                m_steps.erase(gone);
                m_busy.erase(modal);
            }
            // Walked on each visit: a step may have shown more of it.
            if (!m_busy.count(modal))
                Walk(modal,
                     m_context + " / " + QString::fromLatin1(modal->metaObject()->className()));
            if (!m_steps.count(modal)) {
                if (qobject_cast<QDialog*>(modal) && !IsQtsOwn(modal) &&
                    m_dialogs.insert(name).second)
                    m_steps[modal] = {modal, StepsOf(modal)};
                else
                    m_steps[modal] = {modal, {}};
            }
            auto it = m_steps.find(modal);
            if (m_busy.count(modal)) {
                // A step of this dialog is still running.
            } else if (!it->second.steps.empty()) {
                Step step = std::move(it->second.steps.front());
                it->second.steps.pop_front();
                m_busy.insert(modal);
                then = [this, modal, step] {
                    step();
                    m_busy.erase(modal);
                };
            } else {
                m_steps.erase(it);
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        } else {
            // A window that leaves the editor usable while it is up (the
            // transform dialogs, "Select Controlled Items"): walked, then
            // closed with its close box, which cancels it.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                if (!dialog || !dialog->isVisible() || IsQtsOwn(dialog)) continue;
                m_dialogs.insert(DialogName(dialog));
                Walk(dialog,
                     m_context + " / " + QString::fromLatin1(dialog->metaObject()->className()));
                then = [dialog = QPointer<QDialog>(dialog)] {
                    if (dialog) dialog->close();
                };
                break;
            }
        }
        m_closing = false;
        // From the event loop, not from inside the timer, which does not
        // fire again until its handler has returned.
        if (then) QTimer::singleShot(0, &m_closer, then);
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) QTest::qWait(15);
        CloseWhatIsUp();
    }
    // Every enabled command of the menus, from each state the editor can be
    // in for them: the node selected, a screen open.
    void TriggerCommands() {
        for (const CommandId id : AllCommands()) {
            OpenFirstScreen();
            CCommandActions& actions = *Frame().Actions();
            QAction* action = actions.Action(id);
            actions.Update(id);
            if (!action->isEnabled()) continue;
            m_context = QStringLiteral("command %1 (%2)").arg(id).arg(Plain(action->text()));
            action->trigger();
            Settle();
            Walk(&Frame(), m_context + QStringLiteral(" / main window"));
            if (m_app->State().emulation) {
                action = actions.Action(CSvFrame::kCmdEmulation);
                actions.Update(CSvFrame::kCmdEmulation);
                action->trigger();
                Settle();
            }
        }
    }
    // Controls of the style bar past its edge, and a sideways scroll.
    void CheckInsideBar(const QString& where) {
        for (const QString& control : StyleBarControlsPastEdge(*m_bar))
            m_wide[control.section(QStringLiteral(": right edge"), 0, 0)].insert(
                where + QStringLiteral(": right edge") +
                control.section(QStringLiteral(": right edge"), 1));
        // Nothing to scroll to sideways, and nothing scrolled away.
        if (m_bar->horizontalScrollBar()->value() != 0)
            m_wide[QStringLiteral("(scrolled sideways)")].insert(where);
    }
    // The blocks the bar shows: walked, kept inside the bar, and each
    // block's buttons clicked the first time it is shown with its template;
    // a row of its lists clicked too.
    void WalkBar(const QString& context) {
        m_context = context;
        Walk(m_bar, m_context + QStringLiteral(" / style bar"));
        CheckInsideBar(m_context);
        std::vector<QPointer<CStyleBlock>> blocks;
        for (CStyleBlock* block : m_bar->PlacedBlocks())
            if (m_blocksTried.insert({block->objectName(), block->TemplateId()}).second)
                blocks.emplace_back(block);
        for (const QPointer<CStyleBlock>& block : blocks) {
            if (!block || !block->isVisible()) continue;
            for (QAbstractItemView* list : block->findChildren<QAbstractItemView*>()) {
                if (!list->isVisible() || !list->model() || list->model()->rowCount() == 0)
                    continue;
                const QRect row = list->visualRect(list->model()->index(0, 0));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
                Settle();
                if (!m_bar || !block) return;
                CheckInsideBar(m_context + QStringLiteral(", a row of ") + block->objectName() +
                               QStringLiteral(" clicked"));
            }
            if (!block) continue;
            const QString name = block->objectName();
            std::vector<QPointer<QAbstractButton>> buttons;
            for (QAbstractButton* button : block->findChildren<QAbstractButton*>())
                buttons.emplace_back(button);
            for (const QPointer<QAbstractButton>& button : buttons) {
                if (!button || !button->isVisible() || !button->isEnabled()) continue;
                if (button->isCheckable()) continue;
                m_context = context + QStringLiteral(", button ") + Plain(button->text());
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
                Settle();
                if (!m_bar) return;
                if (m_bar->isVisible())
                    CheckInsideBar(m_context + QStringLiteral(" (") + name + QStringLiteral(")"));
            }
        }
    }
    // The tool chosen on the first screen, as its menu entry chooses it.
    bool ChooseTool(CommandId tool) {
        OpenFirstScreen();
        CCommandActions& actions = *Frame().Actions();
        QAction* action = actions.Action(tool);
        actions.Update(tool);
        if (!action->isEnabled()) return false;
        action->trigger();
        Settle();
        return m_bar != nullptr;
    }
    // The blocks of every form tool and of each of its variants, and what
    // each of their buttons opens.
    void WalkBlocks() {
        std::vector<CommandId> tools(StaticToolIds().begin(), StaticToolIds().end());
        for (CommandId id = 0; id < 65535; ++id)
            if (IsDynamicTool(id)) tools.push_back(id);
        for (const CommandId tool : tools) {
            if (!ChooseTool(tool)) continue;
            const QString name = Plain(Frame().Actions()->Action(tool)->text());
            WalkBar(QStringLiteral("tool %1 (%2)").arg(tool).arg(name));
            const std::vector<uint16_t> variants = PickerVariants(tool, false);
            for (const uint16_t variant : variants) {
                if (!ChooseTool(tool)) break;
                // The picker is a popup, which the walk would close.
                m_closer.stop();
                const bool chosen = ChooseToolVariant(Frame(), tool, variant);
                m_closer.start();
                EXPECT_TRUE(chosen) << "tool " << tool << ", variant " << variant;
                Settle();
                if (!m_bar) break;
                WalkBar(
                    QStringLiteral("tool %1 (%2), variant %3").arg(tool).arg(name).arg(variant));
            }
            if (!variants.empty() && ChooseTool(tool)) {
                m_closer.stop();
                ChooseToolVariant(Frame(), tool, FirstVariant(tool));
                m_closer.start();
            }
        }
    }

    // The blocks of every kind of form of the example, each form selected
    // with a click in its screen (the Apply button under the blocks).
    void WalkForms() {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries()) {
            CNode* node = e.node.get();
            for (CScreen* screen : node->AllScreens()) {
                const QString where =
                    QStringLiteral("screen %1 of %2").arg(screen->Name(), node->Name());
                m_context = where;
                ChooseTool(kToolSelectItem);
                Frame().ProjectView()->SelectNode(node);
                Frame().ProjectView()->SelectScreen(screen);
                CSvView* view = Frame().OpenSelectedScreen();
                Settle();
                if (!view || !m_bar) continue;
                std::vector<CSkvItem*> forms;
                for (const auto* list :
                     {&screen->Root().StaticChildren(), &screen->Root().DynamicChildren()})
                    for (const auto& form : *list) forms.push_back(form.get());
                for (CSkvItem* form : forms) {
                    // One form of each kind and of each variant of its
                    // blocks; every hosted control, whose pages are its own.
                    const BlockFormFacts f = FormFactsOf(*form);
                    const bool hosted = f.activeX || form->GetKind() == 240;
                    const auto key = std::make_tuple(
                        form->GetKind(), f.fillStyleByte, f.alarmKind, f.graphicAlarmFlags,
                        f.objectType, f.objectArguments > 0, f.hasMedia, f.textButton, f.trendKind,
                        hosted ? quintptr(form) : quintptr(0));
                    if (!m_formsTried.insert(key).second) continue;
                    if (!SelectByClick(*view, *form)) continue;
                    Settle();
                    // A hosted control shows its own pages.
                    if (hosted) {
                        m_context = where + QStringLiteral(", properties of a hosted control");
                        CCommandActions& actions = *Frame().Actions();
                        actions.Update(CSvView::kCmdProperties);
                        QAction* properties = actions.Action(CSvView::kCmdProperties);
                        EXPECT_TRUE(properties->isEnabled()) << qPrintable(m_context);
                        properties->trigger();
                        Settle();
                        continue;
                    }
                    if (!m_bar || !m_bar->isVisible() || m_bar->PlacedBlocks().empty()) continue;
                    QString name;
                    form->GetName(name);
                    WalkBar(QStringLiteral("%1, form \"%2\" of kind %3")
                                .arg(where, name)
                                .arg(form->GetKind()));
                    if (QPointer<CSvView>(view).isNull()) break;
                }
                // Every form of the screen selected with Ctrl+A: the grid of
                // what they share, its values among them.
                if (QPointer<CSvView>(view).isNull() || forms.size() < 2) continue;
                Frame().activateWindow();
                (void)QTest::qWaitForWindowActive(&Frame());
                view->setFocus();
                QTest::keyClick(view->viewport(), Qt::Key_A, Qt::ControlModifier);
                Settle();
                EXPECT_EQ(view->Selection().Count(), int(forms.size())) << qPrintable(where);
                if (m_bar && m_bar->isVisible() && !m_bar->PlacedBlocks().empty())
                    WalkBar(where + QStringLiteral(", every form selected"));
                // Two forms of a kind, the second added with Shift: the grid
                // of what forms of that kind share (their pen and fill
                // styles among them).
                std::map<int, std::vector<CSkvItem*>> byKind;
                for (CSkvItem* form : forms) byKind[form->GetKind()].push_back(form);
                for (const auto& [kind, alike] : byKind) {
                    if (alike.size() < 2 || !m_kindPairsTried.insert(kind).second) continue;
                    if (!SelectByClick(*view, *alike[0]) || !SelectByClick(*view, *alike[1], true))
                        continue;
                    Settle();
                    if (m_bar && m_bar->isVisible() && !m_bar->PlacedBlocks().empty())
                        WalkBar(where +
                                QStringLiteral(", two forms of kind %1 selected").arg(kind));
                    if (QPointer<CSvView>(view).isNull()) break;
                }
            }
        }
    }
    // Every component the ActiveX tool offers, placed on the first screen
    // as the user places one: chosen, then drawn with the mouse. Its pages
    // come up as it is placed.
    void WalkComponents() {
        for (int component = 0; component < std::max(1, m_components); ++component) {
            OpenFirstScreen();
            CSvView* view = Frame().ActiveView();
            if (!view) return;
            m_context = QStringLiteral("component %1 placed").arg(component);
            m_component = component;
            ChooseTool(kToolActiveX);
            m_component = -1;
            if (Frame().CurrentTool() != int(kToolActiveX)) continue;
            const auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
                QMouseEvent e(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                              Qt::LeftButton, held, {});
                QApplication::sendEvent(view->viewport(), &e);
            };
            const QPoint from(40, 40 + 30 * component), to(340, 200 + 30 * component);
            send(QEvent::MouseButtonPress, from, Qt::LeftButton);
            send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
            send(QEvent::MouseMove, to, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::NoButton);
            Settle();
        }
    }
    // A click on the form where no other form is above it; false when the
    // click selected another form or nothing.
    // With add, the form is added to the selection with Shift, as the user
    // adds one.
    bool SelectByClick(CSvView& view, CSkvItem& form, bool add = false) {
        const CRect r = form.ItemRect().Normalized();
        const ScreenMapping map = view.Mapping();
        const QPoint points[] = {{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                 {r.left + 2, r.top - 2},
                                 {r.right - 2, r.bottom + 2},
                                 {r.left + 2, r.bottom + 2},
                                 {r.right - 2, r.top - 2}};
        for (const QPoint& p : points) {
            const QPoint at(p.x() - map.scrollX, map.screenHeight - p.y() - map.scrollY);
            if (add) {
                QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
                if (view.Selection().Items().size() > 1 && view.Selection().Contains(&form))
                    return true;
                continue;
            }
            view.ClearSelection(false);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
            if (view.Selection().Items().size() == 1 && view.Selection().Contains(&form))
                return true;
        }
        if (!add) view.ClearSelection(false);
        return false;
    }

    // ----- what the menus of the blocks and of the trees open -----

    // Each entry in turn of the menu that each push button of the bar's
    // blocks opens (a button that opens no menu is clicked once).
    void WalkBlockMenus(const QString& context) {
        std::vector<QPointer<QAbstractButton>> buttons;
        for (CStyleBlock* block : m_bar->PlacedBlocks())
            for (QAbstractButton* button : block->findChildren<QAbstractButton*>())
                if (qobject_cast<QPushButton*>(button) && !button->isCheckable())
                    buttons.emplace_back(button);
        for (const QPointer<QAbstractButton>& button : buttons)
            for (int entry = 0;; ++entry) {
                if (!m_bar || !button || !button->isVisible() || !button->isEnabled()) break;
                m_context = QStringLiteral("%1, button %2, entry %3")
                                .arg(context, Plain(button->text()))
                                .arg(entry);
                m_menuFound = false;
                m_menuEntry = entry;
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
                Settle();
                Settle();
                m_menuEntry = -1;
                if (!m_menuFound) break;
            }
    }
    // The dynamics of a rectangle of the first screen selected with a
    // click: each transform dialog opened with a double click on its entry.
    void WalkTransformDialogs() {
        ChooseTool(kToolSelectItem);
        OpenFirstScreen();
        CSvView* view = Frame().ActiveView();
        ASSERT_NE(view, nullptr);
        CSkvItem* rectangle = nullptr;
        for (const auto& form : view->Screen()->Root().StaticChildren())
            if (!rectangle && form->GetKind() == kKindRectangle && SelectByClick(*view, *form))
                rectangle = form.get();
        ASSERT_NE(rectangle, nullptr) << "no rectangle to select on the first screen";
        Settle();
        auto* list = m_bar->DynBlock().findChild<QListWidget*>(QStringLiteral("2227"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        for (int row = 0; row < 3; ++row) {
            m_context =
                QStringLiteral("the dynamics of a rectangle, entry ") + list->item(row)->text();
            const QPoint at = list->visualItemRect(list->item(row)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            EXPECT_NE(m_bar->DynBlock().Dialog(), nullptr) << qPrintable(m_context);
            Settle();
            Settle();
            EXPECT_EQ(m_bar->DynBlock().Dialog(), nullptr) << qPrintable(m_context);
        }
    }
    // The context menu of each kind of item of both trees (node, group,
    // screen; library, object, block), each of its entries chosen in turn.
    // The trees are built anew by many commands: the item is looked for
    // again before each entry.
    void WalkTreeMenus() {
        CPrjView& tree = *Frame().ProjectView();
        struct Kind {
            int tab;
            int depth;
            int objectKind;  // of a library's item; -1 any
        };
        const Kind kinds[] = {{0, 0, -1},
                              {0, 1, -1},
                              {0, 2, -1},
                              {1, 0, -1},
                              {1, 1, CObjectCtl::kObject},
                              {1, 1, CObjectCtl::kBlock}};
        for (const Kind& kind : kinds) {
            auto* view = qobject_cast<QTreeView*>(tree.widget(kind.tab));
            ASSERT_NE(view, nullptr);
            // The first item of the kind, selected with a click.
            const auto select = [&]() -> QModelIndex {
                OpenFirstScreen();
                QTest::mouseClick(tree.tabBar(), Qt::LeftButton, {},
                                  tree.tabBar()->tabRect(kind.tab).center());
                QAbstractItemModel* model = view->model();
                QModelIndex found;
                const std::function<void(const QModelIndex&, int)> find = [&](const QModelIndex& at,
                                                                              int depth) {
                    for (int row = 0; row < model->rowCount(at) && !found.isValid(); ++row) {
                        const QModelIndex child = model->index(row, 0, at);
                        if (depth < kind.depth) {
                            find(child, depth + 1);
                            continue;
                        }
                        const auto* screen = reinterpret_cast<const CScreen*>(
                            child.data(CPrjView::kScreenRole).value<quintptr>());
                        if (kind.objectKind < 0 || (screen && screen->Kind() == kind.objectKind))
                            found = child;
                    }
                };
                find({}, 0);
                if (!found.isValid()) return {};
                view->expand(found.parent());
                view->scrollTo(found);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(found).center());
                return view->currentIndex() == found ? found : QModelIndex();
            };
            QModelIndex item = select();
            EXPECT_TRUE(item.isValid())
                << "no item at depth " << kind.depth << " of tree " << kind.tab;
            if (!item.isValid()) continue;
            const QString where = QStringLiteral("the menu of %1 in tree %2")
                                      .arg(item.data().toString())
                                      .arg(kind.tab);
            // Its entries, as the menu shows them there.
            m_context = where;
            emit view->customContextMenuRequested(view->visualRect(item).center());
            Settle();
            const std::vector<CommandId> commands = m_menuCommands;
            for (const CommandId command : commands) {
                // Unloading takes the rest of the menus away.
                if (command == CPrjView::kCmdUnload || command == treecmd::kLibraryUnload) continue;
                item = select();
                if (!item.isValid()) break;
                m_context = where + QStringLiteral(", command %1").arg(command);
                m_menuCommand = command;
                emit view->customContextMenuRequested(view->visualRect(item).center());
                m_menuCommand = 0;
                Settle();
                Settle();
            }
        }
        QTest::mouseClick(tree.tabBar(), Qt::LeftButton, {}, tree.tabBar()->tabRect(0).center());
    }
    // The commands that a form selected with a click turns on, each from
    // that state.
    void WalkSelectionCommands() {
        std::set<CommandId> ids = AllCommands();
        CCommandActions& actions = *Frame().Actions();
        std::set<CommandId> before;
        ChooseTool(kToolSelectItem);
        OpenFirstScreen();
        for (const CommandId id : ids) {
            actions.Update(id);
            if (actions.Action(id)->isEnabled()) before.insert(id);
        }
        const auto select = [&]() -> bool {
            OpenFirstScreen();
            CSvView* view = Frame().ActiveView();
            if (!view) return false;
            for (const auto* list : {&view->Screen()->Root().DynamicChildren(),
                                     &view->Screen()->Root().StaticChildren()})
                for (const auto& form : *list)
                    if (SelectByClick(*view, *form)) return true;
            return false;
        };
        for (const CommandId id : ids) {
            if (before.count(id) || !select()) continue;
            actions.Update(id);
            QAction* action = actions.Action(id);
            if (!action->isEnabled()) continue;
            m_context = QStringLiteral("a form selected, command %1 (%2)")
                            .arg(id)
                            .arg(Plain(action->text()));
            action->trigger();
            Settle();
        }
    }
    // The list of every binding of a form, from a right click on its row of
    // the "Screen contents" pane: the first form of the example with more
    // than one.
    void WalkFormTable() {
        auto* table = Frame().findChild<QWidget*>(QStringLiteral("FormTable"));
        ASSERT_NE(table, nullptr);
        auto* tabs = table->findChild<QTabBar*>(QStringLiteral("FormTableTabs"));
        auto* list = table->findChild<QTableView*>(QStringLiteral("FormTableList"));
        ASSERT_TRUE(tabs && list);
        const QString walked = QStringLiteral("CBindingListDlg");
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            for (CScreen* screen : e.node->AllScreens()) {
                if (m_dialogs.count(walked)) return;
                Frame().ProjectView()->SelectNode(e.node.get());
                Frame().ProjectView()->SelectScreen(screen);
                if (!Frame().OpenSelectedScreen()) continue;
                Settle();
                for (int tab = 0; tab < tabs->count() && !m_dialogs.count(walked); ++tab) {
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
                    QAbstractItemModel* model = list->model();
                    for (int row = 0; row < model->rowCount() && !m_dialogs.count(walked); ++row) {
                        m_context = QStringLiteral("screen contents of %1, tab %2, row %3")
                                        .arg(screen->Name())
                                        .arg(tab)
                                        .arg(row);
                        // The row as the list shows it.
                        for (int column = 0; column < model->columnCount(); ++column)
                            (void)model->index(row, column).data();
                        const QModelIndex index = model->index(row, 0);
                        list->scrollTo(index);
                        emit list->customContextMenuRequested(list->visualRect(index).center());
                    }
                }
            }
    }
    std::set<CommandId> AllCommands() const {
        std::set<CommandId> ids;
        for (const auto& [name, menu] :
             ParseMenuFile(ReadResourceFile(MenuFilePath(QStringLiteral("en")))).menus)
            for (const CommandId id : MenuCommandIds(menu)) ids.insert(id);
        for (const ToolbarResource& bar :
             ParseToolbarFile(ReadResourceFile(QStringLiteral(":/ui/toolbars.txt"))).toolbars)
            for (const CommandId id : bar.buttons)
                if (id && !IsFormTool(id)) ids.insert(id);
        for (const Accelerator& key :
             ParseAcceleratorFile(ReadResourceFile(QStringLiteral(":/ui/accelerators.tsv")))
                 .accelerators)
            ids.insert(key.id);
        // Commands that end the program, or hold it in a loop of its own.
        for (const CommandId id : {CommandId(57665), CommandId(57667)}) ids.erase(id);
        return ids;
    }
    // What the walk found, reported.
    void ExpectEveryTextTranslated() {
        QStringList walked(m_dialogs.begin(), m_dialogs.end());
        std::printf("dialogs walked: %s\n", qPrintable(walked.join(QStringLiteral(", "))));
        EXPECT_TRUE(m_missing.empty())
            << m_missing.size() << " texts not from the " << GetParam() << " tables:\n"
            << Report(m_missing).toStdString();
        EXPECT_TRUE(m_wide.empty())
            << m_wide.size() << " controls of the style bar past its edge in " << GetParam()
            << ":\n"
            << Report(m_wide).toStdString();
        EXPECT_TRUE(m_cut.empty())
            << m_cut.size() << " texts cut or overlapped in " << GetParam() << ":\n"
            << Report(m_cut).toStdString();
    }

    static QString Report(const std::map<QString, std::set<QString>>& found) {
        QString out;
        for (const auto& [text, places] : found) {
            out += QStringLiteral("  \"%1\"  at %2%3\n")
                       .arg(text, *places.begin(),
                            places.size() > 1 ? QStringLiteral(" (+%1 more)").arg(places.size() - 1)
                                              : QString());
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CSvApp> m_app;
    CToolStyleBar* m_bar = nullptr;
    CNode* m_node = nullptr;
    QTimer m_closer;
    bool m_closing = false;
    QString m_context = QStringLiteral("start");
    LanguageTexts m_texts;
    std::set<QString> m_data;
    std::map<QString, std::set<QString>> m_missing;
    std::map<QString, std::set<QString>> m_cut;            // texts that do not fit
    std::map<QString, std::set<QString>> m_wide;           // controls past the bar's edge
    std::set<std::pair<QString, uint16_t>> m_blocksTried;  // blocks by template
    std::set<std::tuple<uint16_t, uint8_t, uint8_t, uint16_t, uint8_t, bool, bool, bool, uint8_t,
                        quintptr>>
        m_formsTried;
    std::set<QString> m_dialogs;  // what was walked, by name
    struct Pending {
        QPointer<QWidget> alive;
        std::deque<Step> steps;
    };
    std::map<QWidget*, Pending> m_steps;    // what is left to try in a dialog up
    std::set<QWidget*> m_busy;              // dialogs one of whose steps runs
    int m_menuEntry = -1;                   // the entry to choose in the context menu asked for
    CommandId m_menuCommand = 0;            // or the command of the entry to choose
    bool m_menuFound = false;               // whether the menu had the entry asked for
    std::vector<CommandId> m_menuCommands;  // the commands of the last menu walked
    bool m_tryChoices = false;              // dialogs' radio buttons tried too
    std::set<int> m_kindPairsTried;         // kinds whose two forms were selected
    int m_component = -1;                   // the component to choose in the ActiveX tool's list
    int m_components = 0;                   // how many the list offers
};

// Qt's own catalog has no English of its own to load.
class QtCatalog : public TranslationWalk {};

TEST_P(QtCatalog, QtsOwnDialogsSpeakTheLanguage) {
    // The catalog of Qt's own texts is loaded with the editor's language.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QPrintPreviewDialog", "Zoom in"),
              QStringLiteral("Zoom in"));
}

// The texts of the menus and of the style bar are drawn with glyphs of a
// face that has their letters, not the empty boxes of a face that lacks them
// (a machine without a face for the language's script).
TEST_P(TranslationWalk, TheWindowsTextsDrawWithTheLettersOfTheLanguage) {
    std::set<QString> missing;
    const auto drawn = [&](const QString& raw, const QFont& font) {
        const QString text = Plain(raw);
        if (text.isEmpty()) return;
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes())
                if (glyph == 0) missing.insert(text);
    };
    std::function<void(const QList<QAction*>&, const QFont&)> menus =
        [&](const QList<QAction*>& actions, const QFont& font) {
            for (QAction* a : actions) {
                if (a->isSeparator()) continue;
                drawn(a->text(), font);
                if (a->menu()) menus(a->menu()->actions(), a->menu()->font());
            }
        };
    menus(Frame().menuBar()->actions(), Frame().menuBar()->font());
    ASSERT_TRUE(ChooseTool(kToolFreeForms));
    ASSERT_TRUE(m_bar);
    for (QAbstractButton* button : m_bar->findChildren<QAbstractButton*>())
        drawn(button->text(), button->font());
    for (QLabel* label : m_bar->findChildren<QLabel*>()) drawn(label->text(), label->font());
    EXPECT_TRUE(missing.empty()) << missing.size() << " texts drawn with missing letters in "
                                 << GetParam() << ", among them \""
                                 << (missing.empty() ? "" : missing.begin()->toStdString()) << "\"";
}

TEST_P(TranslationWalk, EveryTextOfTheWindowDialogsAndBlocksIsTranslated) {
    m_context = QStringLiteral("main window");
    Walk(&Frame(), m_context);
    WalkBlocks();
    WalkForms();
    WalkComponents();
    TriggerCommands();
    // The walk reached what the users reported and what stands for each
    // kind of dialog: the Settings sheet, the Login dialog, a message box.
    for (const char* name :
         {"CSettsSheet", "CLoginDlgWidget", "QMessageBox", "CResDllDlg", "CStringResDlg"})
        EXPECT_TRUE(m_dialogs.count(QString::fromLatin1(name))) << name;
    ExpectEveryTextTranslated();
}

// What the menus of the blocks open (the actions block's "+", the free
// forms' menu), the transform dialogs of the dynamics, the menus of every
// kind of item of the trees, what a selected form turns on and the list of
// a form's bindings: apart from the walk above, which they would lengthen.
TEST_P(TranslationWalk, WhatTheMenusOfTheBlocksAndTheDynamicsOpenIsTranslated) {
    m_tryChoices = true;
    for (const CommandId tool : {kToolButton, kToolFreeForms}) {
        if (!ChooseTool(tool)) continue;
        const QString name = Plain(Frame().Actions()->Action(tool)->text());
        WalkBlockMenus(QStringLiteral("tool %1 (%2)").arg(tool).arg(name));
        for (const uint16_t variant : PickerVariants(tool, false)) {
            if (!ChooseTool(tool)) break;
            m_closer.stop();
            const bool chosen = ChooseToolVariant(Frame(), tool, variant);
            m_closer.start();
            if (!chosen || !m_bar) continue;
            Settle();
            WalkBlockMenus(
                QStringLiteral("tool %1 (%2), variant %3").arg(tool).arg(name).arg(variant));
        }
    }
    WalkTransformDialogs();
    for (const char* name :
         {"2041", "CAckDlg", "CUserMsgDlg", "CRunProgDlg", "CScreenJumpDlg", "CSelectChannelDlg",
          "CControlledItemsDlg", "CRelinkDlg", "CTargetScreensDlg", "CTransDlg"})
        EXPECT_TRUE(m_dialogs.count(QString::fromLatin1(name))) << name;
    ExpectEveryTextTranslated();
}

TEST_P(TranslationWalk, WhatTheTreesMenusAndASelectedFormOpenIsTranslated) {
    WalkTreeMenus();
    WalkSelectionCommands();
    WalkFormTable();
    for (const char* name : {"CObjChannelsDlgWidget", "CSetChannelDlgWidget",
                             "CAddChannelsDlgWidget", "CCloneDlgWidget", "CBindingListDlg"})
        EXPECT_TRUE(m_dialogs.count(QString::fromLatin1(name))) << name;
    ExpectEveryTextTranslated();
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslationWalk, ::testing::Values("en", "ru", "it", "zh"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Languages, QtCatalog, ::testing::Values("ru", "it", "zh"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
