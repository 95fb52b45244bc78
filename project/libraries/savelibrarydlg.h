#pragma once
// "Save library": a file name for a library, typed or picked among the
// library files of its folder. The state lists the files and decides on
// Save; the widget is made only while the dialog is shown.

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ui/prompts.h"

class CSaveLibraryDlg : public IModalDialog {
public:
    static constexpr int kFiles = 2131;
    static constexpr int kFileName = 2346;

    // folder: where the files are listed and a typed name is looked for;
    // pattern: "*.dgl" or "*.dll"; fileName: the name proposed.
    CSaveLibraryDlg(QString folder, QString pattern, QString fileName, IPrompts* prompts)
        : fileName(std::move(fileName)),
          m_folder(std::move(folder)),
          m_pattern(std::move(pattern)),
          m_prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CSaveLibraryDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // The folder's ordinary files that match the pattern (in any case),
    // sorted without regard to case.
    QStringList Files() const;
    // The first of the files that begins with the file name; -1 for none.
    int InitialRow(const QStringList& files) const;
    // Save with the typed text: false (the dialog stays) for an empty name,
    // and when a file of that name exists and the replace question is
    // answered Cancel. Else the text becomes the file name. The question
    // about a file other than ownFile has Cancel as its default answer.
    bool OnSave(const QString& text);
    // A double click on a listed file takes it and closes without asking.
    void OnPick(const QString& file) { fileName = file; }

    // Out: the chosen name, as typed (the caller derives the file from it).
    QString fileName;
    // The file a typed name is saved as; the replace question is asked of
    // that file. Empty: the name as typed.
    std::function<QString(const QString&)> fileOf;
    // The file the library was read from or last saved to (empty for a
    // new library): saving over it is the usual Save.
    QString ownFile;
    // 0: the Cancel button reads "No save".
    bool allowNoSave = true;
    // Texts of the string table (3157, 2343) and the title.
    QString replaceQuestion =
        QStringLiteral("The file with selected name already exists. Replace it?");
    QString noSaveText = QStringLiteral("No save");
    QString title = QStringLiteral("Save library");

private:
    QString m_folder;
    QString m_pattern;
    IPrompts* m_prompts;
};
