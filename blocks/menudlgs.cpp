/*
 * Runs the two modal dialogs that give a user-menu entry its text and hot key. Each dialog class
 * holds the values and the checks; a widget built for one run reads and writes them through a
 * reference. The key dialog closes on the first key it takes, and the entry dialog can open it and
 * adopt the result if the key is in the hot-key table. The fields count only after a run that
 * ended with OK, since some of them change while the dialog is still open.
 */
#include "blocks/menudlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "blocks/toolstylebar.h"
#include "forms/keynames.h"
#include "platform/ui/stringtable.h"
#include "shell/emulationmenu.h"

namespace {
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;
}  // namespace

// ----- CKeyPressDlg -----

bool CKeyPressDlg::OnKeyDown(uint32_t vk, bool altDown, bool ctrlDown, bool shiftDown) {
    // A refused key leaves the fields alone and the dialog waiting: for Ctrl+F5 the press of Ctrl
    // arrives first and is passed over, then F5 arrives with ctrlDown set and is taken.
    if (vk == 0 || vk == kVkShift || vk == kVkControl || vk == kVkMenu) return false;
    virtualKey = uint8_t(vk);
    alt = altDown;
    ctrl = ctrlDown;
    shift = shiftDown;
    GetKeyName(vk, name, 32);
    return true;
}

namespace {

class KeyPressWidget : public QDialog {
public:
    KeyPressWidget(CKeyPressDlg& d, QWidget* parent) : QDialog(parent), m_d(d) {
        setWindowTitle(UiText(u"Press a key combination"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(UiText(u"Press a key combination"), this));
        // "Close" takes no key: it cancels.
        auto* close = new QPushButton(UiText(u"Close"), this);
        close->setObjectName(QStringLiteral("1"));
        // Without focus the button cannot swallow Space or Enter, which must reach the dialog as
        // possible hot keys.
        close->setFocusPolicy(Qt::NoFocus);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(close);
    }

protected:
    bool event(QEvent* e) override {
        // Every key, Tab included, comes here before the dialog's own use.
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            // Escape keeps its usual meaning and rejects the dialog, so it cannot be taken as a
            // hot key here.
            if (key->key() == Qt::Key_Escape) return QDialog::event(e);
            const Qt::KeyboardModifiers mods = key->modifiers();
            const uint32_t vk = VirtualKeyOfQtKey(key->key(), mods & Qt::KeypadModifier);
            if (m_d.OnKeyDown(vk, mods & Qt::AltModifier, mods & Qt::ControlModifier,
                              mods & Qt::ShiftModifier))
                accept();
            // A key that was not taken is consumed too; otherwise QDialog would act on Enter or
            // Tab itself.
            return true;
        }
        return QDialog::event(e);
    }

private:
    CKeyPressDlg& m_d;
};

}  // namespace

bool CKeyPressDlg::ExecWidget(QWidget* parent) {
    KeyPressWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- CMenuItemDlg -----

std::vector<CMenuItemDlg::KeyLine> CMenuItemDlg::KeyLines() {
    std::vector<KeyLine> lines;
    for (uint8_t vk : HotKeyTable()) {
        QString name;
        if (GetKeyName(vk, name)) lines.push_back({name, vk});
    }
    return lines;
}

int CMenuItemDlg::CurrentLine() const {
    const std::vector<KeyLine> lines = KeyLines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].virtualKey == virtualKey) return int(i);
    return -1;
}

void CMenuItemDlg::Refuse() {
    if (m_prompts)
        m_prompts->Message(CToolStyleBar::String(kIdsBadKey), QString(), PromptButtons::Ok,
                           PromptIcon::Warning);
}

bool CMenuItemDlg::DirectTyping() {
    if (!m_prompts) return false;
    CKeyPressDlg press;
    if (!m_prompts->RunModal(press)) return false;
    // The check comes before the copying, so a cancelled or refused key leaves the entry's key and
    // modifiers as they were. A missing modifier passes here and is caught in Accept.
    if (FindVirtualKey(press.virtualKey) < 0) {
        Refuse();
        return false;
    }
    virtualKey = press.virtualKey;
    alt = press.alt;
    ctrl = press.ctrl;
    shift = press.shift;
    return true;
}

