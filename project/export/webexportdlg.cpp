/*
 * Runs a modal form for the web export settings and keeps what was entered only once it proves
 * usable. ExecWidget fills the widgets from m_settings and blocks until the dialog closes.
 * Pressing OK gathers the widgets into a fresh settings object and passes it to OnOK, which
 * validates it and then either stores it or shows the reason for refusing. Captions come through
 * Text, which prefers the caller's string table and falls back on the built-in English.
 */
#include "project/export/webexportdlg.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kIdsPictures = 22121;
constexpr uint32_t kIdsTool = 22122;
constexpr uint32_t kIdsPack = 22123;
constexpr uint32_t kIdsWidth = 22124;
constexpr uint32_t kIdsHeight = 22125;
constexpr uint32_t kIdsTitle = 22126;
constexpr uint32_t kIdsObject = 22127;
constexpr uint32_t kIdsIndex = 22128;
constexpr uint32_t kIdsBrowse = 22129;

// Fallback captions; an id not listed here gives an empty string.
QString English(uint32_t id) {
    switch (id) {
        case CWebExportDlg::kIdsCaption:
            return QStringLiteral("Convert the node for WEB-Zelnar");
        case kIdsPictures:
            return QStringLiteral("Pictures folder:");
        case kIdsTool:
            return QStringLiteral("Archive tool:");
        case kIdsPack:
            return QStringLiteral("Pack the pictures into an archive");
        case kIdsWidth:
            return QStringLiteral("Applet width:");
        case kIdsHeight:
            return QStringLiteral("Applet height:");
        case kIdsTitle:
            return QStringLiteral("Page title:");
        case kIdsObject:
            return QStringLiteral("Runtime object:");
        case kIdsIndex:
            return QStringLiteral("Write the page as index.htm");
        case kIdsBrowse:
            return QStringLiteral("Browse...");
        default:
            return {};
    }
}

}  // namespace

QString CWebExportDlg::Text(uint32_t id) const {
    // Calling an empty std::function throws, hence the test first. An empty answer from the table
    // counts as a missing text.
    const QString text = m_text ? m_text(id) : QString();
    return text.isEmpty() ? English(id) : text;
}

// m_settings changes only when validation passes, so a refusal leaves the earlier settings whole.
bool CWebExportDlg::OnOK(const WebExportSettings& entered) {
    const WebExportSettings::Problem problem = entered.Validate();
    if (problem != WebExportSettings::kUsable) {
        // Problem texts lie in the string table in the order of the enum values: value 1 takes
        // kIdsFirstProblem itself, value 3 the id two above it. Reordering the enum would pair
        // problems with the wrong messages.
        QString text = m_text ? m_text(WebExportSettings::kIdsFirstProblem + problem - 1) : QString();
        if (text.isEmpty()) text = WebExportSettings::ProblemText(problem);
        // Without prompts the refusal is silent, but still returns false.
        if (m_prompts)
            m_prompts->Message(text, Text(kIdsCaption), PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    m_settings = entered;
    return true;
}

bool CWebExportDlg::ExecWidget(QWidget* parent) {
    // The dialog lives on the stack and owns its widgets as their parent, so nothing is deleted by
    // hand.
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(Text(kIdsCaption));
    const WebExportSettings& s = m_settings;
    const auto edit = [&](const char* name, const QString& value, int length) {
        auto* line = new QLineEdit(value, &dialog);
        line->setObjectName(QString::fromLatin1(name));
        line->setMaxLength(length);
        return line;
    };
    const auto spin = [&](const char* name, int value) {
        auto* box = new QSpinBox(&dialog);
        box->setObjectName(QString::fromLatin1(name));
        // The range must precede the value: a spin box starts with 0 to 99 and would clamp a width
        // of 640 to 99.
        box->setRange(1, 32767);
        box->setValue(value);
        return box;
    };
    QLineEdit* pictures = edit("pictures", s.picturesFolder, WebExportSettings::kMaxFolderLength);
    QLineEdit* tool = edit("tool", s.archiveTool, WebExportSettings::kMaxToolLength);
    auto* browse = new QPushButton(Text(kIdsBrowse), &dialog);
    browse->setObjectName(QStringLiteral("browse"));
    auto* pack = new QCheckBox(Text(kIdsPack), &dialog);
    pack->setObjectName(QStringLiteral("pack"));
    pack->setChecked(s.pack);
    QSpinBox* width = spin("width", s.width);
    QSpinBox* height = spin("height", s.height);
    QLineEdit* title = edit("title", s.title, WebExportSettings::kMaxTitleLength);
    QLineEdit* object = edit("object", s.objectName, WebExportSettings::kMaxTitleLength);
    auto* index = new QCheckBox(Text(kIdsIndex), &dialog);
    index->setObjectName(QStringLiteral("index"));
    index->setChecked(s.indexPage);

    auto* toolRow = new QHBoxLayout;
    toolRow->addWidget(tool, 1);
    toolRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(Text(kIdsPictures), pictures);
    form->addRow(Text(kIdsTool), toolRow);
    form->addRow(QString(), pack);
    form->addRow(Text(kIdsWidth), width);
    form->addRow(Text(kIdsHeight), height);
    form->addRow(Text(kIdsTitle), title);
    form->addRow(Text(kIdsObject), object);
    form->addRow(QString(), index);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);

    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, tool] {
        const QString chosen =
            QFileDialog::getOpenFileName(&dialog, QString(), tool->text(), QString());
        if (!chosen.isEmpty()) tool->setText(chosen);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Accepting goes through OnOK instead of straight to QDialog::accept, which is what keeps the
    // dialog open after a refusal. Capturing locals by reference works because exec() returns
    // before they go out of scope.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Starting from a copy carries over any setting that has no widget here.
        WebExportSettings entered = m_settings;
        entered.picturesFolder = pictures->text().trimmed();
        entered.archiveTool = tool->text().trimmed();
        entered.pack = pack->isChecked();
        entered.width = width->value();
        entered.height = height->value();
        // The title keeps its outer spaces, unlike the other text fields.
        entered.title = title->text();
        entered.objectName = object->text().trimmed();
        entered.indexPage = index->isChecked();
        if (OnOK(entered)) dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}
