/*
 * Edits which files or resource libraries a media set holds, working on two lists of names. Init()
 * fills the lists from a folder and from the set, Add() and Remove() change only the list of
 * sources in use, and Apply() alone writes to the set, so a cancelled dialog leaves the set as it
 * was. The dialog repeats each accepted change in its list box and matches rows by index, so box
 * and state must change together.
 */
#include "blocks/resourcesourcesdlg.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "project/mediaset.h"
#include "platform/ui/stringtable.h"

// The mode is read from m_pattern, not from the parameter, which has been moved from by then; this
// needs m_pattern declared before m_library. The test is case-sensitive: "*.DLL" selects library
// mode, "*.dll" file mode.
CResSourcesState::CResSourcesState(CMediaSet& set, CMediaGroup* group, QString pattern,
                                   bool iniFolder)
    : m_set(set),
      m_group(group),
      m_pattern(std::move(pattern)),
      m_library(m_pattern.contains(QStringLiteral(".DLL"))),
      m_iniFolder(iniFolder) {}

QString CResSourcesState::Folder() const {
    const MediaSource& source = m_set.Source();
    return m_library || m_iniFolder ? source.iniFolder : source.projectFolder;
}

void CResSourcesState::Init() {
    available.clear();
    inUse.clear();
    const QString folder = Folder();
    // QDir takes an empty path for the working directory, so without a folder nothing may be
    // listed.
    if (!folder.isEmpty()) {
        QDir dir(folder);
        dir.setFilter(QDir::Files | QDir::Hidden);
        // Name filters ignore case unless QDir::CaseSensitive is set, so "*.DLL" also finds
        // "icons.dll".
        dir.setNameFilters({m_pattern});
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        available = dir.entryList();
    }
    if (m_library) {
        for (const auto& g : m_set.Groups())
            if (g->IsLibrary()) inUse << g->Name();
    } else if (m_group) {
        for (const CMediaItem* item : m_group->Items()) inUse << item->Name();
    }
}

bool CResSourcesState::Add(int row) {
    if (row < 0 || row >= available.size()) return false;
    const QString& name = available[row];
    // With "Logo.bmp" in use, "LOGO.BMP" is refused; with only "Logo" in use, "Logo.bmp" is
    // accepted, since the test runs one way.
    for (const QString& used : inUse)
        if (used.startsWith(name, Qt::CaseInsensitive)) return false;
    inUse << name;
    modified = true;
    return true;
}

namespace {

// A source is found by its name as a listed one is: ignoring case.
bool SameSource(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool CResSourcesState::InUse(const QString& name) const {
    if (m_library) {
        for (const auto& g : m_set.Groups())
            if (g->IsLibrary() && SameSource(g->Name(), name))
                for (const CMediaItem* item : g->Items())
                    if (item->RefCount() > 0) return true;
        return false;
    }
    if (!m_group) return false;
    for (const CMediaItem* item : m_group->Items())
        if (SameSource(item->Name(), name) && item->RefCount() > 0) return true;
    return false;
}

bool CResSourcesState::Remove(int row) {
    if (row < 0 || row >= inUse.size()) return false;
    if (InUse(inUse[row])) return false;
    inUse.removeAt(row);
    modified = true;
    return true;
}

void CResSourcesState::Apply() {
    // The same prefix test as in Add(): a name counts as listed when an entry begins with it.
    const auto listed = [this](const QString& name) {
        for (const QString& used : inUse)
            if (used.startsWith(name, Qt::CaseInsensitive)) return true;
        return false;
    };
    if (m_library) {
        for (const QString& name : inUse) {
            const CMediaGroup* found = nullptr;
            for (const auto& g : m_set.Groups())
                if (g->IsLibrary() && SameSource(g->Name(), name)) found = g.get();
            // A library with a used item keeps its group; otherwise the old group is dropped
            // before a new one of that name is added.
            if (found && InUse(name)) continue;
            if (found) m_set.RemoveLibraryGroup(found);
            m_set.AddLibraryGroup(name);
        }
        std::vector<const CMediaGroup*> gone;
        // Groups with "*." in their name stay even when unlisted. The others are collected first,
        // because removing them inside the loop would change the list being walked.
        for (const auto& g : m_set.Groups())
            if (g->IsLibrary() && !g->Name().contains(QStringLiteral("*.")) && !listed(g->Name()))
                gone.push_back(g.get());
        for (const CMediaGroup* g : gone) m_set.RemoveLibraryGroup(g);
        return;
    }
    if (!m_group) return;
    for (const QString& name : inUse) {
        CMediaItem* found = nullptr;
        for (CMediaItem* item : m_group->Items())
            if (SameSource(item->Name(), name)) found = item;
        // Used items keep their place while the others are appended again: from A, B, C with only
        // B unused the group becomes A, C, B.
        if (found && found->RefCount() > 0) continue;
        if (found) m_group->Remove(found);
        if (std::unique_ptr<CMediaItem> made = m_set.CreateItem(name, 0)) {
            made->SetIniFlag(m_iniFolder);
            m_group->Append(std::move(made));
        }
    }
    // RefCount() is not tested here: this relies on Remove() having refused to take used sources
    // off the list.
    std::vector<CMediaItem*> gone;
    for (CMediaItem* item : m_group->Items())
        if (!listed(item->Name())) gone.push_back(item);
    for (CMediaItem* item : gone) m_group->Remove(item);
}

// ----- the dialog -----

bool CResSourcesDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(UiText(u"Resource sources"));
    auto* grid = new QGridLayout(&dialog);
    auto* availableList = new QListWidget(&dialog);
    availableList->setObjectName(QString::number(kAvailable));
    auto* inUseList = new QListWidget(&dialog);
    inUseList->setObjectName(QString::number(kInUse));
    auto* add = new QPushButton(QStringLiteral("<"), &dialog);
    add->setObjectName(QString::number(kAdd));
    auto* remove = new QPushButton(QStringLiteral(">"), &dialog);
    remove->setObjectName(QString::number(kRemove));
    grid->addWidget(new QLabel(UiText(u"In Use"), &dialog), 0, 0);
    grid->addWidget(new QLabel(UiText(u"Available"), &dialog), 0, 2);
    grid->addWidget(inUseList, 1, 0, 3, 1);
    grid->addWidget(add, 1, 1);
    grid->addWidget(remove, 2, 1);
    grid->addWidget(availableList, 1, 2, 3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(buttons, 4, 0, 1, 3);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    availableList->addItems(m_state.available);
    inUseList->addItems(m_state.inUse);
    QObject::connect(add, &QPushButton::clicked, &dialog, [this, availableList, inUseList] {
        if (m_state.Add(availableList->currentRow())) inUseList->addItem(m_state.inUse.back());
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [this, inUseList] {
        const int row = inUseList->currentRow();
        if (!m_state.Remove(row)) {
            m_prompts.Beep();
            return;
        }
        // takeItem() gives up ownership, so the item is deleted here. The state has already
        // dropped the same row, which keeps the indexes equal.
        delete inUseList->takeItem(row);
    });
    return dialog.exec() == QDialog::Accepted;
}
