#pragma once
// The saves that the crash test kills midway: a node's graphic base, a
// project ini and the application profile, each alternating between two
// contents so that a whole old file can be told from a whole new one.

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/io/appprofile.h"
#include "platform/io/profilefile.h"
#include "project/documentfilestate.h"
#include "project/node.h"

enum class SaveKind { Node, ProjectIni, AppProfile };

// The file that a saver of this kind replaces, inside folder.
QString SavedFile(SaveKind kind, const QString& folder);
// The backup that the format asks for beside it (none for ini files).
QString SavedBackup(SaveKind kind, const QString& folder);

class Saver {
public:
    Saver(SaveKind kind, QString folder);
    ~Saver();
    // Saves the content of the given version (0 or 1); false when the save
    // failed.
    bool Save(int version, QString* error);

private:
    SaveKind m_kind;
    QString m_folder;
    std::unique_ptr<CNode> m_node;
    DocumentFileState m_doc;
};
