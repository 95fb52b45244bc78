/*
 * Shows the resource editor's window and the small dialog for one string, and turns menu choices
 * into calls of the editor. The window keeps no resource data: the tree, title, languages and
 * check box are refilled from the editor after a command succeeds. StateFor decides which commands
 * are on, and Add, Edit and Delete ask it again, so they hold to the same rules when called
 * without the menu. Closing the window ends in the editor's Close, which writes what is still
 * pending.
 */
#include "project/libraries/resdlldlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/resourcefiles.h"
#include "project/settingsdlg.h"
#include "platform/ui/stringtable.h"

namespace {

constexpr int kTypeRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

// The text of a command in a menu resource, or the English one.
QString MenuText(const MenuEntry* menu, uint32_t id, const QString& english) {
    // Searches depth first and returns the first command with this id, going down into popups.
    if (!menu) return english;
    for (const MenuEntry& e : menu->children) {
        if (e.kind == MenuEntry::Kind::Command && e.id == id) return e.text;
        if (e.kind == MenuEntry::Kind::Popup) {
            // The nested search gets an empty fallback instead of the English text, so a miss in
            // one popup can be told from a hit and the search goes on with the next entry.
            const QString text = MenuText(&e, id, QString());
            if (!text.isEmpty()) return text;
        }
    }
    return english;
}

}  // namespace

// ----- CStringResDlg -----

bool CStringResDlg::OnOK(const QString& identifierText, const QString& typed) {
    const QString digits = identifierText.trimmed();
    // Fifteen digits always fit into 64 bits, so the conversion below cannot overflow before the
    // range check.
    bool ok = !digits.isEmpty() && digits.size() <= 15;
    // isDigit also accepts digits of other scripts; the limit of 128 leaves only 0 to 9. So
    // "65535" and " 007 " (as 7) pass, while "65536", "-1" and "12a" are refused.
    for (QChar c : digits) ok = ok && c.isDigit() && c.unicode() < 128;
    const qulonglong value = ok ? digits.toULongLong(&ok) : 0;
    if (!ok || value > 0xFFFF) return false;
    // A locked identifier stays as the caller set it, though the typed one must still be valid.
    if (!locked) identifier = uint16_t(value);
    text = typed.left(kMaxText);
    return true;
}

bool CStringResDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(UiText(u"String resource"));
    auto* form = new QFormLayout(&dialog);
    auto* id = new QLineEdit(QString::number(identifier), &dialog);
    id->setObjectName(QString::number(kIdentifier));
    id->setMaxLength(15);
    id->setEnabled(!locked);
    auto* edit = new QPlainTextEdit(text, &dialog);
    edit->setObjectName(QString::number(kText));
    // The text is cut after each change because QPlainTextEdit has no length limit of its own.
    // Signals are blocked meanwhile, or setPlainText would call this handler again. Replacing the
    // text also puts the cursor at the start, hence the move to the end.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        // At most 255 characters.
        if (edit->toPlainText().size() > kMaxText) {
            QSignalBlocker block(edit);
            edit->setPlainText(edit->toPlainText().left(kMaxText));
            edit->moveCursor(QTextCursor::End);
        }
    });
    form->addRow(UiText(u"Identifier:"), id);
    form->addRow(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The dialog closes only when OnOK has taken the values over; otherwise it beeps and what was
    // typed stays for correction.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, id, edit, &dialog] {
        if (OnOK(id->text(), edit->toPlainText()))
            dialog.accept();
        else
            QApplication::beep();
    });
    return dialog.exec() == QDialog::Accepted;
}

// ----- CResDllDlg -----

QString CResDllDlg::Text(uint32_t id, const QString& english) const {
    // The callback may be unset, and an empty answer from it counts as no text.
    const QString t = text ? text(id, english) : QString();
    return t.isEmpty() ? english : t;
}

// Everything hangs on add, so without a library or for another type all three are off. With a
// library, a string item gives add and edit, and remove if deleting is allowed; a bitmap item
// never gives edit; a type item, which has no id, gives add alone.
CResDllDlg::MenuState CResDllDlg::StateFor(uint32_t type, std::optional<uint16_t> id) const {
    MenuState s;
    const bool edited = type == kResourceTypeBitmap || type == kResourceTypeStr;
    s.add = m_editor.HasLibrary() && edited;
    s.edit = s.add && id && type == kResourceTypeStr;
    s.remove = s.add && id && !m_editor.deletingNotAllowed;
    return s;
}

