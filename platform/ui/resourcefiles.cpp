#include "platform/ui/resourcefiles.h"

#include <QFile>
#include <QList>

#include "resources/skvresources.h"

namespace {

// Lines of a UTF-8 file with their numbers, without comments and blanks;
// a CR before the LF is dropped.
template <typename Fn>
void ForEachLine(QByteArrayView utf8, Fn&& fn) {
    const QString text = QString::fromUtf8(utf8);
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#')) continue;
        fn(static_cast<int>(i + 1), line);
    }
}

bool ParseId(QStringView text, uint32_t& id) {
    bool ok = false;
    const uint id32 = text.trimmed().toUInt(&ok);
    if (!ok) return false;
    id = id32;
    return true;
}

}  // namespace

QByteArray ReadResourceFile(const QString& path) {
    SkvInitResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QString StringFilePath(const QString& language) {
    return QStringLiteral(":/strings/%1.tsv").arg(language);
}

QString MenuFilePath(const QString& language) {
    return QStringLiteral(":/menus/%1.menu").arg(language);
}

QString UnescapeResourceText(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[i + 1];
            if (n == u't' || n == u'n' || n == u'\\') {
                out += n == u't' ? QChar(u'\t') : n == u'n' ? QChar(u'\n') : QChar(u'\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString EscapeResourceText(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

StringFile ParseStringFile(QByteArrayView utf8) {
    StringFile file;
    ForEachLine(utf8, [&](int number, QStringView line) {
        const qsizetype tab = line.indexOf(u'\t');
        uint32_t id = 0;
        if (tab < 0 || !ParseId(line.first(tab), id)) {
            file.errors.push_back({number, QStringLiteral("expected id<TAB>text")});
            return;
        }
        if (file.texts.count(id)) {
            file.errors.push_back({number, QStringLiteral("string %1 given twice").arg(id)});
            return;
        }
        file.texts[id] = UnescapeResourceText(line.sliced(tab + 1));
    });
    return file;
}

MenuFile ParseMenuFile(QByteArrayView utf8) {
    MenuFile file;
    std::vector<MenuEntry> stack;  // the open menu and popups
    QString menuName;
    ForEachLine(utf8, [&](int number, QStringView rawLine) {
        const QStringView line = rawLine.trimmed();
        const QList<QStringView> fields = line.split(u'\t', Qt::SkipEmptyParts);
        const QStringView keyword = fields[0];
        auto fail = [&](const QString& message) { file.errors.push_back({number, message}); };
        if (keyword == u"menu") {
            if (!stack.empty() || fields.size() != 2) return fail(QStringLiteral("bad menu line"));
            menuName = fields[1].toString();
            stack.push_back({MenuEntry::Kind::Popup, 0, menuName, {}});
        } else if (keyword == u"popup") {
            if (stack.empty() || fields.size() != 2) return fail(QStringLiteral("bad popup line"));
            stack.push_back({MenuEntry::Kind::Popup, 0, UnescapeResourceText(fields[1]), {}});
        } else if (keyword == u"item") {
            uint32_t id = 0;
            if (stack.empty() || fields.size() != 3 || !ParseId(fields[1], id) || id == 0)
                return fail(QStringLiteral("bad item line"));
            stack.back().children.push_back(
                {MenuEntry::Kind::Command, id, UnescapeResourceText(fields[2]), {}});
        } else if (keyword == u"separator") {
            if (stack.empty()) return fail(QStringLiteral("separator outside a menu"));
            stack.back().children.push_back({MenuEntry::Kind::Separator, 0, {}, {}});
        } else if (keyword == u"end") {
            if (stack.empty()) return fail(QStringLiteral("end without menu"));
            MenuEntry done = std::move(stack.back());
            stack.pop_back();
            if (stack.empty())
                file.menus[menuName] = std::move(done);
            else
                stack.back().children.push_back(std::move(done));
        } else {
            fail(QStringLiteral("unknown line"));
        }
    });
    if (!stack.empty())
        file.errors.push_back({0, QStringLiteral("menu %1 not ended").arg(menuName)});
    return file;
}

std::vector<CommandId> MenuCommandIds(const MenuEntry& menu) {
    std::vector<CommandId> ids;
    for (const MenuEntry& e : menu.children) {
        if (e.kind == MenuEntry::Kind::Command) ids.push_back(e.id);
        if (e.kind == MenuEntry::Kind::Popup) {
            const std::vector<CommandId> inner = MenuCommandIds(e);
            ids.insert(ids.end(), inner.begin(), inner.end());
        }
    }
    return ids;
}

ToolbarFile ParseToolbarFile(QByteArrayView utf8) {
    ToolbarFile file;
    bool open = false;
    ForEachLine(utf8, [&](int number, QStringView rawLine) {
        const QStringView line = rawLine.trimmed();
        const QList<QStringView> fields = line.split(u'\t', Qt::SkipEmptyParts);
        auto fail = [&](const QString& message) { file.errors.push_back({number, message}); };
        if (fields[0] == u"toolbar") {
            ToolbarResource bar;
            if (open || fields.size() != 3 || !ParseId(fields[2], bar.captionString))
                return fail(QStringLiteral("bad toolbar line"));
            bar.name = fields[1].toString();
            file.toolbars.push_back(std::move(bar));
            open = true;
        } else if (fields[0] == u"end") {
            if (!open) return fail(QStringLiteral("end without toolbar"));
            open = false;
        } else if (fields[0] == u"separator") {
            if (!open) return fail(QStringLiteral("separator outside a toolbar"));
            file.toolbars.back().buttons.push_back(0);
        } else {
            uint32_t id = 0;
            if (!open || fields.size() != 1 || !ParseId(fields[0], id) || id == 0)
                return fail(QStringLiteral("bad button line"));
            file.toolbars.back().buttons.push_back(id);
        }
    });
    if (open) file.errors.push_back({0, QStringLiteral("toolbar not ended")});
    return file;
}

AcceleratorFile ParseAcceleratorFile(QByteArrayView utf8) {
    AcceleratorFile file;
    ForEachLine(utf8, [&](int number, QStringView line) {
        const QList<QStringView> fields = line.trimmed().split(u'\t', Qt::SkipEmptyParts);
        Accelerator a;
        if (fields.size() == 2 && ParseId(fields[1], a.id) && a.id != 0) {
            a.key = QKeySequence::fromString(fields[0].toString(), QKeySequence::PortableText);
            // One chord only, and one Qt can read back.
            if (a.key.count() == 1 &&
                a.key.toString(QKeySequence::PortableText) == fields[0].toString()) {
                file.accelerators.push_back(a);
                return;
            }
        }
        file.errors.push_back({number, QStringLiteral("expected key<TAB>command id")});
    });
    return file;
}

CommandFile ParseCommandFile(QByteArrayView utf8) {
    CommandFile file;
    ForEachLine(utf8, [&](int number, QStringView line) {
        const QList<QStringView> fields = line.trimmed().split(u'\t', Qt::SkipEmptyParts);
        CommandResource c;
        bool ok = fields.size() == 4 && ParseId(fields[0], c.id) && c.id != 0;
        if (ok) {
            if (fields[1] != u"-") c.icon = fields[1].toString();
            if (fields[2] == u"check")
                c.checkable = true;
            else if (fields[2] != u"-")
                ok = false;
            if (fields[3] != u"-") ok = ok && ParseId(fields[3], c.textString);
        }
        if (!ok) {
            file.errors.push_back({number, QStringLiteral("expected id, icon, flags, text")});
            return;
        }
        file.commands.push_back(c);
    });
    return file;
}
