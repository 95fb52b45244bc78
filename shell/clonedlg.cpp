/*
 * Takes the settings for making copies from spin boxes and radio buttons, and holds the rules for
 * accepting them apart from the widgets. ExecWidget builds the widget over the state object and
 * runs it modally; the widget's constructor reads the state and its accept hands raw texts back to
 * OnOK. OnOK parses them through SpinValue and writes the fields, where the caller finds the new
 * values once ExecWidget returns true.
 */
#include "shell/clonedlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ui/stringtable.h"

// ----- state -----

void CCloneDlg::OnInitDialog() {
    // Only the mode starts afresh; counts, spaces and direction survive from an earlier run on the
    // same object.
    autoBindingMode = 0;
}

bool CCloneDlg::ModeEnabled(int mode) const {
    if (mode < 0 || mode > 2) return false;
    // Without permission even mode 0 is disabled, so the whole group is greyed with None still
    // checked.
    if (!autoBindingAllowed) return false;
    return mode != 1 || byChannelsAllowed;
}

std::optional<int> CCloneDlg::SpinValue(const QString& text, int lo, int hi) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    const bool negative = t[0] == u'-';
    if (negative) ++i;
    if (i == t.size()) return std::nullopt;
    int64_t value = 0;
    bool digit = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // Commas are skipped wherever they follow a digit, without checking groups of three:
        // "1,000" and "10,00" both give 1000, while ",5" is refused.
        if (c == u',' && digit) continue;
        if (c < u'0' || c > u'9') return std::nullopt;
        digit = true;
        value = value * 10 + (c - u'0');
        // With hi 32767, "99999" is cut to 32768, which the range test below still refuses.
        // Further digits are cut back again, so a text of any length can be read to its end.
        if (value > int64_t(hi) + 1) value = int64_t(hi) + 1;  // out of range; no overflow
    }
    // "-0" passes where lo is 0; any other negative number falls below both ranges used here.
    if (negative) value = -value;
    if (value < lo || value > hi) return std::nullopt;
    return int(value);
}

bool CCloneDlg::OnOK(const QString& columnsText, const QString& rowsText,
                     const QString& horizontalText, const QString& verticalText, int mode,
                     bool upChosen) {
    const std::optional<int> c = SpinValue(columnsText, kMinCount, kMaxCount);
    const std::optional<int> r = SpinValue(rowsText, kMinCount, kMaxCount);
    const std::optional<int> h = SpinValue(horizontalText, kMinSpace, kMaxSpace);
    const std::optional<int> v = SpinValue(verticalText, kMinSpace, kMaxSpace);
    // All four are parsed before any field is written, so a refusal leaves the state as it was.
    if (!c || !r || !h || !v) {
        Beep();
        return false;
    }
    columns = *c;
    rows = *r;
    horizontalSpace = *h;
    verticalSpace = *v;
    autoBindingMode = ModeEnabled(mode) ? mode : 0;
    up = upChosen;
    return true;
}

void CCloneDlg::Beep() {
    if (m_prompts)
        m_prompts->Beep();
    else
        QApplication::beep();
}

bool CCloneDlg::ExecWidget(QWidget* parent) {
    CCloneDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- widget -----

namespace {

QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range comes first: a new QSpinBox spans 0 to 99 and setValue would cut a larger count to
    // that.
    spin->setRange(lo, hi);
    spin->setValue(value);
    spin->setGroupSeparatorShown(false);
    return spin;
}

}  // namespace

CCloneDlgWidget::CCloneDlgWidget(CCloneDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    // Reset before any button is built, since autoBindingMode later indexes m_mode and must lie
    // within 0..2.
    dialog.OnInitDialog();
    setWindowTitle(UiText(u"Clone"));
    m_columns = Spin(this, "columns", CCloneDlg::kMinCount, CCloneDlg::kMaxCount, dialog.columns);
    m_rows = Spin(this, "rows", CCloneDlg::kMinCount, CCloneDlg::kMaxCount, dialog.rows);
    m_hSpace = Spin(this, "horizontalSpace", CCloneDlg::kMinSpace, CCloneDlg::kMaxSpace,
                    dialog.horizontalSpace);
    m_vSpace = Spin(this, "verticalSpace", CCloneDlg::kMinSpace, CCloneDlg::kMaxSpace,
                    dialog.verticalSpace);
    auto* counts = new QFormLayout;
    counts->addRow(UiText(u"Columns count:"), m_columns);
    counts->addRow(UiText(u"Rows count:"), m_rows);
    counts->addRow(UiText(u"Horizontal space:"), m_hSpace);
    counts->addRow(UiText(u"Vertical space:"), m_vSpace);

    auto* direction = new QGroupBox(UiText(u"Clone:"), this);
    m_up = new QRadioButton(UiText(u"up"), direction);
    m_down = new QRadioButton(UiText(u"down"), direction);
    m_up->setObjectName(UiText(u"up"));
    m_down->setObjectName(UiText(u"down"));
    (dialog.up ? m_up : m_down)->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);

    auto* binding = new QGroupBox(UiText(u"Auto binding"), this);
    auto* bindingLayout = new QVBoxLayout(binding);
    const char* names[3] = {"None", "By channels", "By attributes"};
    const char* objectNames[3] = {"none", "byChannels", "byAttributes"};
    auto* group = new QButtonGroup(this);
    for (int mode = 0; mode < 3; ++mode) {
        m_mode[mode] = new QRadioButton(UiText(QString::fromLatin1(names[mode])), binding);
        m_mode[mode]->setObjectName(QString::fromLatin1(objectNames[mode]));
        m_mode[mode]->setEnabled(dialog.ModeEnabled(mode));
        group->addButton(m_mode[mode], mode);
        bindingLayout->addWidget(m_mode[mode]);
    }
    m_mode[dialog.autoBindingMode]->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCloneDlgWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCloneDlgWidget::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(direction);
    layout->addWidget(binding);
    layout->addWidget(buttons);
    m_columns->setFocus();
}

void CCloneDlgWidget::accept() {
    int mode = 0;
    for (int m = 0; m < 3; ++m)
        if (m_mode[m]->isChecked()) {
            mode = m;
            break;
        }
    // The texts go over rather than the spin values, so OnOK decides what counts as a number. A
    // refusal closes the dialog through reject, so exec does not return Accepted.
    if (m_dialog.OnOK(m_columns->text(), m_rows->text(), m_hSpace->text(), m_vSpace->text(), mode,
                      m_up->isChecked()))
        QDialog::accept();
    else
        QDialog::reject();
}
