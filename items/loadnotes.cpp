/*
 * Gathers the notes of a load in a per-thread stack of scopes, linked through m_previous with
 * t_current on top. Notes go to the innermost scope and are not passed outward when it ends.
 */
#include "items/loadnotes.h"

namespace {
thread_local LoadNotes::Scope* t_current = nullptr;
}  // namespace

LoadNotes::Scope::Scope(bool library) : m_library(library), m_previous(t_current) {
    t_current = this;
}

// Scopes must end in reverse order on their own thread, or t_current would point to a dead one.
LoadNotes::Scope::~Scope() {
    t_current = m_previous;
}

void LoadNotes::NoteUnloadableControl(const QString& classId) {
    if (t_current && !t_current->m_controls.contains(classId))
        t_current->m_controls.append(classId);
}

bool LoadNotes::NoteWarning(const QString& text) {
    if (!t_current) return false;
    // A repeated text is not added but still answers true.
    if (!t_current->m_warnings.contains(text)) t_current->m_warnings.append(text);
    return true;
}

bool LoadNotes::LibraryLoading() {
    return t_current && t_current->m_library;
}

QString LoadNotes::Compose(const QStringList& warnings, const QStringList& controls,
                           const QString& controlsCaption, const QString& moreFormat) {
    // With 23 warnings, 20 are listed and "%1" becomes 3.
    QStringList lines = warnings.mid(0, kMaxShownWarnings);
    if (warnings.size() > kMaxShownWarnings)
        lines << QString(moreFormat)
                     .replace(QStringLiteral("%1"),
                              QString::number(warnings.size() - kMaxShownWarnings));
    if (!controls.isEmpty()) lines << controlsCaption + u' ' + controls.join(QStringLiteral(", "));
    return lines.join(u'\n');
}
