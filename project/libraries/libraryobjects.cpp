/*
 * Turns an Object form from a screen into a new object of a library by cloning it, reworking the
 * clone into a root and wrapping that in a screen the library then owns. The name is not checked
 * on the way in, so callers ask IsNewLibraryObjectName first.
 */
#include "project/libraries/libraryobjects.h"

#include <memory>

#include "items/objectctl.h"
#include "project/node.h"
#include "project/projecttree.h"
#include "project/screen.h"

bool IsNewLibraryObjectName(const CNode& library, const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return false;
    for (const auto& object : library.Objects())
        if (object->Name().compare(wanted, Qt::CaseInsensitive) == 0) return false;
    return true;
}

CScreen* AddObjectToLibrary(CNode& library, const CObjectCtl& form, const QString& name) {
    std::unique_ptr<CSkvItem> copy = form.Clone();
    auto* clone = dynamic_cast<CObjectCtl*>(copy.get());
    if (!clone) return nullptr;
    // The cast is checked before ownership moves, so a clone of another type is still freed by
    // copy.
    std::unique_ptr<CObjectCtl> root(clone);
    copy.release();
    auto screen = std::make_unique<CScreen>(&form.Context());
    const uint8_t kind =
        form.ObjectKind() == CObjectCtl::kBlock ? CObjectCtl::kBlock : CObjectCtl::kObject;
    screen->SetKind(kind);
    if (!name.isEmpty()) screen->SetName(name);
    // A pattern is a root: no kind of its own, no local window, its
    // children where the Object's rectangle begins.
    root->SetObjectKind(CObjectCtl::kScreenRoot);
    if (!root->HasWindow()) root->OffsetChildren(false);
    root->SetWindowOptions(0);
    if (kind == CObjectCtl::kObject) root->SetArgumentRecordsFlag();
    root->SetObjectSize(CSize(library.Width(), library.Height()));
    // Read back from the screen, so that with an empty name the root gets whatever name the screen
    // already has.
    const QString objectName = screen->Name();
    const QString file = library.GraphicBaseFile();
    root->SetNames(&file, &objectName);
    root->CopyChildIds(form);
    root->SetItemRect(CRect(0, 0, 0, 0));
    screen->SetRoot(std::move(root));
    // Numbered before AddObject, while the new screen is not yet among the library's objects.
    screen->SetNumber(CProjectTree::NextScreenNumber(library));
    CScreen& added = library.AddObject(std::move(screen));
    library.SetModified(true);
    return &added;
}

void CorrectLibraryFileNames(CNode& library, const QString& fileName) {
    for (const auto& object : library.Objects()) object->Root().SetLibraryFileName(fileName);
    library.SetModified(true);
}