bool CResDllDlg::Add(uint32_t type) {
    if (!StateFor(type, std::nullopt).add) return false;
    if (type == kResourceTypeBitmap) {
        // The English text doubles as the fallback filter, in the form of a description and a
        // pattern separated by bars.
        CFileChooserDlg chooser(Text(kIdsBitmapFilter, QStringLiteral("Bitmap Files (*.bmp)|*.bmp||")),
                                m_editor.Folder());
        if (!m_prompts.RunModal(chooser) || chooser.Path().isEmpty()) return false;
        return m_editor.AddBitmap(chooser.Path());
    }
    // The free identifier is only a proposal: the dialog is not locked, so the user may type
    // another one, and AddString checks it again.
    const std::optional<uint16_t> id = m_editor.FreeId(kResourceTypeStr);
    if (!id) {
        m_prompts.Beep();
        return false;
    }
    CStringResDlg dialog;
    dialog.identifier = *id;
    if (!m_prompts.RunModal(dialog)) return false;
    return m_editor.AddString(dialog.identifier, dialog.text);
}

bool CResDllDlg::Edit(uint16_t id) {
    if (!StateFor(kResourceTypeStr, id).edit) return false;
    CStringResDlg dialog;
    dialog.identifier = id;
    // Locked, because an edit replaces the text under the same identifier and cannot move the
    // string to another.
    dialog.locked = true;
    // The string as stored, every line of it.
    dialog.text = m_editor.StoredString(id);
    if (!m_prompts.RunModal(dialog)) return false;
    return m_editor.EditString(id, dialog.text);
}

bool CResDllDlg::Delete(uint32_t type, uint16_t id) {
    // Deleting is refused here while the check box forbids it, before the editor makes its own
    // checks.
    if (!StateFor(type, id).remove) return false;
    return m_editor.DeleteResource(type, id);
}

bool CResDllDlg::OpenLibrary() {
    CFileChooserDlg chooser(
        Text(kIdsLibraryFilter, QStringLiteral("Dynamically loadable libraries (*.dll)|*.dll||")),
        m_editor.Folder());
    if (!m_prompts.RunModal(chooser) || chooser.Path().isEmpty()) return false;
    return m_editor.Open(chooser.Path());
}

