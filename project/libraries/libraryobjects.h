#pragma once
// Library objects made from Object forms of the screens: a copy of a form
// added as a new object of a library, and the check of a new object's name.

#include <QString>

class CNode;
class CObjectCtl;
class CScreen;

// Whether name may name a new object of the library: not empty (after
// trimming) and no object of the library has it (case-insensitively).
bool IsNewLibraryObjectName(const CNode& library, const QString& name);

// Adds a copy of the form to the library as its last object named name:
// the copy becomes the object's root (its children in the object's own
// coordinates, out of any local window), named after the library's file
// and the object, numbered next in the library, its channel-bound
// children keeping the form's identifiers. The library is marked
// modified. Null when the form cannot be copied.
CScreen* AddObjectToLibrary(CNode& library, const CObjectCtl& form, const QString& name);

// Writes the library's file name into the roots of all its objects; the
// library is marked modified.
void CorrectLibraryFileNames(CNode& library, const QString& fileName);
