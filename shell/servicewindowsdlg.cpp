#include "shell/servicewindowsdlg.h"
#include "platform/ui/stringtable.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

bool CServiceWindowsDlg::IsEnabled(Box box, bool fullScreen) {
    switch (box) {
        case kProject:
        case kContents:
            return fullScreen;
        case kStatus:
            return !fullScreen;
        default:
            return true;
    }
}

const char* CServiceWindowsDlg::BoxName(Box box) {
    static const char* const names[kBoxCount] = {"ProjectStructure", "Dynamics", "Statics",
                                                 "SystemToolbar",    "Service",  "Status",
                                                 "ScreenContents"};
    return names[box];
}

QString CServiceWindowsDlg::BoxText(Box box) {
    static const char* const texts[kBoxCount] = {"Project Structure", "Dynamics", "Statics",
                                                 "System Toolbar",    "Service",  "Status",
                                                 "Screen contents"};
    return UiText(QString::fromLatin1(texts[box]));
}

bool CServiceWindowsDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CServiceWindowsDlg"));
    dialog.setWindowTitle(UiText(u"Service Windows"));
    auto* layout = new QVBoxLayout(&dialog);
    QCheckBox* boxes[kBoxCount];
    for (int i = 0; i < kBoxCount; ++i) {
        const Box box = Box(i);
        boxes[i] = new QCheckBox(BoxText(box), &dialog);
        boxes[i]->setObjectName(QString::fromLatin1(BoxName(box)));
        boxes[i]->setChecked(m_state.checked[i]);
        boxes[i]->setEnabled(IsEnabled(box, m_state.fullScreen));
        layout->addWidget(boxes[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    for (int i = 0; i < kBoxCount; ++i) m_state.checked[i] = boxes[i]->isChecked();
    return true;
}
