#pragma once
// The small dialogs of the Object block: "Object information" (the
// library and object names of an Object), "Compare error" (no pattern was
// found: the user picks a loaded library to look in) and "Enter object
// name".

#include <QString>
#include <vector>

#include "platform/ui/prompts.h"

class CObjInfoDlg : public IModalDialog {
public:
    static constexpr int kLibrary = 2291;
    static constexpr int kObject = 2292;
    CObjInfoDlg(QString library, QString object)
        : library(std::move(library)), object(std::move(object)) {}
    QString DialogName() const override { return QStringLiteral("CObjInfoDlg"); }
    bool ExecWidget(QWidget* parent) override;
    QString library;
    QString object;
};

class CNameDlg : public IModalDialog {
public:
    static constexpr int kEdit = 1038;
    static constexpr int kMaxName = 15;
    explicit CNameDlg(const QString& preset) : name(preset.left(kMaxName)) {}
    QString DialogName() const override { return QStringLiteral("CNameDlg"); }
    bool ExecWidget(QWidget* parent) override;
    QString name;
};

// "Pattern not found": the loaded libraries, one row each.
class CCompareErrorDlg : public IModalDialog {
public:
    static constexpr int kList = 2318;
    static constexpr uint32_t kIdsName = 1218;
    static constexpr uint32_t kIdsFileName = 1219;
    struct Library {
        QString name;
        QString fileName;
    };
    explicit CCompareErrorDlg(std::vector<Library> libraries) : libraries(std::move(libraries)) {}
    QString DialogName() const override { return QStringLiteral("CCompareErrorDlg"); }
    bool ExecWidget(QWidget* parent) override;
    // "Find": the row's file name is the library to look in; without a
    // row nothing is chosen. True: the dialog ends with OK.
    bool OnFind(int row);

    std::vector<Library> libraries;
    // The chosen library file name; empty until "Find" with a row.
    QString chosenFileName;
};
