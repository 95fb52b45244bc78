/*
 * Edits two kinds of ordered lists in modal dialogs: channel bindings to relink, and the target
 * screens of a command list's jumps. The list rules sit in state classes that know no widgets; the
 * buttons call them and the dialog redraws its list from the state. A third dialog picks a single
 * binding in a borrowed style block, which goes back with the binding it had before. The list
 * dialogs change their state at each click, so the result of ExecWidget() is what tells the caller
 * OK from Cancel.
 */
#include "blocks/relinkdlgs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "blocks/blockloan.h"
#include "blocks/borrowedtree.h"
#include "blocks/toolstylebar.h"
#include "forms/commandlist.h"
#include "forms/jumpcommand.h"
#include "forms/multibarctl.h"
#include "items/objectctl.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"

// ----- CRelinkListState -----

std::vector<CRelinkListState::Column> CRelinkListState::Columns(int mode) {
    // The titles must stay in step with the texts made by Row(): four for mode 0, three for mode
    // 1, two for mode 2. The numbers of each set add up to 1. An unknown mode is treated as 0.
    switch (mode) {
        case 1:
            return {{"Object", 0.4}, {"Channel", 0.4}, {"Val.", 0.2}};
        case 2:
            return {{"Object", 0.8}, {"Val.", 0.2}};
        default:
            return {{"Object", 0.3}, {"Channel", 0.3}, {"Attribute", 0.3}, {"Val.", 0.1}};
    }
}

// Chooses the column set for a target: an object of kind 2 gives 1, other objects and multi-bars
// give 2, and anything else, null included, gives 0 with all columns.
int CRelinkListState::ModeOf(const CSkvItem* target) {
    if (!target) return 0;
    if (auto* object = dynamic_cast<const CObjectCtl*>(target))
        return object->ObjectKind() == 2 ? 1 : 2;
    if (target->GetKind() == CMultiBarCtl::kKind) return 2;
    return 0;
}

// Builds one row in the order of Columns(). A name that is not found, is empty or has no lookup
// function shows as "?", so the number of texts depends on the mode alone. In mode 1, row 2
// without any names gives "?", "?", "2".
QStringList CRelinkListState::Row(const ChannelBinding& entry, size_t row, int mode,
                                  const RelinkNames& names) {
    const QString unknown = QStringLiteral("?");
    const auto known = [&unknown](const std::optional<QString>& text) {
        return text && !text->isEmpty() ? *text : unknown;
    };
    QStringList texts;
    if (names.library)
        texts << unknown;
    else
        texts << known(names.object ? names.object(entry.sourceId) : std::nullopt);
    if (mode != 2) {
        // Library channels are named by their place in the argument list. With 3 arguments,
        // channel 3 is past the end and shows "?"; the size test has to come before the index.
        if (names.library)
            texts << (entry.channel < names.arguments.size() &&
                              !names.arguments[entry.channel].isEmpty()
                          ? names.arguments[entry.channel]
                          : unknown);
        else
            texts << known(names.channel ? names.channel(entry.channel) : std::nullopt);
    }
    if (mode == 0)
        texts << known(names.attribute ? std::optional(names.attribute(entry.attribute))
                                       : std::nullopt);
    // The last column is the zero-based place in the list and not a part of the entry, so the rows
    // must be redrawn after a move or a removal.
    texts << QString::asprintf("%d", int(row));
    return texts;
}

void CRelinkListState::Add(const ChannelBinding& entry) {
    entries.push_back(entry);
    selected = int(entries.size()) - 1;
}

bool CRelinkListState::Update(const ChannelBinding& entry) {
    if (selected < 0 || selected >= int(entries.size())) return false;
    entries[size_t(selected)] = entry;
    return true;
}

bool CRelinkListState::Remove() {
    if (selected < 0 || selected >= int(entries.size())) return false;
    entries.erase(entries.begin() + selected);
    // The selection returns to the top, not to a neighbour: removing index 2 of three entries
    // selects 0. An emptied list gives -1.
    selected = entries.empty() ? -1 : 0;
    return true;
}

