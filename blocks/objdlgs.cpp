#include "blocks/objdlgs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "blocks/toolstylebar.h"

bool CObjInfoDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(QStringLiteral("Object information"));
    auto* column = new QVBoxLayout(&dialog);
    auto* lib = new QLabel(QStringLiteral("Library: ") + library, &dialog);
    lib->setObjectName(QString::number(kLibrary));
    auto* obj = new QLabel(QStringLiteral("Object: ") + object, &dialog);
    obj->setObjectName(QString::number(kObject));
    column->addWidget(lib);
    column->addWidget(obj);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    column->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}

bool CNameDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(QStringLiteral("Enter object name"));
    auto* column = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(name, &dialog);
    edit->setObjectName(QString::number(kEdit));
    edit->setMaxLength(kMaxName);
    column->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    name = edit->text().left(kMaxName);
    return true;
}

bool CCompareErrorDlg::OnFind(int row) {
    chosenFileName.clear();
    if (row >= 0 && row < int(libraries.size())) chosenFileName = libraries[size_t(row)].fileName;
    return true;
}

bool CCompareErrorDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(QStringLiteral("Compare error"));
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(
        QStringLiteral("Pattern not found. Confirm search in currently loaded libraries:"),
        &dialog));
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QString::number(kList));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({CToolStyleBar::String(kIdsName), CToolStyleBar::String(kIdsFileName)});
    for (const Library& l : libraries)
        list->addTopLevelItem(new QTreeWidgetItem({l.name, l.fileName}));
    list->header()->resizeSection(0, list->viewport()->width() / 2);
    column->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* find = buttons->addButton(QStringLiteral("Find"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    QObject::connect(find, &QPushButton::clicked, &dialog, [this, list, &dialog] {
        QTreeWidgetItem* current = list->currentItem();
        if (OnFind(current ? list->indexOfTopLevelItem(current) : -1)) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    chosenFileName.clear();
    return dialog.exec() == QDialog::Accepted;
}
