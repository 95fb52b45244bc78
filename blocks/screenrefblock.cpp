/*
 * Lets the user edit the ordered screen list and three options of a screen-reference form. Values
 * are loaded from the form into a widget-free state, edited through check boxes, a two-column list
 * and four buttons, and written back on apply. The state also exists while no controls do, so
 * loading and applying work either way, and building the controls shows whatever was loaded
 * before. Picking screens runs in a modal dialog that edits its own copy of the list, which
 * replaces the block's list only when the dialog is accepted. List rows and stored entries share
 * one index, so the list is rebuilt after every change of the entries.
 */
#include "blocks/screenrefblock.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "blocks/borrowedtree.h"
#include "blocks/toolstylebar.h"
#include "forms/screenrefctl.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"

// ----- CScreenRefState -----

void CScreenRefState::LoadFromItem(const CScreenRefCtl& form) {
    screens = form.Screens();
    options = form.Options();
    current = 0;
}

// The index is set after the list, so it refers to the new entries.
void CScreenRefState::ApplyToItem(CScreenRefCtl& form) const {
    form.SetOptions(options);
    form.SetScreens(screens);
    form.SetCurrentIndex(0);
}

// An entry that is not found still gets a row. Row n therefore always stands for screens[n], which
// the current index relies on.
std::vector<CScreenRefState::Row> CScreenRefState::Rows(const ScreenLookup& lookup) const {
    std::vector<Row> rows;
    for (int32_t number : screens) {
        const std::optional<RefScreenInfo> screen = lookup ? lookup(number) : std::nullopt;
        if (screen)
            rows.push_back({screen->name, screen->group});
        else
            rows.push_back({QStringLiteral("???"), QStringLiteral("???")});
    }
    return rows;
}

