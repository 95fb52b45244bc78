#pragma once
// The small dialogs of the Object block: "Object information" (the
// library and object names of an Object), "Compare error" (no pattern was
// found: the user picks a loaded library to look in) and "Enter object
// name".

#include <QString>
#include <functional>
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

class CNode;
class CObjectCtl;

class CNameDlg : public IModalDialog {
public:
    static constexpr int kEdit = 1038;
    static constexpr int kMaxName = 15;
    explicit CNameDlg(const QString& preset) : name(preset.left(kMaxName)) {}
    QString DialogName() const override { return QStringLiteral("CNameDlg"); }
    bool ExecWidget(QWidget* parent) override;
    // "OK" with the edit's text: the name is taken (cut to kMaxName) and
    // the dialog may close unless the check refuses it.
    bool OnOK(const QString& text);
    QString name;
    // Whether a name will do; empty: any.
    std::function<bool(const QString&)> check;
};

// "Pattern not found": the loaded libraries, one row each.
class CCompareErrorDlg : public IModalDialog {
public:
    static constexpr int kList = 2318;
    static constexpr uint32_t kIdsName = 1218;
    static constexpr uint32_t kIdsFileName = 1219;
    static constexpr int kAddToLibrary = 2148;
    static constexpr uint32_t kIdsCorrectNames = 1220;
    struct Library {
        QString name;
        QString fileName;
        // The loaded library; null in a list made without one.
        CNode* node = nullptr;
    };
    explicit CCompareErrorDlg(std::vector<Library> libraries, CObjectCtl* form = nullptr,
                              IPrompts* prompts = nullptr)
        : libraries(std::move(libraries)), form(form), prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CCompareErrorDlg"); }
    bool ExecWidget(QWidget* parent) override;
    // "Find": the row's file name is the library to look in; without a
    // row nothing is chosen. A library whose objects name another file
    // may have its objects corrected (the question of string 1220). True:
    // the dialog ends with OK.
    bool OnFind(int row);
    // "Add to library": the form, under a name the user gives (neither
    // empty nor taken in that library), becomes a new object of the row's
    // library and takes the name as its object name. True when it was
    // added; the dialog ends with Cancel in every case.
    bool OnAddToLibrary(int row);

    std::vector<Library> libraries;
    CObjectCtl* form = nullptr;
    IPrompts* prompts = nullptr;
    // The chosen library file name; empty until "Find" with a row.
    QString chosenFileName;
    // The library that "Add to library" added the form to.
    CNode* addedTo = nullptr;
};
