#include "project/settingsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QSpinBox>

namespace {

QSpinBox* Spin(QWidget* parent, int low, int high, int value) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

QCheckBox* Check(QWidget* parent, const QString& text, bool on) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(on);
    return box;
}

QDialogButtonBox* Buttons(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// Virtual-key codes of F2 .. F12.
constexpr uint32_t kVkF2 = 0x71;
constexpr uint32_t kVkF12 = 0x7B;

}  // namespace

bool CScreenSettingsDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Screen settings"));
    auto* form = new QFormLayout(&dialog);
    ScreenSettings& s = m_state;
    auto* nodeSize = Check(&dialog, QStringLiteral("Node size"), s.useNodeSize);
    auto* width = Spin(&dialog, 0, ScreenSettings::kMaxSide, s.width);
    auto* height = Spin(&dialog, 0, ScreenSettings::kMaxSide, s.height);
    auto* nodeBackground = Check(&dialog, QStringLiteral("Node background"), s.useNodeBackground);
    auto* wallpaper = Check(&dialog, QStringLiteral("Wallpaper"), s.useWallpaper);
    auto* colour = Spin(&dialog, 0, 255, s.background);
    auto* access = Spin(&dialog, 0, 255, s.access);
    auto* hotKey = new QComboBox(&dialog);
    hotKey->addItem(QStringLiteral("None"), 0u);
    for (uint32_t vk = kVkF2; vk <= kVkF12; ++vk)
        hotKey->addItem(QStringLiteral("F%1").arg(vk - kVkF2 + 2), vk);
    hotKey->setCurrentIndex(std::max(0, hotKey->findData(s.hotKey)));
    auto* jump = Spin(&dialog, -1, 65535, s.jumpTarget);
    auto* start = Check(&dialog, QStringLiteral("Start screen"), s.start);
    form->addRow(nodeSize);
    form->addRow(QStringLiteral("Width"), width);
    form->addRow(QStringLiteral("Height"), height);
    form->addRow(nodeBackground);
    form->addRow(wallpaper);
    form->addRow(QStringLiteral("Background colour"), colour);
    form->addRow(QStringLiteral("Access"), access);
    form->addRow(QStringLiteral("Hot key"), hotKey);
    form->addRow(QStringLiteral("Right-click jump"), jump);
    form->addRow(start);
    form->addRow(Buttons(dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    s.useNodeSize = nodeSize->isChecked();
    s.width = width->value();
    s.height = height->value();
    s.useNodeBackground = nodeBackground->isChecked();
    s.useWallpaper = wallpaper->isChecked();
    s.background = uint16_t(colour->value());
    s.access = uint8_t(access->value());
    s.hotKey = hotKey->currentData().toUInt();
    s.jumpTarget = jump->value();
    s.start = start->isChecked();
    return true;
}

bool CNodeScreenDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Node settings"));
    auto* form = new QFormLayout(&dialog);
    NodeSettings& s = m_state;
    auto* size = new QComboBox(&dialog);
    for (const char* text : {"640 x 480", "800 x 600", "1024 x 768", "1152 x 864", "1280 x 1024",
                             "1600 x 1200", "Other"})
        size->addItem(QString::fromLatin1(text));
    size->setCurrentIndex(s.sizeChoice);
    auto* width = Spin(&dialog, 1, ScreenSettings::kMaxSide, s.customSize.cx);
    auto* height = Spin(&dialog, 1, ScreenSettings::kMaxSide, s.customSize.cy);
    auto* colour = Spin(&dialog, 0, 255, s.background);
    auto* wallpaper = Check(&dialog, QStringLiteral("Wallpaper"), s.usesWallpaper);
    auto* alarms = Check(&dialog, QStringLiteral("Alarm window"), s.alarmWindow);
    form->addRow(QStringLiteral("Size"), size);
    form->addRow(QStringLiteral("Width"), width);
    form->addRow(QStringLiteral("Height"), height);
    form->addRow(QStringLiteral("Background colour"), colour);
    form->addRow(wallpaper);
    form->addRow(alarms);
    form->addRow(Buttons(dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    s.sizeChoice = size->currentIndex();
    s.customSize = CSize(width->value(), height->value());
    s.background = uint16_t(colour->value());
    s.usesWallpaper = wallpaper->isChecked();
    s.alarmWindow = alarms->isChecked();
    return true;
}

QString CFileChooserDlg::QtFilter() const {
    return m_filter.section(u'|', 0, 0);
}

bool CFileChooserDlg::ExecWidget(QWidget* parent) {
    m_path = QFileDialog::getOpenFileName(parent, QString(), m_folder, QtFilter());
    return !m_path.isEmpty();
}