bool CRelinkListState::Move(bool up) {
    if (selected < 0 || selected >= int(entries.size())) return false;
    const int other = up ? selected - 1 : selected + 1;
    // The first entry cannot go up nor the last one down; the false result lets the dialog skip
    // the redraw.
    if (other < 0 || other >= int(entries.size())) return false;
    std::swap(entries[size_t(selected)], entries[size_t(other)]);
    selected = other;
    return true;
}

// ----- CTargetScreensState -----

void CTargetScreensState::SetScreens(const CCommandList& commands) {
    // Takes the screen numbers of the jumps in order and passes over other commands. The text
    // stays empty, as the dialog looks names up by number. The last line is selected, so that
    // Add() goes on at the end.
    lines.clear();
    for (size_t i = 0; i < commands.Count(); ++i)
        if (auto* jump = dynamic_cast<const CJumpCommand*>(commands.At(i)))
            lines.push_back({jump->Screen(), QString()});
    selected = lines.empty() ? -1 : int(lines.size()) - 1;
}

void CTargetScreensState::GetScreens(CCommandList& commands) const {
    // The jump commands take the lines in order, new ones follow, those
    // beyond the lines go; other commands keep their places.
    std::vector<std::unique_ptr<CCommand>> out;
    size_t used = 0;
    for (size_t i = 0; i < commands.Count(); ++i) {
        CCommand* command = commands.At(i);
        if (auto* jump = dynamic_cast<CJumpCommand*>(command)) {
            if (used >= lines.size()) continue;
            // The existing jump is cloned rather than made anew, so that what else it holds can
            // carry over to the new list.
            std::unique_ptr<CCommand> copy = jump->Clone();
            static_cast<CJumpCommand&>(*copy).SetScreen(lines[used++].screen);
            out.push_back(std::move(copy));
        } else {
            out.push_back(command->Clone());
        }
    }
    for (; used < lines.size(); ++used) {
        auto jump = std::make_unique<CJumpCommand>();
        jump->SetScreen(lines[used].screen);
        out.push_back(std::move(jump));
    }
    // Emptied after the clones are made, because the loop above reads from this same list.
    commands.RemoveAll();
    for (auto& c : out) commands.Append(std::move(c));
}

