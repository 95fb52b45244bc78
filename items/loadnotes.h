#pragma once
// What the forms of one load (a graphic base, a library, an import) have to
// tell the user once the load is over, instead of a message per form while
// it runs: the warnings of the forms read (a missing media entry, a form
// kept as stored), the class ids of hosted controls that could not be
// loaded; and whether the load is of a library, whose forms are patterns
// that never run (hosted controls are then not connected to the server). A
// reader opens a scope around the load; forms read outside any scope note
// nothing, and their warnings are the caller's to tell.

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
        // The warnings noted in the scope, each text once, in the order met.
        const QStringList& Warnings() const { return m_warnings; }

    private:
        friend class LoadNotes;
        QStringList m_controls;
        QStringList m_warnings;
        bool m_library;
        Scope* m_previous;
    };

    // Notes a control of this class that could not be loaded.
    static void NoteUnloadableControl(const QString& classId);
    // Notes a warning in the innermost load under way; false when no load
    // is under way.
    static bool NoteWarning(const QString& text);
    // Whether the innermost load under way reads a library.
    static bool LibraryLoading();

    // The one message that tells a load's notes: the warnings, at most
    // kMaxShownWarnings of them and then moreFormat ("%1" the number left
    // out), then controlsCaption and the class ids. Empty when there is
    // nothing to tell.
    static constexpr int kMaxShownWarnings = 20;
    static QString Compose(const QStringList& warnings, const QStringList& controls,
                           const QString& controlsCaption, const QString& moreFormat);
};
