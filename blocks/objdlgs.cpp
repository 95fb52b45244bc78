/*
 * Builds three modal dialogs in code and holds the decisions behind their buttons. Each ExecWidget
 * creates its widgets under a dialog on the stack, names the main ones by control id, runs it and
 * leaves any answer in the object's fields. The button logic sits in OnOK, OnFind and
 * OnAddToLibrary, which touch no widgets of their own dialog and so can be called without showing
 * it. The compare dialog nests the name dialog: adding a form to a library runs CNameDlg through
 * the prompts, with a check bound to the chosen library.
 */
#include "blocks/objdlgs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "blocks/toolstylebar.h"
#include "items/objectctl.h"
#include "platform/ui/stringtable.h"
#include "project/libraries/libraryobjects.h"
#include "project/node.h"
#include "project/screen.h"

bool CObjInfoDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(UiText(u"Object information"));
    auto* column = new QVBoxLayout(&dialog);
    auto* lib = new QLabel(UiText(u"Library:") + u' ' + library, &dialog);
    lib->setObjectName(QString::number(kLibrary));
    auto* obj = new QLabel(UiText(u"Object:") + u' ' + object, &dialog);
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
    dialog.setWindowTitle(UiText(u"Enter object name"));
    auto* column = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(name, &dialog);
    edit->setObjectName(QString::number(kEdit));
    edit->setMaxLength(kMaxName);
    column->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    // OK was wired straight to accept above; that connection has to go, or a refused name would
    // close the dialog as well.
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, edit, &dialog] {
        // A refused name keeps the dialog open.
        if (OnOK(edit->text()))
            dialog.accept();
        else
            QApplication::beep();
    });
    edit->setFocus();
    return dialog.exec() == QDialog::Accepted;
}

// The text is stored before it is checked, so the field holds the last attempt even when the check
// refuses it. With kMaxName at 15, a text of 20 characters is cut to its first 15, and the check
// sees only those.
bool CNameDlg::OnOK(const QString& text) {
    name = text.left(kMaxName);
    return !check || check(name);
}

// Returns true on every path, so the dialog ends even when no row was current; a caller tells the
// two cases apart by the empty chosenFileName.
bool CCompareErrorDlg::OnFind(int row) {
    chosenFileName.clear();
    if (row < 0 || row >= int(libraries.size())) return true;
    const Library& library = libraries[size_t(row)];
    chosenFileName = library.fileName;
    CNode* node = library.node;
    if (!node || node->Objects().empty() || !prompts) return true;
    // Only the first object's file name is compared. If it already matches, the question is not
    // asked and no object is touched.
    if (node->Objects().front()->Root().LibraryFileName() == chosenFileName) return true;
    if (prompts->Message(CToolStyleBar::String(kIdsCorrectNames), QString(), PromptButtons::YesNo,
                         PromptIcon::Question) == PromptAnswer::Yes)
        CorrectLibraryFileNames(*node, chosenFileName);
    return true;
}

bool CCompareErrorDlg::OnAddToLibrary(int row) {
    if (row < 0 || row >= int(libraries.size()) || !form || !prompts) return false;
    CNode* library = libraries[size_t(row)].node;
    if (!library) return false;
    CNameDlg name(form->PatternName());
    name.check = [library](const QString& text) { return IsNewLibraryObjectName(*library, text); };
    // An answer that skipped the check is refused all the same.
    if (!prompts->RunModal(name) || !name.check(name.name)) return false;
    const QString chosen = name.name.trimmed();
    // The form is renamed, and addedTo set, only after the object went into the library, so a
    // cancelled or failed add leaves both as they were.
    if (!AddObjectToLibrary(*library, *form, chosen)) return false;
    form->SetPatternName(chosen);
    addedTo = library;
    return true;
}

bool CCompareErrorDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(UiText(u"Compare error"));
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(
        UiText(u"Pattern not found. Confirm search in currently loaded libraries:"), &dialog));
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QString::number(kList));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({CToolStyleBar::String(kIdsName), CToolStyleBar::String(kIdsFileName)});
    for (const Library& l : libraries)
        list->addTopLevelItem(new QTreeWidgetItem({l.name, l.fileName}));
    list->header()->resizeSection(0, list->viewport()->width() / 2);
    column->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* find = buttons->addButton(UiText(u"Find"), QDialogButtonBox::AcceptRole);
    QPushButton* add = buttons->addButton(UiText(u"Add to library"), QDialogButtonBox::ActionRole);
    add->setObjectName(QString::number(kAddToLibrary));
    QObject::connect(add, &QPushButton::clicked, &dialog, [this, list, &dialog] {
        QTreeWidgetItem* current = list->currentItem();
        // An index of -1 stands for no current row and fails the range test. The result is not
        // needed here, because the dialog is rejected either way; addedTo records a success.
        OnAddToLibrary(current ? list->indexOfTopLevelItem(current) : -1);
        dialog.reject();
    });
    buttons->addButton(UiText(u"Close"), QDialogButtonBox::RejectRole);
    QObject::connect(find, &QPushButton::clicked, &dialog, [this, list, &dialog] {
        QTreeWidgetItem* current = list->currentItem();
        if (OnFind(current ? list->indexOfTopLevelItem(current) : -1)) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    // Close does not touch this field, so a name left by an earlier run would otherwise look like
    // this run's choice.
    chosenFileName.clear();
    return dialog.exec() == QDialog::Accepted;
}