// An empty list passes the first test and ends at the range check, returning false without a
// message.
bool CScreenRefState::Remove(IPrompts& prompts, const QString& text) {
    if (screens.size() == 1) {
        prompts.Message(text, QString(), PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    if (current < 0 || current >= int(screens.size())) return false;
    screens.erase(screens.begin() + current);
    // With three entries and current 2, the erase leaves two and current becomes 1. With current 0
    // it stays 0 and names the entry that followed.
    current = std::clamp(current, 0, std::max(0, int(screens.size()) - 1));
    return true;
}

// With entries A, B, C and current 1, moving up gives B, A, C, and current 1 now names A. The
// first entry cannot go up nor the last one down; both return false and change nothing.
bool CScreenRefState::Move(bool up) {
    if (current < 0 || current >= int(screens.size())) return false;
    const int other = up ? current - 1 : current + 1;
    if (other < 0 || other >= int(screens.size())) return false;
    std::swap(screens[size_t(current)], screens[size_t(other)]);
    return true;
}

// No value means there is no size to propose: an empty list, "Keep Size" off, no lookup, or a
// first screen that is not found.
std::optional<CSize> CScreenRefState::DefaultSize(const ScreenLookup& lookup) const {
    if (screens.empty() || !Option(CScreenRefCtl::kKeepSize) || !lookup) return std::nullopt;
    const std::optional<RefScreenInfo> first = lookup(screens.front());
    if (!first) return std::nullopt;
    const CRect r = CScreenRefCtl::AdjustedToWindowFrame(
        CRect(0, 0, first->size.cx, first->size.cy), Option(CScreenRefCtl::kCaption));
    // Taken as differences, because the adjusted rectangle need not start at 0, 0.
    return CSize(r.right - r.left, r.bottom - r.top);
}

// The options keep their values; only the list and the index are reset.
void CScreenRefState::Clear() {
    screens.clear();
    current = 0;
}

// ----- CSelScreensState and the dialog -----

bool CSelScreensState::Add(const CScreen& screen, const QString& text, const CScreen* activeScreen,
                           IPrompts& prompts, const QString& cannotUse) {
    // Not the screen being edited, nor one of another node.
    if (&screen == activeScreen || (activeScreen && screen.Node() != activeScreen->Node()) ||
        screen.Kind() != CScreen::kKindScreen) {
        // Without an active screen the node is not compared and only the kind of screen decides.
        prompts.Message(cannotUse, QString(), PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    // Duplicates are not checked, so a screen may be listed more than once.
    lines.push_back({int32_t(screen.Number()), text});
    return true;
}

bool CSelScreensState::Remove() {
    if (selected < 0 || selected >= int(lines.size())) return false;
    lines.erase(lines.begin() + selected);
    // Removing the last of three lines moves the selection from 2 to 1. Removing a sole line
    // leaves -1, which means no selection and makes the next call return false.
    selected = std::min(selected, int(lines.size()) - 1);
    return true;
}

std::vector<int32_t> CSelScreensState::Screens() const {
    std::vector<int32_t> out;
    for (const Line& line : lines) out.push_back(line.screen);
    return out;
}

// An entry left out here also disappears from the block's list once the dialog is accepted.
CSelScreensDlg::CSelScreensDlg(std::vector<int32_t> screens, const ScreenLookup& lookup,
                               CPrjView* tree, const CScreen* active, IPrompts& prompts)
    : m_tree(tree), m_active(active), m_prompts(prompts) {
    // Screens that no longer exist are not offered again.
    for (int32_t number : screens)
        if (const std::optional<RefScreenInfo> screen = lookup ? lookup(number) : std::nullopt)
            m_state.lines.push_back({number, screen->name});
}

// The buttons change m_state at once and Cancel does not undo that, so the caller may use the
// state only when this returns true.
bool CSelScreensDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    const ScreenPickLayout layout =
        MakeScreenPickLayout(dialog, UiText(u"Select screens for jump"));
    QListWidget* chosen = layout.chosen;
    QVBoxLayout* middle = layout.middle;
    // Becomes null if the view is destroyed while the dialog runs; the add button tests it before
    // each use.
    const QPointer<CPrjView> view(m_tree);
    const auto fill = [&] {
        QStringList lines;
        for (const CSelScreensState::Line& line : m_state.lines) lines << line.text;
        ShowPickedLines(chosen, lines, m_state.selected);
    };
    const auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), &dialog);
        b->setObjectName(QString::number(id));
        middle->addWidget(b);
        return b;
    };
    QObject::connect(button(1037, "-->"), &QPushButton::clicked, &dialog, [&] {
        // A screen of the node tree, while the node tree is the one lent.
        if (!view || view->BorrowedTree() != view->NodeTreeView()) return;
        const CScreen* screen = view->GetSelectedScreen(CPrjView::kNodeTree);
        if (!screen) return;
        if (m_state.Add(*screen, screen->Name(), m_active, m_prompts,
                        CToolStyleBar::String(CSelScreensState::kIdsCannotUse)))
            fill();
    });
    QObject::connect(button(1039, "<--"), &QPushButton::clicked, &dialog, [&] {
        // Read again from the list, so the line removed is the one the user sees as current.
        m_state.selected = chosen->currentRow();
        if (m_state.Remove()) fill();
    });
    middle->addStretch(1);
    QObject::connect(chosen, &QListWidget::currentRowChanged, &dialog,
                     [&](int row) { m_state.selected = row; });
    fill();
    // Declared after the dialog, so it is destroyed first, while the dialog's widgets still exist.
    const CBorrowedTree tree(view, layout.place);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout.column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

// ----- CScreenRefBlock -----

CScreenRefBlock::CScreenRefBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

// Finds a box by its id in decimal, the object name BuildControls gives it. Null while the
// controls are not built.
QCheckBox* CScreenRefBlock::Check(int id) const {
    return findChild<QCheckBox*>(QString::number(id));
}

void CScreenRefBlock::LoadFromItem(const CScreenRefCtl& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

void CScreenRefBlock::ApplyToItem(CScreenRefCtl& form) {
    if (HasControls()) {
        // A click on "Use Channel Value" only marks the block modified, so this is where its bit
        // reaches the state. A box that is not found leaves its bit as it was.
        for (const auto& [id, bit] : {std::pair{kUseChannelValue, CScreenRefCtl::kUseChannelValue},
                                      std::pair{kKeepSize, CScreenRefCtl::kKeepSize},
                                      std::pair{kCaption, CScreenRefCtl::kCaption}})
            if (QCheckBox* box = Check(id)) m_state.SetOption(bit, box->isChecked());
    }
    m_state.ApplyToItem(form);
}

// Also moves the current entry back to the first. On false the array is left untouched.
bool CScreenRefBlock::GetDefaultSize(int size[2]) {
    m_state.current = 0;
    const std::optional<CSize> s = m_state.DefaultSize(m_hooks.lookup);
    if (!s) return false;
    size[0] = s->cx;
    size[1] = s->cy;
    return true;
}

// Clearing the list reports a null current item, which the handler connected in BuildControls
// ignores.
void CScreenRefBlock::ResetContents() {
    m_state.Clear();
    if (m_list) m_list->clear();
}

bool CScreenRefBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    // Laid out for the longest texts of every language.
    constexpr int kGap = 8;
    // Makes one option box and returns the size it takes up, from which the caller places the next
    // control. It listens to clicked, which setChecked does not emit, so a refresh never marks the
    // block modified.
    const auto check = [this](int id, QStringView text, uint32_t bit, int x, int y, int minX = 0) {
        auto* box = new QCheckBox(UiText(text), this);
        box->setObjectName(QString::number(id));
        connect(box, &QCheckBox::clicked, this, [this, bit](bool on) {
            // "Use Channel Value" is read when the block applies.
            if (bit != CScreenRefCtl::kUseChannelValue) m_state.SetOption(bit, on);
            SetModified();
        });
        return FitEveryLanguage(box, text, std::max(x, minX), y);
    };
    int y = 2;
    y += check(kUseChannelValue, u"Use Channel Value", CScreenRefCtl::kUseChannelValue, 4, y)
             .height();
    const QSize keep = check(kKeepSize, u"Keep Size", CScreenRefCtl::kKeepSize, 4, y);
    // Starts 8 pixels after the first box but not left of 100: a width of 80 gives 92, raised to
    // 100, while a width of 120 gives 132.
    const QSize caption =
        check(kCaption, u"Caption", CScreenRefCtl::kCaption, 4 + keep.width() + kGap, y, 100);
    y += std::max(keep.height(), caption.height()) + 2;
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kList));
    m_list->setGeometry(4, y, 170, 110);
    m_list->setColumnCount(2);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({CToolStyleBar::String(CScreenRefState::kIdsScreen),
                             CToolStyleBar::String(CScreenRefState::kIdsGroup)});
    m_list->header()->resizeSection(0, 84);
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item is null when the list is emptied; the stored index then stays.
        if (item) m_state.current = m_list->indexOfTopLevelItem(item);
    });
    const std::pair<int, const char*> buttons[] = {
        {kAdd, "+"}, {kRemove, "X"}, {kUp, "Up"}, {kDown, "Dn"}};
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(UiText(QString::fromLatin1(text)), this);
        b->setObjectName(QString::number(id));
        // The list ends at x 174 and the buttons start at 178. They are stacked from the list's
        // top in steps of 20, 18 high with a gap of 2.
        b->setGeometry(178, y, 30, 18);
        y += 20;
    }
    SetButtonBitmap(this, kUp, 32743);
    SetButtonBitmap(this, kDown, 32742);
    connect(qobject_cast<QPushButton*>(Button(kAdd)), &QPushButton::clicked, this,
            &CScreenRefBlock::OnAdd);
    connect(qobject_cast<QPushButton*>(Button(kRemove)), &QPushButton::clicked, this,
            &CScreenRefBlock::OnRemove);
    connect(qobject_cast<QPushButton*>(Button(kUp)), &QPushButton::clicked, this,
            [this] { OnMove(true); });
    connect(qobject_cast<QPushButton*>(Button(kDown)), &QPushButton::clicked, this,
            [this] { OnMove(false); });
    RefreshControls();
    // Filling the controls is not an edit by the user.
    ClearModified();
    return true;
}

