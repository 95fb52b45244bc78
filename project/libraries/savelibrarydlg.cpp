/*
 * Lists the library files of a folder and settles under which name a library is saved. Files,
 * InitialRow and OnSave work without a widget; ExecWidget builds the dialog around them and passes
 * its input back. The list and the edit field share fileName as their starting point, and a true
 * result means that fileName holds the accepted name. A refused save leaves fileName as it was.
 */
#include "project/libraries/savelibrarydlg.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/io/paths.h"
#include "platform/ui/stringtable.h"

QStringList CSaveLibraryDlg::Files() const {
    // A QDir made from an empty path stands for the current directory, whose files would be listed
    // instead.
    if (m_folder.isEmpty()) return {};
    QDir dir(m_folder);
    dir.setFilter(QDir::Files | QDir::Hidden);
    dir.setNameFilters({m_pattern});
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

int CSaveLibraryDlg::InitialRow(const QStringList& files) const {
    // Every name begins with the empty string, so without this test the first file would be
    // marked.
    if (fileName.isEmpty()) return -1;
    for (int i = 0; i < files.size(); ++i)
        if (files[i].startsWith(fileName, Qt::CaseInsensitive)) return i;
    return -1;
}

bool CSaveLibraryDlg::OnSave(const QString& text) {
    const QString typed = text.trimmed();
    const QString file = fileOf ? fileOf(typed) : typed;
    if (file.isEmpty()) return false;
    const auto path = ResolveUnder(m_folder, file);
    if (!path) return false;
    // ownFile may be a full path, so only its last part is compared: "C:\libs\a.dll" gives
    // "a.dll". The copy is needed because replace changes the string in place.
    const QString ownName = QString(ownFile).replace(u'\\', u'/').section(u'/', -1);
    const bool own = !ownName.isEmpty() && file.compare(ownName, Qt::CaseInsensitive) == 0;
    // Only an existing file with prompts set leads to the question; without prompts the name is
    // accepted unasked.
    if (QFileInfo(*path).isFile() && m_prompts &&
        m_prompts->Message(replaceQuestion, title,
                           own ? PromptButtons::OkCancel : PromptButtons::OkCancelDefaultCancel,
                           PromptIcon::Question) != PromptAnswer::Ok)
        return false;
    fileName = typed;
    return true;
}

bool CSaveLibraryDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QString::number(kFiles));
    const QStringList files = Files();
    list->addItems(files);
    column->addWidget(list);
    auto* form = new QFormLayout;
    auto* edit = new QLineEdit(fileName, &dialog);
    edit->setObjectName(QString::number(kFileName));
    form->addRow(UiText(u"Filename:"), edit);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* save = buttons->addButton(UiText(u"Save"), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    // Either wording rejects the dialog, so the caller gets false in both cases.
    if (!allowNoSave) cancel->setText(noSaveText);
    column->addWidget(buttons);
    // The entry of the proposed name is marked, not taken: the name shown
    // stays the one proposed until the user picks a file.
    if (const int row = InitialRow(files); row >= 0) list->setCurrentRow(row);
    // The selection handler is connected only after this point, so marking a row above cannot
    // overwrite the field. A proposed "my" stays "my" even with "myres.dll" marked.
    edit->setText(fileName);
    list->setFocus();
    // Only a chosen entry counts: the list makes its first entry current
    // on its own when it gets the focus without one.
    QObject::connect(list, &QListWidget::itemSelectionChanged, edit, [list, edit] {
        const QList<QListWidgetItem*> chosen = list->selectedItems();
        if (!chosen.isEmpty()) edit->setText(chosen.front()->text());
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog,
                     [this, &dialog](QListWidgetItem* item) {
                         OnPick(item->text());
                         dialog.accept();
                     });
    // The button box's accepted signal is left unconnected, so a click on Save closes the dialog
    // only when OnSave agrees.
    QObject::connect(save, &QPushButton::clicked, &dialog, [this, edit, &dialog] {
        if (OnSave(edit->text()))
            dialog.accept();
        else if (edit->text().trimmed().isEmpty())
            QApplication::beep();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}