bool CMenuItemDlg::Accept() {
    text = text.left(kMaxText);
    // One modifier is enough: a table key with Shift alone passes, the same key with no modifier
    // is refused.
    if (FindVirtualKey(virtualKey) < 0 || !(alt || ctrl || shift)) {
        Refuse();
        return false;
    }
    return true;
}

namespace {

class MenuItemWidget : public QDialog {
public:
    MenuItemWidget(CMenuItemDlg& d, QWidget* parent) : QDialog(parent), m_d(d) {
        setWindowTitle(UiText(u"Menu item"));
        auto* layout = new QFormLayout(this);
        m_text = new QLineEdit(d.text, this);
        m_text->setObjectName(QStringLiteral("2329"));
        m_text->setMaxLength(CMenuItemDlg::kMaxText);
        layout->addRow(UiText(u"Text:"), m_text);
        m_key = new QComboBox(this);
        m_key->setObjectName(QStringLiteral("2330"));
        for (const CMenuItemDlg::KeyLine& line : CMenuItemDlg::KeyLines())
            m_key->addItem(line.name, int(line.virtualKey));
        layout->addRow(UiText(u"Key:"), m_key);
        auto* modifiers = new QGroupBox(UiText(u"Modificators"), this);
        auto* boxes = new QHBoxLayout(modifiers);
        m_ctrl = Box(QStringLiteral("Ctrl"), 2331, boxes);
        m_shift = Box(QStringLiteral("Shift"), 2332, boxes);
        m_alt = Box(QStringLiteral("Alt"), 2333, boxes);
        layout->addRow(modifiers);
        auto* typing = new QPushButton(UiText(u"Direct typing..."), this);
        typing->setObjectName(QStringLiteral("2148"));
        layout->addRow(typing);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &MenuItemWidget::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addRow(buttons);
        // Connected after the lines were added, because the first item added to an empty combo box
        // becomes current and would overwrite the entry's key. Index -1, no line chosen, leaves
        // the key alone.
        connect(m_key, &QComboBox::currentIndexChanged, this, [this](int line) {
            if (line >= 0) m_d.virtualKey = uint8_t(m_key->itemData(line).toInt());
        });
        connect(typing, &QPushButton::clicked, this, [this] {
            if (m_d.DirectTyping()) Show();
        });
        Show();
    }
    // Overrides QDialog::accept so that a refusal keeps the dialog open. The key is not read here,
    // as the combo box handler stored it on selection; that change stays in the object even after
    // Cancel.
    void accept() override {
        m_d.text = m_text->text();
        m_d.alt = m_alt->isChecked();
        m_d.ctrl = m_ctrl->isChecked();
        m_d.shift = m_shift->isChecked();
        if (m_d.Accept()) QDialog::accept();
    }

private:
    // The keys' names are those on the keys, in every language.
    QCheckBox* Box(const QString& text, int id, QHBoxLayout* layout) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::number(id));
        layout->addWidget(box);
        return box;
    }
    void Show() {
        const uint8_t key = m_d.virtualKey;
        m_key->setCurrentIndex(m_d.CurrentLine());
        // Changing the index can run the handler that writes virtualKey, so the key is put back
        // afterwards. A key without a line shows an empty box but is kept.
        m_d.virtualKey = key;
        m_alt->setChecked(m_d.alt);
        m_ctrl->setChecked(m_d.ctrl);
        m_shift->setChecked(m_d.shift);
    }

    CMenuItemDlg& m_d;
    QLineEdit* m_text;
    QComboBox* m_key;
    QCheckBox* m_ctrl;
    QCheckBox* m_shift;
    QCheckBox* m_alt;
};

}  // namespace

bool CMenuItemDlg::ExecWidget(QWidget* parent) {
    MenuItemWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}