bool CTargetScreensState::Add(int32_t screen, const QString& text, bool sameNode, IPrompts& prompts,
                              const QString& otherNodeText) {
    // A screen of another node is refused with a message, and the list and selection stay as they
    // are.
    if (!sameNode) {
        prompts.Message(otherNodeText, QString(), PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    const Line line{screen, text.left(kMaxText)};
    if (selected < 0 || selected >= int(lines.size())) {
        lines.push_back(line);
        selected = int(lines.size()) - 1;
    } else {
        // The new line goes behind the selected one and becomes the selection: A, B, C with A
        // selected and D added gives A, D, B, C with index 1 selected. Repeated adds thus keep
        // their order.
        lines.insert(lines.begin() + selected + 1, line);
        ++selected;
    }
    return true;
}

bool CTargetScreensState::Remove() {
    if (selected < 0 || selected >= int(lines.size())) return false;
    lines.erase(lines.begin() + selected);
    // The index stays on the line that moved up, and steps back when the last line went; removing
    // a sole line gives -1.
    if (selected >= int(lines.size())) selected = int(lines.size()) - 1;
    return true;
}

bool CTargetScreensState::Move(bool up) {
    if (selected < 0 || selected >= int(lines.size())) return false;
    const int other = up ? selected - 1 : selected + 1;
    if (other < 0 || other >= int(lines.size())) return false;
    std::swap(lines[size_t(selected)], lines[size_t(other)]);
    selected = other;
    return true;
}

// ----- the dialogs -----

namespace {

QPushButton* AddButton(QDialog& dialog, QBoxLayout* row, int id, const QString& text) {
    auto* b = new QPushButton(text, &dialog);
    b->setObjectName(QString::number(id));
    row->addWidget(b);
    return b;
}

// Adds OK and Cancel and blocks until the dialog closes, so it has to come after all widgets and
// connections. Blocking also keeps the callers' locals alive for the click handlers that refer to
// them.
bool Finish(QDialog& dialog, QBoxLayout* column) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool CSelectChannelDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(title.isEmpty() ? QStringLiteral("Select a Channel") : title));
    dialog.setObjectName(DialogName());
    auto* column = new QVBoxLayout(&dialog);
    auto* place = new QWidget(&dialog);
    place->setObjectName(QStringLiteral("2054"));
    auto* placeLayout = new QVBoxLayout(place);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(place);
    CStyleBlock* block = m_hooks.block;
    // Read before show() can overwrite the block's binding, so that it can be put back at the end.
    const ChannelBinding saved = m_hooks.read ? m_hooks.read() : ChannelBinding{};
    // An edited entry is shown in the block; a new one starts from what the block already has.
    if (block && editing && m_hooks.show) m_hooks.show(m_binding);
    bool ok = false;
    {
        // The block comes into the dialog and goes back as it was, with
        // the binding it had before.
        CBlockLoan loan(block, block ? block->TemplateId() : 0, place, true);
        // The earlier states are noted so that the controls can be put back. The guarded pointers
        // cover a control that is deleted while the dialog is open.
        std::vector<std::pair<QPointer<QWidget>, bool>> enabled;
        std::vector<QPointer<QWidget>> hidden;
        if (block) {
            for (int id : {407, 408}) {
                QWidget* w = block->findChild<QWidget*>(QString::number(id));
                if (!w) continue;
                enabled.emplace_back(w, w->isEnabled());
                // Mode 2 locks both controls, mode 1 just 408 and mode 0 neither. The state is
                // recorded above before this changes it.
                if (m_mode == 2 || (m_mode == 1 && id == 408)) w->setEnabled(false);
            }
            // "Show", and the channel-attributes block's "Use Buffer", have
            // no meaning for an entry.
            for (const char* id : {"2014", "2186"})
                if (QWidget* w = block->findChild<QWidget*>(QString::fromLatin1(id));
                    w && !w->isHidden()) {
                    // Controls that were hidden already are not recorded, so they stay hidden
                    // afterwards. The test uses isHidden() because isVisible() is false for every
                    // child of a dialog not yet shown.
                    w->hide();
                    hidden.push_back(w);
                }
        }
        ok = Finish(dialog, column);
        // Must come before show(saved) below, which overwrites the block's binding. After Cancel
        // m_binding keeps its value.
        if (ok && m_hooks.read) m_binding = m_hooks.read();
        for (const auto& [w, on] : enabled)
            if (w) w->setEnabled(on);
        for (const QPointer<QWidget>& w : hidden)
            if (w) w->show();
    }
    // Runs after OK and Cancel alike, once the loan has ended with the scope above.
    if (block && m_hooks.show) m_hooks.show(saved);
    return ok;
}

bool CRelinkDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Channels to Relink"));
    dialog.setObjectName(DialogName());
    auto* column = new QVBoxLayout(&dialog);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("2108"));
    list->setRootIsDecorated(false);
    QStringList headers;
    for (const auto& c : CRelinkListState::Columns(m_mode)) headers << UiText(c.title);
    list->setHeaderLabels(headers);
    column->addWidget(list);
    const auto fill = [&] {
        // Without the blocker, clear() would report that no item is current, and the handler below
        // would set the selection to -1 before it is used here.
        const QSignalBlocker quiet(list);
        list->clear();
        for (size_t i = 0; i < m_state.entries.size(); ++i)
            new QTreeWidgetItem(list,
                                CRelinkListState::Row(m_state.entries[i], i, m_mode, m_names));
        if (m_state.selected >= 0) list->setCurrentItem(list->topLevelItem(m_state.selected));
    };
    auto* row = new QHBoxLayout;
    QObject::connect(AddButton(dialog, row, 1037, QStringLiteral("+")), &QPushButton::clicked,
                     &dialog, [&] {
                         // The second argument tells the callback whether the binding is new
                         // (true) or an existing one to edit (false). A refused pick adds nothing.
                         ChannelBinding b;
                         if (m_pick && m_pick(b, true)) m_state.Add(b);
                         fill();
                     });
    QObject::connect(AddButton(dialog, row, 1038, QStringLiteral("...")), &QPushButton::clicked,
                     &dialog, [&] {
                         if (m_state.selected < 0) return;
                         // The callback works on a copy, so a refused pick leaves the entry as it
                         // was.
                         ChannelBinding b = m_state.entries[size_t(m_state.selected)];
                         if (m_pick && m_pick(b, false)) m_state.Update(b);
                         fill();
                     });
    QObject::connect(AddButton(dialog, row, 32822, QStringLiteral("X")), &QPushButton::clicked,
                     &dialog, [&] {
                         m_state.Remove();
                         fill();
                     });
    QObject::connect(AddButton(dialog, row, 2319, UiText(u"Up")), &QPushButton::clicked, &dialog,
                     [&] {
                         if (m_state.Move(true)) fill();
                     });
    QObject::connect(AddButton(dialog, row, 2320, UiText(u"Dn")), &QPushButton::clicked, &dialog,
                     [&] {
                         if (m_state.Move(false)) fill();
                     });
    column->addLayout(row);
    // A click on a row sets the entry that the buttons act on; a null item means no row is current
    // and gives -1.
    QObject::connect(list, &QTreeWidget::currentItemChanged, &dialog, [&](QTreeWidgetItem* item) {
        m_state.selected = item ? list->indexOfTopLevelItem(item) : -1;
    });
    // Selects the first entry before the first fill, so that the buttons have a target at once.
    if (m_state.selected < 0 && !m_state.entries.empty()) m_state.selected = 0;
    fill();
    return Finish(dialog, column);
}

