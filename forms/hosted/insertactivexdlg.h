#pragma once
// "Select ActiveX": the control class that the next ActiveX Controls form
// is made of, chosen among the registered components (every control, or the
// suite's own with "Velmora extensions only"). This is its state; the
// widget is made only when it runs on screen.

#include <QString>
#include <vector>

#include "forms/hosted/componentregistry.h"
#include "platform/ui/prompts.h"

class CStringTable;

class CInsertActiveXDlg : public IModalDialog {
public:
    static constexpr uint32_t kIdsTitle = 20701;
    static constexpr uint32_t kIdsSuiteOnly = 20702;
    static constexpr int kListId = 2218;
    static constexpr int kSuiteOnlyId = 2224;

    // classes: what the registry lists; strings may be null.
    explicit CInsertActiveXDlg(std::vector<ComponentClassInfo> classes,
                               const CStringTable* strings = nullptr);

    QString DialogName() const override { return QStringLiteral("CInsertActiveXDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // The lines: the classes of the implemented category (the controls, or
    // the suite's own) that have a user type name, by that name.
    const std::vector<ComponentClassInfo>& Lines() const { return m_lines; }
    bool SuiteOnly() const { return m_suiteOnly; }
    void SetSuiteOnly(bool on);
    // -1: no line selected.
    int Selected() const { return m_selected; }
    void Select(int line);
    // The class of the selected line; all zero with none.
    CLSID SelectedClass() const;
    QString Text(uint32_t id, const char* english) const;

private:
    void Fill();

    std::vector<ComponentClassInfo> m_classes;
    std::vector<ComponentClassInfo> m_lines;
    const CStringTable* m_strings;
    bool m_suiteOnly = false;
    int m_selected = -1;
};
