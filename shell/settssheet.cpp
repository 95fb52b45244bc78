#include "shell/settssheet.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/io/cnumbers.h"
#include "platform/ui/stringtable.h"

int CDrawPage::Limit(std::optional<int> typed, Range range) {
    if (!typed) return range.high;
    return std::clamp(*typed, range.low, range.high);
}

void CDrawPage::Load(const EditorSettings& s) {
    snapValue = s.snapValue;
    useSnap = s.useSnap;
    sensZone = s.sensZone;
    undoDepth = s.undoDepth;
    gridStep = s.gridStep;
    useGrid = s.useGrid;
}

void CDrawPage::Store(EditorSettings& s) const {
    s.snapValue = Limit(snapValue, kSnapRange);
    s.useSnap = useSnap;
    s.sensZone = Limit(sensZone, kSensZoneRange);
    s.undoDepth = Limit(undoDepth, kUndoRange);
    s.gridStep = Limit(gridStep, kGridRange);
    s.useGrid = useGrid;
}

QString CPrintPage::FormatMargin(float margin) {
    return FormatC("%.2f", double(margin));
}

float CPrintPage::ParseMargin(const QString& text) {
    const QByteArray bytes = text.left(kMaxTextLength).toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    double value = 0;
    const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (stop == p || ec == std::errc::invalid_argument || std::isnan(value)) return 0.0f;
    if (negative) value = -value;
    // Out of range of a double reads as the largest magnitude.
    if (ec == std::errc::result_out_of_range) value = negative ? -HUGE_VAL : HUGE_VAL;
    if (!(value >= 0)) return 0.0f;
    return value > kMaxMargin ? kMaxMargin : float(value);
}

void CPrintPage::Load(const EditorSettings& s) {
    left = s.print.leftMargin;
    right = s.print.rightMargin;
    top = s.print.topMargin;
    bottom = s.print.bottomMargin;
    background = s.print.background;
}

void CPrintPage::Store(EditorSettings& s) const {
    const auto limit = [](float m) { return m >= 0 ? std::min(m, kMaxMargin) : 0.0f; };
    s.print.leftMargin = limit(left);
    s.print.rightMargin = limit(right);
    s.print.topMargin = limit(top);
    s.print.bottomMargin = limit(bottom);
    s.print.background = background;
}

SettingsChanges CompareSettings(const EditorSettings& before, const EditorSettings& after) {
    SettingsChanges c;
    c.undoDepth = before.undoDepth != after.undoDepth;
    c.grid = before.gridStep != after.gridStep || before.useGrid != after.useGrid;
    c.bufferSize = before.alarmBufferSize != after.alarmBufferSize;
    return c;
}

void CSettsSheet::Load(const EditorSettings& s) {
    m_loaded = s;
    m_draw.Load(s);
    m_print.Load(s);
    m_alarms.Load(s);
}

EditorSettings CSettsSheet::Result() const {
    EditorSettings s = m_loaded;
    m_draw.Store(s);
    m_print.Store(s);
    s.alarmBufferSize = CSvDoc::ClampAlarmBufferSize(m_alarms.bufferSize);
    return s;
}

namespace {

// The edit with its spin buttons: the buttons keep to the range, while
// any whole number may be typed; OK limits it.
class RangeSpin : public QSpinBox {
public:
    RangeSpin(QWidget* parent, CDrawPage::Range range, int value) : QSpinBox(parent) {
        setLocale(QLocale::c());
        setRange(range.low, range.high);
        setValue(value);
        // A value loaded from outside the range shows as it is.
        lineEdit()->setText(QString::number(value));
    }
    // nullopt when the text is no number.
    std::optional<int> Typed() const { return Number(lineEdit()->text()); }
    static std::optional<int> Number(const QString& text) {
        const auto n = ParseIntC(text.trimmed());
        if (!n) return std::nullopt;
        return int(std::clamp<long long>(*n, INT32_MIN, INT32_MAX));
    }

protected:
    QValidator::State validate(QString& text, int&) const override {
        const QString t = text.trimmed();
        if (t.isEmpty() || t == QStringLiteral("-")) return QValidator::Intermediate;
        const auto n = ParseIntC(t);
        if (!n) return QValidator::Invalid;
        return *n >= minimum() && *n <= maximum() ? QValidator::Acceptable
                                                  : QValidator::Intermediate;
    }
    // Leaving the edit limits the number as OK does.
    void fixup(QString& text) const override {
        text =
            QString::number(CDrawPage::Limit(Number(text), CDrawPage::Range{minimum(), maximum()}));
    }
};

}  // namespace

