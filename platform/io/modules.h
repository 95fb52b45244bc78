#pragma once
// The program's own modules: Qt plugins of ours that hold what only some
// sessions need (the clip decoder with FFmpeg, the compound files with
// libgsf), loaded when first used so that starting the editor does not load
// their libraries. They are looked for only in the program's module folder:
// "modules" beside the build's program folders (<build>/modules, the tests'
// copy in <build>/tests/modules) or, installed, <libdir>/skenvar/modules.

#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>

namespace modules {

// The module folders of the running program, first to last.
QStringList DefaultFolders();

// The root object of the module file found first in folders (the default
// ones when empty); a module once loaded stays loaded. Null with a message
// naming the module (what is for the message: "the clip decoder module")
// when none is found or it cannot be loaded, or its root object is not
// one of iid.
QObject* Load(const QString& fileName, const char* iid, const QString& what,
              const QStringList& folders, QString* error);

// Whether the module file has been loaded into the process.
bool Loaded(const QString& fileName);

// The one interface a module offers, loaded when first asked for; a test
// may give one in its place, or other folders to look in. Thread-safe.
template <typename Interface>
class Slot {
public:
    Slot(QString fileName, const char* iid, QString what)
        : m_fileName(std::move(fileName)), m_iid(iid), m_what(std::move(what)) {}

    const QString& FileName() const { return m_fileName; }
    // The given interface, else the module's; null with a message in error.
    Interface* Get(QString* error) {
        QStringList folders;
        {
            std::lock_guard lock(m_mutex);
            if (m_given) return m_given;
            folders = m_folders;
        }
        return qobject_cast<Interface*>(Load(m_fileName, m_iid, m_what, folders, error));
    }
    void Give(Interface* given) {
        std::lock_guard lock(m_mutex);
        m_given = given;
    }
    void SetFolders(const QStringList& folders) {
        std::lock_guard lock(m_mutex);
        m_folders = folders;
    }

private:
    const QString m_fileName;
    const char* const m_iid;
    const QString m_what;
    std::mutex m_mutex;
    Interface* m_given = nullptr;
    QStringList m_folders;
};

}  // namespace modules
