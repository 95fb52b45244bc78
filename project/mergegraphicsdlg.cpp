/*
 * Asks in a modal dialog which of three merge modes to use and keeps the answer in mergeMode. The
 * caller sets mergeMode and nodeText before ExecWidget and reads mergeMode after it returns true.
 * Captions come through Text, which tries the supplied string table first and falls back to
 * built-in English.
 */
#include "project/mergegraphicsdlg.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

QString CMergeGraphicsDlg::Text(uint32_t id) const {
    QString text = m_text ? m_text(id) : QString();
    if (!text.isEmpty()) return text;
    switch (id) {
        case kIdsCaption:
            return QStringLiteral("Merging graphics");
        case kIdsFirstMode:
            return QStringLiteral("Replace entire base");
        case kIdsFirstMode + 1:
            return QStringLiteral("Replace similar screens");
        case kIdsFirstMode + 2:
            return QStringLiteral("Combine similar screens");
        default:
            return {};
    }
}

bool CMergeGraphicsDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(Text(kIdsCaption));
    auto* layout = new QVBoxLayout(&dialog);
    if (!nodeText.isEmpty()) {
        auto* label = new QLabel(nodeText, &dialog);
        label->setObjectName(QStringLiteral("node"));
        layout->addWidget(label);
    }
    auto* group = new QButtonGroup(&dialog);
    for (int mode = 0; mode < 3; ++mode) {
        auto* button = new QRadioButton(Text(kIdsFirstMode + uint32_t(mode)), &dialog);
        button->setObjectName(QString::number(kIdsFirstMode + uint32_t(mode)));
        // The mode doubles as the button's id in the group, so checkedId gives the mode back
        // directly; mode 2 has the object name "2300".
        group->addButton(button, mode);
        layout->addWidget(button);
    }
    // A mergeMode outside 0 to 2 finds no button, so the dialog opens with nothing chosen.
    if (QAbstractButton* chosen = group->button(mergeMode)) chosen->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel returns before mergeMode is written, so the earlier mode stays.
    if (dialog.exec() != QDialog::Accepted) return false;
    // OK without a choice keeps the mode.
    if (group->checkedId() >= 0) mergeMode = group->checkedId();
    return true;
}