void CScreenRefBlock::RefreshControls() {
    if (!m_list) return;
    for (const auto& [id, bit] : {std::pair{kUseChannelValue, CScreenRefCtl::kUseChannelValue},
                                  std::pair{kKeepSize, CScreenRefCtl::kKeepSize},
                                  std::pair{kCaption, CScreenRefCtl::kCaption}})
        if (QCheckBox* box = Check(id)) box->setChecked(m_state.Option(bit));
    FillRows();
}

void CScreenRefBlock::FillRows() {
    if (!m_list) return;
    // Keeps the rebuild from reaching the current-item handler, so m_state.current survives it and
    // can select its row again below.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const CScreenRefState::Row& row : m_state.Rows(m_hooks.lookup))
        m_list->addTopLevelItem(new QTreeWidgetItem({row.screen, row.group}));
    // topLevelItem gives null for an index outside the list, so an empty list simply has no
    // current row.
    if (QTreeWidgetItem* item = m_list->topLevelItem(m_state.current)) m_list->setCurrentItem(item);
}

void CScreenRefBlock::OnAdd() {
    IPrompts& prompts = m_hooks.prompts ? *m_hooks.prompts : Bar()->Prompts();
    CSelScreensDlg dialog(m_state.screens, m_hooks.lookup, m_hooks.tree,
                          m_hooks.activeScreen ? m_hooks.activeScreen() : nullptr, prompts);
    if (prompts.RunModal(dialog)) {
        m_state.screens = dialog.State().Screens();
        // The list was replaced as a whole, so the old index could name another entry or none.
        m_state.current = 0;
        FillRows();
    }
    SetModified();
}

void CScreenRefBlock::OnRemove() {
    IPrompts& prompts = m_hooks.prompts ? *m_hooks.prompts : Bar()->Prompts();
    if (!m_state.Remove(prompts, CToolStyleBar::String(CScreenRefState::kIdsEnterOneScreen)))
        return;
    FillRows();
    // With the focus in the list, Insert and Delete keep reaching the event filter.
    if (m_list) m_list->setFocus();
    SetModified();
}

void CScreenRefBlock::OnMove(bool up) {
    if (!m_state.Move(up)) return;
    // Selects the row at the unchanged index, which now shows the neighbour.
    FillRows();
    SetModified();
}

// Runs the add and remove work for keys pressed in the list. A key handled here returns true and
// never reaches the list; other events go on to the base class.
bool CScreenRefBlock::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the list is being destroyed it is no list.
    if (event->type() == QEvent::KeyPress && watched == m_list &&
        ListEditKey(
            event, [this] { OnAdd(); }, [this] { OnRemove(); }))
        return true;
    return CStyleBlock::eventFilter(watched, event);
}
