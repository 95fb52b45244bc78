#pragma once
// "Resource sources": which files of a folder (or, with the pattern
// "*.DLL", which resource libraries) a media set holds. The state edits the
// two lists and writes them back into the set; the dialog shows them.

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ui/prompts.h"

class CMediaGroup;
class CMediaSet;

class CResSourcesState {
public:
    // File mode: the sources are the items of group; library mode (a
    // pattern with ".DLL"): the set's library groups. iniFolder: the files
    // lie in the ini folder, else in the project folder.
    CResSourcesState(CMediaSet& set, CMediaGroup* group, QString pattern, bool iniFolder);

    bool LibraryMode() const { return m_library; }
    bool IniFolder() const { return m_iniFolder; }
    // The folder whose files are offered.
    QString Folder() const;

    QStringList available;
    QStringList inUse;
    // Set by every change of the lists.
    bool modified = false;

    // Fills both lists: the folder's files that match the pattern, and the
    // sources the set holds now.
    void Init();
    // "<": the available file joins the sources unless a source's name
    // begins with it (ignoring case). False when nothing changed.
    bool Add(int availableRow);
    // ">": the source leaves the list; false (the dialog beeps) when it is
    // in use by forms, or for a bad row.
    bool Remove(int inUseRow);
    // Whether a source of that exact name is in use.
    bool InUse(const QString& name) const;
    // OK: the set holds the sources of the list. Sources in use stay as
    // they are; the others are made anew, in the list's order.
    void Apply();

private:
    CMediaSet& m_set;
    CMediaGroup* m_group;
    QString m_pattern;
    bool m_library;
    bool m_iniFolder;
};

class CResSourcesDlg : public IModalDialog {
public:
    static constexpr int kInUse = 2007;
    static constexpr int kAvailable = 2008;
    static constexpr int kAdd = 2009;
    static constexpr int kRemove = 2010;

    CResSourcesDlg(CResSourcesState& state, IPrompts& prompts)
        : m_state(state), m_prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CResSourcesDlg"); }
    // The state's lists (the caller fills them first, and applies them
    // after OK) in two list boxes.
    bool ExecWidget(QWidget* parent) override;
    CResSourcesState& State() { return m_state; }

private:
    CResSourcesState& m_state;
    IPrompts& m_prompts;
};
