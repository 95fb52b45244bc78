/*
 * Builds the modal dialogs for access rights, wallpaper, target screen, screen or object settings,
 * and node settings. Each ExecWidget creates its widgets on a local QDialog, fills them from the
 * members, runs the dialog and stores the result for its caller. The two settings dialogs edit a
 * local copy of their state and write it back after OK, so the smaller dialogs they open change
 * that copy and not the state itself. Stored values that a control cannot show are kept by
 * comparing the control at OK with what it showed at the start.
 */
#include "project/screensettingsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "platform/ui/stringtable.h"
#include "project/colorbutton.h"
#include "project/mediaset.h"
#include "project/screen.h"
#include "project/treerules.h"

namespace {

// Leaves both signals unconnected, for dialogs whose OK must pass a check before it may close
// them.
QDialogButtonBox* OkCancel(QDialog& dialog) {
    return new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
}

// OK and Cancel close the dialog at once.
QDialogButtonBox* ClosingButtons(QDialog& dialog) {
    // For dialogs without such a check: their values are read after exec() returns.
    QDialogButtonBox* buttons = OkCancel(dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// Hands the same pointer back with its own type, so a widget can be created, named and assigned in
// one expression.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The state is set before the caller can connect anything, so filling the box runs no toggled
// handler.
QCheckBox* Check(QWidget* parent, const char* name, const QString& text, bool on) {
    auto* box = Named(new QCheckBox(text, parent), name);
    box->setChecked(on);
    return box;
}

QSpinBox* Spin(QWidget* parent, const char* name, int high, int value) {
    auto* box = Named(new QSpinBox(parent), name);
    // Numbers in the C locale, whatever the user's.
    box->setLocale(QLocale::c());
    // The range must come before the value: a new spin box ends at 99 and would cut a width of 640
    // down to that. A value outside the range is shown as the nearest end, so 0 appears as 1, and
    // callers must read back what is really shown.
    box->setRange(1, high);
    box->setValue(value);
    return box;
}

// The wallpaper's picture stretched over the whole button; no picture
// without a wallpaper or when its bitmap cannot be had.
void ShowWallpaper(QPushButton* button, CBitmapMediaSet* bitmaps,
                   const std::optional<ObjectBackground>& wallpaper) {
    QImage image;
    if (bitmaps && wallpaper)
        if (IBitmapMediaEntry* entry = bitmaps->AcquireBitmap(wallpaper->name, wallpaper->key)) {
            // The picture is taken before the entry is released, and each successful acquire is
            // matched by one release.
            image = entry->Image();
            entry->Release();
        }
    // One test covers a missing media set, no wallpaper, a failed acquire and an empty picture.
    // The old icon is cleared too, as the button is filled again after each choice.
    if (image.isNull()) {
        button->setIcon(QIcon());
        button->setText(QStringLiteral("..."));
        return;
    }
    button->setText(QString());
    // The icon size has to be set first because the scaling below reads it back. A button of 64 x
    // 48 gives a picture of 58 x 42, stretched without regard to its proportions.
    button->setIconSize(button->size() - QSize(6, 6));
    button->setIcon(QIcon(QPixmap::fromImage(
        image.scaled(button->iconSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
}

QPushButton* PictureButton(QWidget* parent) {
    auto* button = Named(new QPushButton(parent), "Wallpaper");
    // ShowWallpaper works from the button's size before the dialog has been laid out, so the size
    // must be fixed here and not left to the layout.
    button->setFixedSize(64, 48);
    return button;
}

}  // namespace

// ----- access rights -----

bool CAccessRightsDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CAccessRightsDlg"));
    dialog.setWindowTitle(UiText(u"Access rights"));
    auto* layout = new QVBoxLayout(&dialog);
    QCheckBox* bits[8];
    for (int i = 0; i < 8; ++i) {
        bits[i] = new QCheckBox(UiText(u"Access level %1").arg(i + 1), &dialog);
        // The object name is the control's number in decimal, as for the two buttons below, so a
        // box can be found by its id.
        bits[i]->setObjectName(QString::number(BitBoxId(i)));
        layout->addWidget(bits[i]);
    }
    // Refills the boxes from m_access, which hand-made ticks do not reach until OK. It refers to
    // the local array, which outlives the handlers' use because exec() runs inside this function.
    const auto showBits = [this, &bits] {
        for (int i = 0; i < 8; ++i) bits[i]->setChecked(m_access & (1u << i));
    };
    showBits();
    auto* row = new QHBoxLayout;
    for (const auto& [id, on, text] :
         {std::tuple{2148, false, "Turn Off All"}, std::tuple{2149, true, "Turn On All"}}) {
        auto* button = new QPushButton(UiText(QString::fromLatin1(text)), &dialog);
        button->setObjectName(QString::number(id));
        // Keeps Enter from pressing one of these buttons in place of OK.
        button->setAutoDefault(false);
        // A structured binding cannot be captured by name in C++17, so the flag is copied into a
        // capture of its own. The boxes do not follow m_access by themselves and are refilled
        // after the change.
        QObject::connect(button, &QPushButton::clicked, &dialog, [this, on = on, showBits] {
            TurnAll(on);
            showBits();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);
    layout->addWidget(ClosingButtons(dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    // Built anew from the boxes, box i giving bit i: levels 1 and 3 ticked give 1 + 4 = 5.
    uint8_t access = 0;
    for (int i = 0; i < 8; ++i)
        if (bits[i]->isChecked()) access |= uint8_t(1u << i);
    m_access = access;
    return true;
}

// ----- wallpaper -----

ObjectBackground CWallpaperDlg::ReferenceOf(const QString& group, bool library, const QString& name,
                                            uint32_t resourceId) {
    // A library bitmap is identified by its group's name and its resource id, any other by its own
    // name with key 0. The list entries and the stored wallpaper must follow the same scheme, or
    // the current one is not found below.
    return library ? ObjectBackground{group, resourceId} : ObjectBackground{name, 0};
}

bool CWallpaperDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CWallpaperDlg"));
    dialog.setWindowTitle(UiText(u"Wallpaper"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = Named(new QTreeWidget(&dialog), "Bitmaps");
    list->setHeaderHidden(true);
    // The entry of the current wallpaper: left chosen, the reference keeps
    // its own spelling.
    const QTreeWidgetItem* shown = nullptr;
    // Each entry carries its full reference in these two roles, because its text may be a bare
    // resource number and cannot be turned back into one.
    constexpr int kNameRole = Qt::UserRole + 1;
    constexpr int kKeyRole = Qt::UserRole + 2;
    if (m_bitmaps)
        for (const auto& group : m_bitmaps->Groups()) {
            // The two permanent groups speak the language; a library's
            // group shows its file name as it is.
            auto* groupItem = new QTreeWidgetItem(list, {UiText(group->Name())});
            // Enabled but not selectable: a group is a heading and stands for no bitmap.
            groupItem->setFlags(Qt::ItemIsEnabled);
            for (const CMediaItem* item : group->Items()) {
                const ObjectBackground ref = ReferenceOf(group->Name(), group->IsLibrary(),
                                                         item->Name(), item->ResourceId());
                // A library bitmap without a name would give a blank row, so its resource id is
                // shown instead.
                const QString text = group->IsLibrary() && item->Name().isEmpty()
                                         ? QString::number(item->ResourceId())
                                         : item->Name();
                auto* entry = new QTreeWidgetItem(groupItem, {text});
                entry->setData(0, kNameRole, ref.name);
                entry->setData(0, kKeyRole, ref.key);
                // Names are compared without regard to case, but the key must match exactly. The
                // entry is remembered in shown, so that OK on it leaves m_chosen untouched.
                if (m_chosen && ref.name.compare(m_chosen->name, Qt::CaseInsensitive) == 0 &&
                    ref.key == m_chosen->key) {
                    list->setCurrentItem(entry);
                    shown = entry;
                }
            }
        }
    list->expandAll();
    layout->addWidget(list);
    layout->addWidget(ClosingButtons(dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    // Nothing chosen keeps the wallpaper there was.
    if (const QTreeWidgetItem* item = list->currentItem(); item && item->parent() && item != shown)
        m_chosen =
            ObjectBackground{item->data(0, kNameRole).toString(), item->data(0, kKeyRole).toUInt()};
    // OK returns true even when nothing was picked, which is why callers also test Chosen() before
    // they use it.
    return true;
}

// ----- the target screen -----

bool CSelectScreenDlg::Accept(const CScreen* selected) {
    // Refuses an index that gives no screen, such as an empty selection, and the edited screen
    // itself, which cannot be its own target. The false return keeps the dialog open for another
    // try.
    if (!selected || selected->Number() == m_edited) {
        if (m_services.prompts) m_services.prompts->Beep();
        return false;
    }
    m_target = int32_t(selected->Number());
    return true;
}

bool CSelectScreenDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CSelectScreenDlg"));
    dialog.setWindowTitle(UiText(u"Select a target screen"));
    auto* layout = new QVBoxLayout(&dialog);
    // The node tree's own model, shown once more: the project view keeps
    // its window and its selection.
    auto* tree = Named(new QTreeView(&dialog), "NodeTree");
    tree->setHeaderHidden(true);
    // The model is shared with the project view, so a rename or drag started here would act on the
    // node tree itself.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setDragEnabled(false);
    layout->addWidget(tree);
    // Without a model the tree stays empty, and OK then finds no screen and is refused.
    if (m_services.nodeTree) {
        tree->setModel(m_services.nodeTree);
        tree->expandAll();
        // The sign is tested before the conversion: -1, meaning no target, would otherwise be
        // looked up as screen 4294967295.
        if (m_target >= 0 && m_services.indexOf)
            if (const QModelIndex at = m_services.indexOf(uint32_t(m_target)); at.isValid())
                tree->setCurrentIndex(at);
    }
    QDialogButtonBox* buttons = OkCancel(dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK is wired by hand so that the dialog closes only when Accept has taken the screen.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QModelIndex current = tree->currentIndex();
        const CScreen* screen =
            current.isValid() && m_services.screenAt ? m_services.screenAt(current) : nullptr;
        if (Accept(screen)) dialog.accept();
    });
    // Any end other than OK gives the caller back the target it came with.
    const int32_t before = m_target;
    if (dialog.exec() == QDialog::Accepted) return true;
    m_target = before;
    return false;
}

// ----- screen, object, block and pasted background -----

CScreenSettingsDlg::CScreenSettingsDlg(ScreenSettings state, int templateId)
    : m_state(std::move(state)), m_template(templateId) {
    // The mode decides which controls exist: 0 for a screen, 1 for an object or a pasted
    // background, 2 for a block. A pasted background also has no size group. An unknown id becomes
    // the screen template, and m_template is rewritten so that later tests of it agree with the
    // mode.
    switch (templateId) {
        case kObjectTemplate:
            m_mode = 1;
            break;
        case kPasteBackgroundTemplate:
            m_mode = 1;
            m_noSize = true;
            break;
        case kBlockTemplate:
            m_mode = 2;
            break;
        default:
            m_template = kScreenTemplate;
            m_mode = 0;
            break;
    }
}

// Only a screen and a pasted background have other settings to fall back on. For objects and
// blocks the box is not made, and their colour and wallpaper stay enabled.
bool CScreenSettingsDlg::HasBackgroundBox() const {
    return m_template == kScreenTemplate || m_template == kPasteBackgroundTemplate;
}

// Entry 0 is "none", F2 (code 113) is entry 1 and F12 (123) is entry 11. Any other key also gives
// 0, so the caller must not take entry 0 as proof that no key is stored.
int CScreenSettingsDlg::HotKeyEntry(uint32_t vk) {
    return vk >= kVkF2 && vk <= kVkF12 ? int(vk - 112) : 0;
}

// The inverse of HotKeyEntry for entries 1 to 11: entry 4 gives 116, which is F5. Entry 0, and -1
// for an empty choice, give 0.
uint32_t CScreenSettingsDlg::HotKeyOfEntry(int entry) {
    return entry >= 1 && entry <= 11 ? uint32_t(entry) + 112 : 0;
}

// The position in this list is the entry number the two functions above work with, so F2 has to
// stay directly behind "none".
QStringList CScreenSettingsDlg::HotKeyEntries() {
    QStringList out{UiText(u"none")};
    for (int f = 2; f <= 12; ++f) out << QStringLiteral("F%1").arg(f);
    return out;
}

// The digits follow nine other entries, so '5' stands at 9 + 5 = 14. OK takes the character from
// the entry's text, so each entry must be exactly one character long.
QStringList CScreenSettingsDlg::FilterEntries() {
    QStringList out;
    for (const char* e : {" ", "M", "W", "E", "I", "A", "R", "S", "Y"})
        out << QString::fromLatin1(e);
    for (char c = '0'; c <= '9'; ++c) out << QString(QChar(c));
    for (const char* e : {"_", "-", "!", "?", "*"}) out << QString::fromLatin1(e);
    return out;
}

// A character the list lacks gives -1 from indexOf and is shown as the blank first entry. The
// stored character survives, because OK compares entries before it writes.
int CScreenSettingsDlg::FilterEntry(uint8_t c) {
    const int at = int(FilterEntries().indexOf(QString(QChar(c))));
    return std::max(0, at);
}

// Passes when no key is set, when there is no way to look one up, or when no screen is reported
// for it. Otherwise it names that screen in a warning and clears the key in s, so the caller has
// to reset its list to match.
bool CScreenSettingsDlg::CheckHotKey(ScreenSettings& s) const {
    if (s.hotKey == 0 || !m_services.hotKeyUser) return true;
    const CScreen* other = m_services.hotKeyUser(s.hotKey);
    if (!other) return true;
    QString text = m_services.keyUsedFormat;
    text.replace(QStringLiteral("%s"), other->Name());
    if (m_services.prompts)
        m_services.prompts->Message(text, m_services.noticeCaption, PromptButtons::Ok,
                                    PromptIcon::Warning);
    s.hotKey = 0;
    return false;
}

// No target gives an empty name. A target whose screen cannot be found keeps the text already
// shown, which is empty when the dialog opens.
QString CScreenSettingsDlg::JumpTargetName(int32_t target, const QString& shown) const {
    if (target < 0) return QString();
    const CScreen* screen =
        m_services.screenByNumber ? m_services.screenByNumber(uint32_t(target)) : nullptr;
    return screen ? screen->Name() : shown;
}

bool CScreenSettingsDlg::ExecWidget(QWidget* parent) {
    // The handlers below change this copy by reference, and m_state is replaced only after OK. The
    // analog flag is saved separately because its box writes straight to the member.
    ScreenSettings s = m_state;
    bool analog = m_analog;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CScreenSettingsDlg"));
    // The pasted background's title ends on a blank, as the system spells it.
    const char* titles[] = {"Current Screen Settings", "Background", "Settings",
                            "Paste Background "};
    const int titleIndex = m_template == kObjectTemplate            ? 1
                           : m_template == kBlockTemplate           ? 2
                           : m_template == kPasteBackgroundTemplate ? 3
                                                                    : 0;
    dialog.setWindowTitle(UiText(QString::fromLatin1(titles[titleIndex])));
    auto* layout = new QVBoxLayout(&dialog);

    // Background: colour and wallpaper, taken from the node (or, pasted,
    // from the screen) while the box is on.
    auto* background = new QGroupBox(UiText(u"Background"), &dialog);
    auto* backgroundLayout = new QHBoxLayout(background);
    QCheckBox* useNodeBackground = nullptr;
    if (HasBackgroundBox()) {
        useNodeBackground =
            Check(background, "UseNodeBackground",
                  m_template == kPasteBackgroundTemplate ? UiText(u"Use Screen Settings")
                                                         : UiText(u"Use Node Settings"),
                  s.useNodeBackground);
        backgroundLayout->addWidget(useNodeBackground);
    }
    auto* colour = Named(new CColorButton(m_services.prompts, background), "Color");
    colour->SetPalette(m_services.palette);
    colour->SetIndex(s.background);
    backgroundLayout->addWidget(colour);
    QCheckBox* useWallpaper =
        Check(background, "UseWallpaper", UiText(u"Use Wallpaper"), s.useWallpaper);
    backgroundLayout->addWidget(useWallpaper);
    QPushButton* picture = PictureButton(background);
    backgroundLayout->addWidget(picture);
    layout->addWidget(background);
    ShowWallpaper(picture, m_services.bitmaps, s.wallpaper);
    // Own colour and wallpaper can be edited only while the box is off, or when there is no such
    // box. The pointers are captured by value, so the handler does not depend on this function's
    // variables.
    const auto updateBackgroundControls = [=] {
        const bool own = !useNodeBackground || !useNodeBackground->isChecked();
        colour->setEnabled(own);
        useWallpaper->setEnabled(own);
        picture->setEnabled(own);
    };
    updateBackgroundControls();
    if (useNodeBackground)
        QObject::connect(useNodeBackground, &QCheckBox::toggled, &dialog, updateBackgroundControls);
    QObject::connect(picture, &QPushButton::clicked, &dialog, [&, picture] {
        if (!m_services.prompts) return;
        CWallpaperDlg wallpaper(m_services.bitmaps, s.wallpaper);
        // Cancel, or an OK with nothing chosen, leaves the wallpaper in s alone.
        if (!m_services.prompts->RunModal(wallpaper) || !wallpaper.Chosen()) return;
        s.wallpaper = wallpaper.Chosen();
        ShowWallpaper(picture, m_services.bitmaps, s.wallpaper);
    });

    // Size.
    QCheckBox* useNodeSize = nullptr;
    QSpinBox* width = nullptr;
    QSpinBox* height = nullptr;
    // What the controls showed: a stored value they cannot show (a side
    // beyond the spins, a key or filter character the lists lack) is kept
    // unless the user changes the control.
    CSize shownSize;
    int shownHotKey = 0;
    int shownFilter = 0;
    // Without this group width and height stay null, which the OK handler tests before it reads
    // them.
    if (!m_noSize) {
        auto* size = new QGroupBox(UiText(u"Resolution"), &dialog);
        auto* sizeLayout = new QFormLayout(size);
        if (m_mode == 0) {
            useNodeSize = Check(size, "UseNodeSize", UiText(u"Use Node Settings"), s.useNodeSize);
            sizeLayout->addRow(useNodeSize);
        }
        width = Spin(size, "Width", kMaxSide, s.width);
        height = Spin(size, "Height", kMaxSide, s.height);
        // Read back from the spins and not from s, as they may have clamped the value: a stored
        // width of 0 shows as 1, still reads 1 at OK, and so remains 0.
        shownSize = CSize(width->value(), height->value());
        sizeLayout->addRow(UiText(u"Width"), width);
        sizeLayout->addRow(UiText(u"Height"), height);
        layout->addWidget(size);
        if (useNodeSize) {
            // Run once by hand as well, because the box was set before the handler was connected.
            const auto updateSizeControls = [=] {
                width->setEnabled(!useNodeSize->isChecked());
                height->setEnabled(!useNodeSize->isChecked());
            };
            updateSizeControls();
            QObject::connect(useNodeSize, &QCheckBox::toggled, &dialog, updateSizeControls);
        }
    }

    if (m_mode == 2) {
        QCheckBox* box = Check(&dialog, "AnalogChannel", UiText(u"Analog channel"), analog);
        // Stored at once, as the box is clicked.
        QObject::connect(box, &QCheckBox::toggled, &dialog, [this](bool on) { m_analog = on; });
        layout->addWidget(box);
    }

    // The screen's own controls.
    QCheckBox* start = nullptr;
    QComboBox* hotKey = nullptr;
    QComboBox* filter = nullptr;
    QCheckBox* useFilter = nullptr;
    QCheckBox* notAcknowledged = nullptr;
    QCheckBox* showOnJump = nullptr;
    // Start screen, access, hot key, filter and jump target exist for screens only; for the other
    // templates these pointers stay null.
    if (m_mode == 0) {
        auto* run = new QGroupBox(UiText(u"Run time"), &dialog);
        auto* runLayout = new QFormLayout(run);
        start = Check(run, "StartScreen", UiText(u"Start Screen"), s.start);
        runLayout->addRow(start);
        auto* access = Named(new QPushButton(UiText(u"Access Rights.."), run), "AccessRights");
        runLayout->addRow(access);
        QObject::connect(access, &QPushButton::clicked, &dialog, [&] {
            if (!m_services.prompts) return;
            CAccessRightsDlg rights(s.access);
            // The rights go into the working copy, so cancelling this dialog later drops them too.
            if (m_services.prompts->RunModal(rights)) s.access = rights.Access();
        });
        hotKey = Named(new QComboBox(run), "HotKey");
        hotKey->addItems(HotKeyEntries());
        hotKey->setCurrentIndex(HotKeyEntry(s.hotKey));
        // A stored key outside F2 to F12 shows as entry 0, and this remembered entry is what
        // protects it at OK.
        shownHotKey = hotKey->currentIndex();
        runLayout->addRow(UiText(u"Hot key"), hotKey);
        filter = Named(new QComboBox(run), "Filter");
        filter->addItems(FilterEntries());
        filter->setCurrentIndex(FilterEntry(s.alarms.filterChar));
        shownFilter = filter->currentIndex();
        useFilter = Check(run, "UseFilter", UiText(u"Use Filter"), s.alarms.useFilter);
        notAcknowledged = Check(run, "NotAcknowledged", UiText(u"Not Acknowledged"),
                                s.alarms.notAcknowledgedOnly);
        showOnJump = Check(run, "ShowOnJump", UiText(u"Show on Jump"), s.alarms.showOnJump);
        runLayout->addRow(UiText(u"Filter"), filter);
        runLayout->addRow(useFilter);
        runLayout->addRow(notAcknowledged);
        runLayout->addRow(showOnJump);

        auto* jumpRow = new QHBoxLayout;
        auto* jumpName =
            Named(new QLabel(JumpTargetName(s.jumpTarget, QString()), run), "JumpTarget");
        jumpName->setMinimumWidth(120);
        auto* change = Named(new QPushButton(UiText(u"Change.."), run), "ChangeJumpTarget");
        auto* clear = Named(new QPushButton(UiText(u"Clear"), run), "ClearJumpTarget");
        jumpRow->addWidget(jumpName, 1);
        jumpRow->addWidget(change);
        jumpRow->addWidget(clear);
        runLayout->addRow(new QLabel(UiText(u"Proportional jump to screen by right click:"), run));
        runLayout->addRow(jumpRow);
        QObject::connect(change, &QPushButton::clicked, &dialog, [&, jumpName] {
            if (!m_services.prompts) return;
            // The edited screen's number is passed along so that the selection can refuse it, and
            // the present target so that it can be preselected.
            CSelectScreenDlg select(m_services, m_editedNumber, s.jumpTarget);
            if (!m_services.prompts->RunModal(select)) return;
            s.jumpTarget = select.Target();
            jumpName->setText(JumpTargetName(s.jumpTarget, jumpName->text()));
        });
        QObject::connect(clear, &QPushButton::clicked, &dialog, [&, jumpName] {
            // Clears the working copy only; the record keeps its target unless the settings are
            // accepted and applied.
            s.jumpTarget = -1;
            jumpName->clear();
        });
        layout->addWidget(run);
    }

    QDialogButtonBox* buttons = OkCancel(dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Gathers the controls into s and closes the dialog only if the hot key passes. After a
    // refusal s keeps what was gathered, and the next OK reads the controls again.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (useNodeBackground) s.useNodeBackground = useNodeBackground->isChecked();
        s.useWallpaper = useWallpaper->isChecked();
        s.background = colour->Index();
        if (start) s.start = start->isChecked();
        // The filter list and its three boxes are created together, so one null test covers all
        // four.
        if (filter) {
            if (filter->currentIndex() != shownFilter)
                s.alarms.filterChar = uint8_t(filter->currentText().at(0).toLatin1());
            s.alarms.useFilter = useFilter->isChecked();
            s.alarms.notAcknowledgedOnly = notAcknowledged->isChecked();
            s.alarms.showOnJump = showOnJump->isChecked();
        }
        if (m_mode == 0) {
            if (useNodeSize) s.useNodeSize = useNodeSize->isChecked();
            // While the node's size is in use the spins are disabled, and the screen's own numbers
            // in s are left as they were.
            if (width && !s.useNodeSize) {
                if (width->value() != shownSize.cx) s.width = std::max(1, width->value());
                if (height->value() != shownSize.cy) s.height = std::max(1, height->value());
            }
            if (hotKey->currentIndex() != shownHotKey)
                s.hotKey = HotKeyOfEntry(hotKey->currentIndex());
            // CheckHotKey has already cleared the key in s; the list is set to "none" to agree
            // with it, and the dialog stays open.
            if (!CheckHotKey(s)) {
                hotKey->setCurrentIndex(0);
                return;
            }
        } else if (width) {
            // Objects, blocks and their like have no node size to choose and no hot key to check,
            // so a changed side is taken directly.
            if (width->value() != shownSize.cx) s.width = width->value();
            if (height->value() != shownSize.cy) s.height = height->value();
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) {
        // The analog box has written to the member on each click, so Cancel must put the first
        // value back.
        m_analog = analog;
        return false;
    }
    m_state = s;
    return true;
}

// ----- node -----

QStringList CNodeScreenDlg::ResolutionTexts() {
    // The position is the size choice itself: radio button i stores sizeChoice i, and the last
    // one, 6, is the custom size.
    return {QStringLiteral("640x480"),  QStringLiteral("800x600"),   QStringLiteral("1024x768"),
            QStringLiteral("1152x864"), QStringLiteral("1280x1024"), QStringLiteral("1600x1200"),
            UiText(u"Custom")};
}

bool CNodeScreenDlg::ExecWidget(QWidget* parent) {
    NodeSettings s = m_state;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CNodeScreenDlg"));
    dialog.setWindowTitle(UiText(u"Node Screen Settings"));
    auto* layout = new QVBoxLayout(&dialog);

    auto* resolution = new QGroupBox(UiText(u"Resolution"), &dialog);
    auto* resolutionLayout = new QVBoxLayout(resolution);
    const QStringList texts = ResolutionTexts();
    std::vector<QRadioButton*> radios;
    for (int i = 0; i < int(texts.size()); ++i) {
        auto* radio = new QRadioButton(texts[i], resolution);
        radio->setObjectName(QStringLiteral("Resolution%1").arg(i));
        // A choice outside the list is drawn to its nearest end, so 9 selects the custom size and
        // -1 the first resolution. The radio buttons share a parent, which lets Qt keep just one
        // of them checked.
        radio->setChecked(i == std::clamp(s.sizeChoice, 0, 6));
        resolutionLayout->addWidget(radio);
        radios.push_back(radio);
    }
    auto* custom = new QFormLayout;
    // The spins stay enabled whichever resolution is selected. Choice and custom size are stored
    // side by side, and ApplyNodeSettings hands both to SizeOfChoice.
    QSpinBox* width =
        Spin(resolution, "Width", kMaxSide, std::clamp<int>(s.customSize.cx, 1, kMaxSide));
    QSpinBox* height =
        Spin(resolution, "Height", kMaxSide, std::clamp<int>(s.customSize.cy, 1, kMaxSide));
    custom->addRow(UiText(u"Width"), width);
    custom->addRow(UiText(u"Height"), height);
    resolutionLayout->addLayout(custom);
    // A custom side beyond the spins is kept unless the user changes it.
    const CSize shownSize(width->value(), height->value());
    layout->addWidget(resolution);

    // The box is on as soon as any one of the caption bits is set in the stored style.
    QCheckBox* caption =
        Check(&dialog, "Caption", UiText(u"Caption"), (s.windowStyle & kCaptionBits) != 0);
    QCheckBox* alarm = Check(&dialog, "AlarmWindow", UiText(u"Alarm window"), s.alarmWindow);
    layout->addWidget(caption);
    layout->addWidget(alarm);

    auto* background = new QGroupBox(UiText(u"Background"), &dialog);
    auto* backgroundLayout = new QHBoxLayout(background);
    auto* colour = Named(new CColorButton(m_services.prompts, background), "Color");
    colour->SetPalette(m_services.palette);
    colour->SetIndex(s.background);
    QCheckBox* useWallpaper =
        Check(background, "UseWallpaper", UiText(u"Use Wallpaper"), s.usesWallpaper);
    QPushButton* picture = PictureButton(background);
    backgroundLayout->addWidget(colour);
    backgroundLayout->addWidget(useWallpaper);
    backgroundLayout->addWidget(picture);
    layout->addWidget(background);
    ShowWallpaper(picture, m_services.bitmaps, s.wallpaper);
    // The choice goes into s at once but reaches m_state only at the end, so Cancel here also
    // undoes a wallpaper picked on the way.
    QObject::connect(picture, &QPushButton::clicked, &dialog, [&, picture] {
        if (!m_services.prompts) return;
        CWallpaperDlg wallpaper(m_services.bitmaps, s.wallpaper);
        if (!m_services.prompts->RunModal(wallpaper) || !wallpaper.Chosen()) return;
        s.wallpaper = wallpaper.Chosen();
        ShowWallpaper(picture, m_services.bitmaps, s.wallpaper);
    });

    layout->addWidget(ClosingButtons(dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    // The widgets can still be read after exec() because the dialog is a local object and lives
    // until this function returns.
    s.usesWallpaper = useWallpaper->isChecked();
    for (int i = 0; i < int(radios.size()); ++i)
        if (radios[size_t(i)]->isChecked()) s.sizeChoice = i;
    // Each side is compared by itself, so changing the height does not replace a stored width that
    // the spin could not show.
    if (width->value() != shownSize.cx) s.customSize.cx = width->value();
    if (height->value() != shownSize.cy) s.customSize.cy = height->value();
    s.alarmWindow = alarm->isChecked();
    s.windowStyle = WindowStyleOf(caption->isChecked());
    s.background = colour->Index();
    m_state = s;
    return true;
}