QString CTargetScreensDlg::ScreenName(int32_t number) const {
    // The first screen with this number in any group wins. Without a node, or when the number is
    // not found, the line shows the fallback text, so a jump to a missing screen stays visible in
    // the list.
    if (m_node)
        for (const auto& group : m_node->Groups())
            for (const auto& screen : group.screens)
                if (int32_t(screen->Number()) == number) return screen->Name();
    return UiText(u"Screen Not Found!");
}

bool CTargetScreensDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    const ScreenPickLayout layout =
        MakeScreenPickLayout(dialog, UiText(u"Select Target Screens "));
    QVBoxLayout* column = layout.column;
    QWidget* place = layout.place;
    QListWidget* chosen = layout.chosen;
    QVBoxLayout* middle = layout.middle;
    // Guarded because the view is not owned here; the add handler tests it at each click.
    const QPointer<CPrjView> view(m_tree);
    const auto fill = [&] {
        QStringList lines;
        // Names are looked up afresh from the numbers at each redraw; the text stored in a line is
        // not used.
        for (const auto& line : m_state.lines) lines << ScreenName(line.screen);
        ShowPickedLines(chosen, lines, m_state.selected);
    };
    QObject::connect(AddButton(dialog, middle, 1037, QStringLiteral("-->")), &QPushButton::clicked,
                     &dialog, [&] {
                         // A screen of the node tree; its node must be the walk
                         // form's, whose screen numbers the jumps name.
                         if (!view || !view->IsTreeBorrowed()) return;
                         const CScreen* screen = view->GetSelectedScreen(CPrjView::kNodeTree);
                         if (!screen || screen->Kind() != CScreen::kKindScreen) return;
                         const CNode* node = view->GetSelectedRecord(CPrjView::kNodeTree);
                         // The click is passed on even for another node, since Add() does the
                         // refusing and shows the message. A null node counts as another node.
                         m_state.Add(int32_t(screen->Number()), screen->Name(),
                                     node && node == m_node, m_prompts,
                                     CToolStyleBar::String(CTargetScreensState::kIdsOtherNode));
                         fill();
                     });
    QObject::connect(AddButton(dialog, middle, 1039, QStringLiteral("<--")), &QPushButton::clicked,
                     &dialog, [&] {
                         m_state.Remove();
                         fill();
                     });
    QObject::connect(AddButton(dialog, middle, 2319, UiText(u"Up")), &QPushButton::clicked, &dialog,
                     [&] {
                         if (m_state.Move(true)) fill();
                     });
    QObject::connect(AddButton(dialog, middle, 2320, UiText(u"Dn")), &QPushButton::clicked, &dialog,
                     [&] {
                         if (m_state.Move(false)) fill();
                     });
    QObject::connect(chosen, &QListWidget::currentRowChanged, &dialog,
                     [&](int row) { m_state.selected = row; });
    fill();
    // A named local, so that the tree stays in the dialog while Finish() runs; a temporary would
    // end its loan at once. Declared after the dialog, it also ends before the dialog deletes its
    // children.
    const CBorrowedTree tree(view, place);
    return Finish(dialog, column);
}
