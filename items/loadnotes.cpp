#include "items/loadnotes.h"

namespace {
thread_local LoadNotes::Scope* t_current = nullptr;
}  // namespace

LoadNotes::Scope::Scope(bool library) : m_library(library), m_previous(t_current) {
    t_current = this;
}

LoadNotes::Scope::~Scope() {
    t_current = m_previous;
}

void LoadNotes::NoteUnloadableControl(const QString& classId) {
    if (t_current && !t_current->m_controls.contains(classId))
        t_current->m_controls.append(classId);
}

bool LoadNotes::LibraryLoading() {
    return t_current && t_current->m_library;
}
