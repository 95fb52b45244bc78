#pragma once
// What the forms of one load (a graphic base, a library, an import) have to
// tell the user once the load is over, instead of a message per form while
// it runs: the class ids of hosted controls that could not be loaded; and
// whether the load is of a library, whose forms are patterns that never run
// (hosted controls are then not connected to the server). A reader opens a
// scope around the load; forms read outside any scope note nothing.

#include <QString>
#include <QStringList>

class LoadNotes {
public:
    class Scope {
    public:
        explicit Scope(bool library = false);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // The class ids noted in the scope, each once, in the order met.
        const QStringList& UnloadableControls() const { return m_controls; }

    private:
        friend class LoadNotes;
        QStringList m_controls;
        bool m_library;
        Scope* m_previous;
    };

    // Notes a control of this class that could not be loaded.
    static void NoteUnloadableControl(const QString& classId);
    // Whether the innermost load under way reads a library.
    static bool LibraryLoading();
};