bool CResDllDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    auto* column = new QVBoxLayout(&dialog);
    auto* bar = new QMenuBar(&dialog);
    column->setMenuBar(bar);
    // The File popup is the first child of the menu resource. Without it the title and both
    // commands fall back to English.
    const MenuEntry* filePopup =
        m_fileMenu && !m_fileMenu->children.empty() ? &m_fileMenu->children.front() : nullptr;
    QMenu* file = bar->addMenu(filePopup ? filePopup->text : QStringLiteral("&File"));
    QAction* newAction = file->addAction(MenuText(filePopup, kCmdNew, QStringLiteral("&New..")));
    newAction->setObjectName(QString::number(kCmdNew));
    QAction* openAction = file->addAction(MenuText(filePopup, kCmdOpen, QStringLiteral("&Open..")));
    openAction->setObjectName(QString::number(kCmdOpen));

    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QString::number(kTree));
    tree->setHeaderHidden(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(tree);
    auto* noDeleting = new QCheckBox(UiText(u"Deleting not allowed"), &dialog);
    noDeleting->setObjectName(QString::number(kNoDeleting));
    column->addWidget(noDeleting);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(UiText(u"Language:"), &dialog));
    auto* language = new QComboBox(&dialog);
    language->setObjectName(QString::number(kLanguage));
    row->addWidget(language, 1);
    column->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Run again after New and Open, because the list also holds languages found only in the
    // library. Signals are blocked so that filling the box does not count as the user choosing a
    // language, which would commit changes and lock deleting again.
    const auto fillLanguages = [this, language] {
        QSignalBlocker block(language);
        language->clear();
        for (const ResourceLanguage& l : ResourceLanguages(m_editor.Library().Languages()))
            language->addItem(l.name, l.id);
        language->setCurrentIndex(language->findData(m_editor.Language()));
    };
    // Rebuilds the whole tree, so item pointers taken before a call are dangling after it. Each
    // item carries its type, and resource items their id as well.
    const auto fill = [this, tree, noDeleting, &dialog] {
        tree->clear();
        for (const CResLibraryEditor::Group& g : m_editor.Groups()) {
            auto* top = new QTreeWidgetItem(tree, {g.name});
            top->setData(0, kTypeRole, g.type);
            for (const CResLibraryEditor::Entry& e : g.entries) {
                auto* item = new QTreeWidgetItem(top, {e.label});
                item->setData(0, kTypeRole, g.type);
                item->setData(0, kIdRole, e.id);
            }
        }
        tree->expandAll();
        QSignalBlocker block(noDeleting);
        // Mirrors the editor's flag, which SetLanguage, New and Open set back to true.
        noDeleting->setChecked(m_editor.deletingNotAllowed);
        dialog.setWindowTitle(m_editor.HasLibrary() ? m_editor.Title()
                                                    : Text(CResLibraryEditor::kIdsResources,
                                                           UiText(u"Resources")));
    };
    fillLanguages();
    fill();

    QObject::connect(noDeleting, &QCheckBox::toggled, &dialog,
                     [this](bool on) { m_editor.deletingNotAllowed = on; });
    QObject::connect(language, &QComboBox::currentIndexChanged, &dialog, [this, language, fill] {
        // The index is -1 when nothing is selected, and there is no language to switch to then.
        if (language->currentIndex() < 0) return;
        // The editor writes pending changes before it switches; the tree is then refilled with the
        // resources of the new language.
        m_editor.SetLanguage(uint16_t(language->currentData().toUInt()));
        fill();
    });
    QObject::connect(newAction, &QAction::triggered, &dialog, [this, fill, fillLanguages] {
        if (!NewLibrary()) return;
        fillLanguages();
        fill();
    });
    QObject::connect(openAction, &QAction::triggered, &dialog, [this, fill, fillLanguages] {
        if (!OpenLibrary()) return;
        fillLanguages();
        fill();
    });
    QObject::connect(tree, &QTreeWidget::customContextMenuRequested, &dialog,
                     [this, tree, fill](const QPoint& pos) {
                         QTreeWidgetItem* item = tree->itemAt(pos);
                         // A click on the empty area gives no menu, since there is no type to act
                         // on.
                         if (!item) return;
                         tree->setCurrentItem(item);
                         // Type and id are copied out of the item here, because a command that
                         // succeeds refills the tree and deletes the item.
                         const uint32_t type = item->data(0, kTypeRole).toUInt();
                         // Only resource items have a parent; a top-level item stands for a type
                         // and has no id.
                         const std::optional<uint16_t> id =
                             item->parent() ? std::optional<uint16_t>(
                                                  uint16_t(item->data(0, kIdRole).toUInt()))
                                            : std::nullopt;
                         const MenuState state = StateFor(type, id);
                         QMenu menu(tree);
                         const auto add = [&](uint32_t cmd, const QString& english, bool on) {
                             QAction* a = menu.addAction(MenuText(m_resourceMenu, cmd, english));
                             a->setObjectName(QString::number(cmd));
                             a->setEnabled(on);
                             return a;
                         };
                         QAction* addAction = add(kCmdAdd, QStringLiteral("Add resource"), state.add);
                         QAction* editAction =
                             add(kCmdEdit, QStringLiteral("Edit resource"), state.edit);
                         QAction* deleteAction =
                             add(kCmdDelete, QStringLiteral("Delete resource"), state.remove);
                         // Wraps a command so that the tree is refilled only when it reports a
                         // change; a cancelled or refused one leaves the tree and its selection
                         // alone.
                         const auto run = [fill](auto command) {
                             return [fill, command] {
                                 if (command()) fill();
                             };
                         };
                         QObject::connect(addAction, &QAction::triggered, &menu,
                                          run([this, type] { return Add(type); }));
                         QObject::connect(editAction, &QAction::triggered, &menu,
                                          run([this, id] { return id && Edit(*id); }));
                         QObject::connect(deleteAction, &QAction::triggered, &menu,
                                          run([this, type, id] { return id && Delete(type, *id); }));
                         // The position comes in coordinates of the viewport, not of the tree
                         // widget, so it is mapped from there.
                         menu.exec(tree->viewport()->mapToGlobal(pos));
                     });
    dialog.resize(360, 420);
    dialog.exec();
    // Closed by its button or its close box: the changes are written and
    // a new library is offered for saving.
    m_editor.Close();
    // The result does not depend on how the window was closed, as there is nothing to cancel.
    return true;
}