bool CSettsSheet::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CSettsSheet"));
    dialog.setWindowTitle(m_caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    layout->addWidget(tabs);

    // Draw
    auto* draw = new QWidget(tabs);
    draw->setObjectName(QStringLiteral("CDrawPage"));
    auto* drawForm = new QFormLayout(draw);
    const auto spin = [&](const char* name, CDrawPage::Range range, int value) {
        auto* box = new RangeSpin(draw, range, value);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    const auto check = [](QWidget* page, const char* name, const QString& text, bool on) {
        auto* box = new QCheckBox(text, page);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
        return box;
    };
    RangeSpin* snap = spin("Snap", CDrawPage::kSnapRange, m_draw.snapValue);
    QCheckBox* useSnap = check(draw, "UseSnap", UiText(u"Use snap"), m_draw.useSnap);
    RangeSpin* sens = spin("SensZone", CDrawPage::kSensZoneRange, m_draw.sensZone);
    RangeSpin* undo = spin("UndoDepth", CDrawPage::kUndoRange, m_draw.undoDepth);
    RangeSpin* grid = spin("GridStep", CDrawPage::kGridRange, m_draw.gridStep);
    QCheckBox* useGrid = check(draw, "UseGrid", UiText(u"Use grid"), m_draw.useGrid);
    drawForm->addRow(UiText(u"Snap"), snap);
    drawForm->addRow(useSnap);
    drawForm->addRow(UiText(u"Sensitive zone size"), sens);
    drawForm->addRow(UiText(u"Undo depth"), undo);
    drawForm->addRow(UiText(u"Grid step"), grid);
    drawForm->addRow(useGrid);
    tabs->addTab(draw, UiText(u"Draw"));

    // Print
    auto* print = new QWidget(tabs);
    print->setObjectName(QStringLiteral("CPrintPage"));
    auto* printLayout = new QVBoxLayout(print);
    auto* margins = new QGroupBox(UiText(u"Margins (in sm)"), print);
    auto* marginForm = new QFormLayout(margins);
    const auto marginEdit = [&](const char* name, float value) {
        auto* edit = new QLineEdit(CPrintPage::FormatMargin(value), margins);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(CPrintPage::kMaxTextLength);
        return edit;
    };
    QLineEdit* left = marginEdit("Left", m_print.left);
    QLineEdit* right = marginEdit("Right", m_print.right);
    QLineEdit* top = marginEdit("Top", m_print.top);
    QLineEdit* bottom = marginEdit("Bottom", m_print.bottom);
    marginForm->addRow(UiText(u"Left"), left);
    marginForm->addRow(UiText(u"Right"), right);
    marginForm->addRow(UiText(u"Top"), top);
    marginForm->addRow(UiText(u"Bottom"), bottom);
    printLayout->addWidget(margins);
    QCheckBox* background =
        check(print, "PrintBackground", UiText(u"Print Background"), m_print.background);
    printLayout->addWidget(background);
    printLayout->addStretch();
    tabs->addTab(print, UiText(u"Print"));

    // Alarms
    auto* alarms = new QWidget(tabs);
    alarms->setObjectName(QStringLiteral("CAlarmSets"));
    auto* alarmForm = new QFormLayout(alarms);
    auto* buffer = new QSpinBox(alarms);
    buffer->setObjectName(QStringLiteral("BufferSize"));
    buffer->setLocale(QLocale::c());
    buffer->setRange(CSvDoc::kMinAlarmBufferSize, CSvDoc::kMaxAlarmBufferSize);
    buffer->setValue(m_alarms.bufferSize);
    alarmForm->addRow(UiText(u"Buffer size"), buffer);
    tabs->addTab(alarms, UiText(u"Alarms"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;

    m_draw.snapValue = CDrawPage::Limit(snap->Typed(), CDrawPage::kSnapRange);
    m_draw.useSnap = useSnap->isChecked();
    m_draw.sensZone = CDrawPage::Limit(sens->Typed(), CDrawPage::kSensZoneRange);
    m_draw.undoDepth = CDrawPage::Limit(undo->Typed(), CDrawPage::kUndoRange);
    m_draw.gridStep = CDrawPage::Limit(grid->Typed(), CDrawPage::kGridRange);
    m_draw.useGrid = useGrid->isChecked();
    // A margin left as it was shown keeps its stored digits beyond "%.2f".
    const auto margin = [](const QLineEdit* edit, float stored) {
        return edit->text() == CPrintPage::FormatMargin(stored)
                   ? stored
                   : CPrintPage::ParseMargin(edit->text());
    };
    m_print.left = margin(left, m_print.left);
    m_print.right = margin(right, m_print.right);
    m_print.top = margin(top, m_print.top);
    m_print.bottom = margin(bottom, m_print.bottom);
    m_print.background = background->isChecked();
    m_alarms.bufferSize = buffer->value();
    return true;
}
