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

}  // namespace modules
