#include "project/projecttree.h"

#include <QFileInfo>
#include <algorithm>

#include "items/loadnotes.h"
#include "platform/io/atomicsave.h"
#include "platform/io/fileio.h"
#include "platform/io/paths.h"
#include "platform/io/profilefile.h"
#include "project/libraries/resourcedata.h"

CProjectTree::CProjectTree(bool libraryTree, QString projectFolder, QString iniFolder,
                           DocumentFileState& doc)
    : m_libraryTree(libraryTree),
      m_projectFolder(std::move(projectFolder)),
      m_iniFolder(std::move(iniFolder)),
      m_doc(doc) {}

CProjectTree::Entry* CProjectTree::Find(TreeItemHandle item) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [item](const Entry& e) { return e.item == item; });
    return it == m_entries.end() ? nullptr : &*it;
}

CNode* CProjectTree::Record(TreeItemHandle item) {
    Entry* e = Find(item);
    return e ? e->node.get() : nullptr;
}

TreeItemHandle CProjectTree::Append(std::unique_ptr<CNode> node) {
    const TreeItemHandle item = m_nextItem++;
    node->SetTreeItem(item);
    m_entries.push_back(Entry{item, std::move(node), false});
    return item;
}

ProjectFileContents CProjectTree::ReadProjectFile(const QString& path) {
    ProjectFileContents contents = CProjectFile::Read(path, m_doc.codePage);
    for (const ProjectFileNode& n : contents.nodes) {
        // A file outside the project folder is never read or written.
        CNode probe;
        probe.SetGraphicBaseFile(n.file);
        if (!ResolveRecordFile(probe)) {
            contents.errors << QStringLiteral(
                                   "%1: node %2: the file %3 is outside the project "
                                   "folder")
                                   .arg(path, n.name, n.file);
            continue;
        }
        InsertNode(n.name, n.file, n.channelBase);
    }
    // Bases read from now on start from the program's own version.
    m_doc.readVersion = m_doc.writeVersion;
    return contents;
}

TreeItemHandle CProjectTree::InsertNode(const QString& name, const QString& file,
                                        const QString& channelBase) {
    auto node = std::make_unique<CNode>(m_ctx);
    node->SetName(name);
    node->SetGraphicBaseFile(file);
    node->SetChannelBaseName(channelBase);
    node->SetLibrary(m_libraryTree);
    node->SetSize(800, 600);
    // Without its own palette the node falls back to the shared one.
    node->LoadPalette(&name, m_projectFolder, m_iniFolder);
    return Append(std::move(node));
}

std::optional<QString> CProjectTree::ResolveRecordFile(const CNode& node) const {
    if (node.GraphicBaseFile().isEmpty()) return std::nullopt;
    return ResolveUnder(node.IsLibrary() ? m_iniFolder : m_projectFolder, node.GraphicBaseFile());
}

bool CProjectTree::LoadNode(TreeItemHandle item, QString* error) {
    Entry* e = Find(item);
    if (!e) return false;
    const auto path = ResolveRecordFile(*e->node);
    QString why;
    bool ok = false;
    m_unloadableControls.clear();
    m_loadWarnings.clear();
    if (!path) {
        why = QStringLiteral("%1: the file is outside its folder").arg(e->node->GraphicBaseFile());
    } else {
        // What killed saves of this folder left is no one's now.
        RemoveStaleSaveTemps(QFileInfo(*path).absolutePath());
        const auto result = CGraphicBase::LoadNodeFile(*e->node, *path, m_doc);
        ok = result.status == CGraphicBase::LoadStatus::Loaded;
        if (!ok) why = result.message.isEmpty() ? *path : result.message;
        m_unloadableControls = result.unloadableControls;
        m_loadWarnings = result.warnings;
    }
    if (ok) {
        e->node->SetLoaded(true);
        e->bold = true;
    } else if (m_libraryTree) {
        DeleteNodeItem(item);
    }
    if (!ok && error) *error = why;
    return ok;
}

QString CProjectTree::LoadNotesText() const {
    return LoadNotes::Compose(m_loadWarnings, m_unloadableControls,
                              Text(kIdsControlNotLoaded, kControlNotLoaded),
                              Text(kIdsMoreWarnings, kMoreWarnings));
}

QString CProjectTree::Text(uint32_t id, const QString& english) const {
    const QString text = m_text ? m_text(id) : QString();
    return text.isEmpty() ? english : text;
}

QString CProjectTree::AskSaveText(const CNode& node) const {
    QString format =
        m_libraryTree
            ? Text(kIdsAskSaveLibrary, QStringLiteral("Node Graphics Changed%s. Save?"))
            : Text(kIdsAskSaveNode, QStringLiteral("Graphic base of node %s changed. Save?"));
    // The name goes in as it stands, whatever it holds.
    const qsizetype at = format.indexOf(QStringLiteral("%s"));
    if (at >= 0) format.replace(at, 2, node.Name());
    return format;
}

QString CProjectTree::AskSaveCaption() const {
    return m_libraryTree ? Text(kIdsClosingLibrary, QStringLiteral("Closing of Library"))
                         : Text(kIdsClosingNode, QStringLiteral("Closing of Node"));
}

bool CProjectTree::AskSaveNode(TreeItemHandle item, const AskSaveFn& ask, QString* error) {
    Entry* e = Find(item);
    if (!e || !e->node->IsModified() || !ask) return true;
    switch (ask(*e->node)) {
        case SaveAnswer::Cancel:
            return false;
        case SaveAnswer::No:
            return true;
        case SaveAnswer::Yes:
            break;
    }
    // A failed save must not let the changes go.
    return SaveNode(item, error);
}

bool CProjectTree::QuerySaveAllNodes(const AskSaveFn& ask, QString* error) {
    std::vector<TreeItemHandle> items;
    for (const Entry& e : m_entries) items.push_back(e.item);
    for (const TreeItemHandle item : items)
        if (!AskSaveNode(item, ask, error)) return false;
    return true;
}

bool CProjectTree::UnloadNode(TreeItemHandle item, const AskSaveFn& ask) {
    if (!AskSaveNode(item, ask)) return false;
    Entry* e = Find(item);
    if (!e) return false;
    if (m_libraryTree) {
        DeleteNodeItem(item);
        return true;
    }
    e->node->ClearScreens();
    e->node->ClearNodeItems();
    e->node->SetLoaded(false);
    e->node->SetModified(false);
    e->bold = false;
    return true;
}

bool CProjectTree::SaveNode(TreeItemHandle item, QString* error,
                            const CGraphicBase::SaveOptions& options) {
    Entry* e = Find(item);
    if (!e) return false;
    if (m_libraryTree && e->node->GraphicBaseFile().isEmpty() && options.scope.IsWhole() &&
        !options.exportCopy) {
        // A new library gets its file name first; no name, no save.
        const std::optional<QString> file = m_chooseFile ? m_chooseFile(*e->node) : std::nullopt;
        if (!file) return false;
        return SaveLibraryAs(item, *file, error);
    }
    const auto path = ResolveRecordFile(*e->node);
    if (!path) {
        if (error)
            *error = QStringLiteral("%1: the file is outside its folder")
                         .arg(e->node->GraphicBaseFile());
        return false;
    }
    CGraphicBase::SaveOptions asked = options;
    if (!asked.exportCopy && !asked.confirmReplace && m_askReplace)
        asked.confirmReplace = [this, &path] { return m_askReplace(*path); };
    if (!CGraphicBase::SaveNodeFile(*e->node, *path, m_doc, asked, error)) return false;
    return asked.exportCopy || !m_writeSettings || m_writeSettings(error);
}

bool CProjectTree::IsAnyNodeModified() const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& e) { return e.node->IsModified(); });
}

void CProjectTree::DeleteNodeItem(TreeItemHandle item) {
    std::erase_if(m_entries, [item](const Entry& e) { return e.item == item; });
}

void CProjectTree::DeleteAllNodes() {
    m_entries.clear();
}

bool CProjectTree::AddLibrary(const QString& file, QString* error) {
    if (!m_libraryTree) return false;
    // Nothing read, nothing to tell.
    m_unloadableControls.clear();
    m_loadWarnings.clear();
    for (const Entry& e : m_entries)
        if (e.node->GraphicBaseFile() == file) return true;  // already there
    auto node = std::make_unique<CNode>(m_ctx);
    node->SetLibrary(true);
    node->SetGraphicBaseFile(file);
    node->SetName(FileTitle(file));
    node->SetPalette(m_libraryPalette);
    return LoadNode(Append(std::move(node)), error);
}

void CProjectTree::LoadLibraryList(const QString& iniPath, QStringList* errors) {
    if (!m_libraryTree) return;
    const ProfileFile ini = ProfileFile::Load(iniPath, m_doc.codePage);
    const int count = ini.GetInt(kLibrarySection, QStringLiteral("Count"), 0);
    QStringList files;
    if (count > 0) {
        if (count > kMaxLibraryCount && errors)
            *errors << QStringLiteral("%1: only %2 of %3 libraries read")
                           .arg(iniPath, QString::number(kMaxLibraryCount), QString::number(count));
        for (int n = 0; n < std::min(count, kMaxLibraryCount); ++n) {
            const QString file = ini.GetString(kLibrarySection, QStringLiteral("L%1").arg(n))
                                     .left(kMaxLibraryNameLength);
            if (!file.isEmpty()) files << file;
        }
    } else if (const auto list = ResolveUnder(m_iniFolder, kDefaultLibraryList)) {
        const FileReadResult read = ReadWholeFile(*list, kMaxLibraryListSize);
        if (!read.Ok() && read.status != FileReadStatus::Missing && errors) *errors << read.error;
        files = ParseLibraryList(read.data, m_doc.codePage);
    }
    for (const QString& file : files) {
        QString error;
        if (!AddLibrary(file, &error) && errors) *errors << error;
        // What a library's forms noted is told once, under its name.
        if (const QString notes = LoadNotesText(); !notes.isEmpty() && errors)
            *errors << QStringLiteral("%1: %2").arg(file, notes);
        m_unloadableControls.clear();
        m_loadWarnings.clear();
    }
}

QStringList CProjectTree::ParseLibraryList(QByteArrayView text, const CodePage& codePage) {
    QStringList files;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) end = text.size();
        // The rest of an overlong line is no entry of its own.
        QByteArrayView line = text.sliced(at, std::min<qsizetype>(end - at, kMaxLibraryNameLength));
        at = end + 1;
        // Only the line end goes, not the last letter of a last line
        // without one.
        while (line.endsWith('\r')) line.chop(1);
        const QString name = codePage.Decode(line).trimmed();
        if (!name.isEmpty()) files << name + QStringLiteral(".dgl");
    }
    return files;
}

bool CProjectTree::SaveLibraryList(const QString& iniPath, QString* error) const {
    if (!m_libraryTree) return false;
    ProfileFile ini = ProfileFile::Load(iniPath, m_doc.codePage);
    if (!ini.LoadError().isEmpty()) {
        if (error) *error = ini.LoadError();
        return false;
    }
    int n = 0;
    for (const Entry& e : m_entries)
        ini.WriteString(kLibrarySection, QStringLiteral("L%1").arg(n++), e.node->GraphicBaseFile());
    ini.WriteString(kLibrarySection, QStringLiteral("Count"), QString::number(n));
    return ini.Save(error);
}

// ----- the library tree's own records -----

TreeItemHandle CProjectTree::InsertLibraryItem(std::unique_ptr<CNode> record, const CNode* node,
                                               TreeItemHandle after) {
    if (!m_libraryTree || !record || !node) return 0;
    record->SetLibrary(true);
    record->SetSize(node->Width(), node->Height());
    record->SetBackgroundColorIndex(node->BackgroundColorIndex());
    record->SetWindowStyle(node->WindowStyle());
    // A share of the node's palette: the library keeps it alive whatever
    // happens to the node.
    record->SetPalette(node->Palette());
    const TreeItemHandle item = m_nextItem++;
    record->SetTreeItem(item);
    auto at = std::find_if(m_entries.begin(), m_entries.end(),
                           [after](const Entry& e) { return e.item == after; });
    if (at != m_entries.end()) ++at;
    m_entries.insert(at, Entry{item, std::move(record), false});
    return item;
}

TreeItemHandle CProjectTree::NewLibrary(const QString& name, const CNode* node,
                                        TreeItemHandle after) {
    auto record = std::make_unique<CNode>(m_ctx);
    record->SetName(name);
    CNode::LibraryHeader header = record->LibraryHeaderBlock();
    header[0] |= 0x01;
    record->SetLibraryHeaderBlock(header);
    return InsertLibraryItem(std::move(record), node, after);
}

CScreen* CProjectTree::NewLibraryObject(CNode& library, uint8_t kind, const QString& name) {
    if (!m_libraryTree || !library.IsLibrary()) return nullptr;
    const bool object = kind != CScreen::kKindBlock;
    auto screen = std::make_unique<CScreen>(library.Context());
    screen->SetKind(object ? CScreen::kKindObject : CScreen::kKindBlock);
    screen->SetName(name);
    screen->SetNumber(NextScreenNumber(library));
    CObjectCtl& root = screen->Root();
    root.SetUsesNodeBackground(false);
    root.SetObjectSize(CSize(library.Width(), library.Height()));
    if (object) {
        root.SetArgumentRecordsFlag();
        const QString file = library.GraphicBaseFile();
        const QString pattern = screen->Name();
        root.SetNames(&file, &pattern);
    }
    CScreen& added = library.AddObject(std::move(screen));
    library.SetModified(true);
    m_askChannelsFor = object ? &added : nullptr;
    return &added;
}

bool CProjectTree::RenameLibraryObject(CScreen& object, const QString& name) {
    object.SetName(name);
    if (CNode* library = object.Node()) library->SetModified(true);
    if (m_askChannelsFor != &object) return false;
    m_askChannelsFor = nullptr;
    return true;
}

QString CProjectTree::LibraryFileNameOf(const QString& typed) {
    return SavedFileNameOf(typed, QStringLiteral(".dgl"));
}

bool CProjectTree::SaveLibraryAs(TreeItemHandle item, const QString& fileName, QString* error) {
    Entry* e = Find(item);
    if (!m_libraryTree || !e) return false;
    CNode& library = *e->node;
    if (fileName.isEmpty()) {
        if (error) *error = QStringLiteral("%1: no file name").arg(library.Name());
        return false;
    }
    const QString old = library.GraphicBaseFile();
    const auto path = ResolveUnder(m_iniFolder, fileName);
    if (!path) {
        if (error) *error = QStringLiteral("%1: the file is outside its folder").arg(fileName);
        return false;
    }
    // The roots learn the new name only once it is saved under it.
    std::vector<CObjectCtl*> renamed;
    for (const auto& object : library.Objects()) {
        const QString& named = object->Root().LibraryFileName();
        if (named.isEmpty() || named == old) renamed.push_back(&object->Root());
    }
    const bool saveAs = fileName != old;
    if (saveAs)
        for (CObjectCtl* root : renamed) root->SetLibraryFileName(fileName);
    CGraphicBase::SaveOptions options;
    // The name was chosen, and a file of that name confirmed, in the dialog.
    options.confirmReplace = [] { return true; };
    if (!CGraphicBase::SaveNodeFile(library, *path, m_doc, options, error)) {
        if (saveAs)
            for (CObjectCtl* root : renamed) root->SetLibraryFileName(old);
        return false;
    }
    library.SetGraphicBaseFile(fileName);
    return true;
}

CScreen* CProjectTree::FindScreenByHotKey(TreeItemHandle node, uint32_t key) const {
    if (m_libraryTree) return nullptr;
    for (const Entry& e : m_entries)
        if (e.item == node) return FindScreenByHotKey(*e.node, key);
    return nullptr;
}

CObjectCtl* CProjectTree::FindLibraryObjectRoot(const CObjectCtl& form) const {
    if (!m_libraryTree || form.LibraryFileName().isEmpty()) return nullptr;
    for (const Entry& e : m_entries) {
        if (e.node->GraphicBaseFile() != form.LibraryFileName()) continue;
        for (const auto& object : e.node->Objects())
            if (object->Name() == form.PatternName()) return &object->Root();
    }
    return nullptr;
}

// ----- groups and screens of a record -----

CScreen* CProjectTree::FindScreenByNumber(const CNode& node, uint32_t number,
                                          bool includeUnnumbered) {
    for (CScreen* screen : node.AllScreens())
        if (screen->Number() == number && (includeUnnumbered || screen->IsNumbered()))
            return screen;
    return nullptr;
}

uint32_t CProjectTree::NextScreenNumber(CNode& node) {
    for (uint32_t n = 1; n != 0 && n <= node.ScreenCounter(); ++n)
        if (!FindScreenByNumber(node, n, false)) return n;
    node.SetScreenCounter(node.ScreenCounter() + 1);
    return node.ScreenCounter();
}

CScreen* CProjectTree::FindScreenByHotKey(const CNode& node, uint32_t vk) {
    if (vk == 0) return nullptr;
    for (CScreen* screen : node.AllScreens())
        if (screen->HotKey() == vk) return screen;
    return nullptr;
}

CScreen* CProjectTree::GetStartScreen(const CNode& node) {
    const std::vector<CScreen*> screens = node.AllScreens();
    for (CScreen* screen : screens)
        if (screen->IsStartScreen()) return screen;
    return screens.empty() ? nullptr : screens.front();
}

void CProjectTree::MarkFirstScreenAsStart(CNode& node) {
    for (CScreenGroup& group : node.Groups())
        if (!group.screens.empty()) {
            group.screens.front()->SetStartScreen(true);
            return;
        }
}

void CProjectTree::SetStartScreen(CNode& node, CScreen& screen, bool on) {
    if (on) {
        // Every other start flag goes, so that there is only one.
        for (CScreen* other : node.AllScreens())
            if (other != &screen) other->SetStartScreen(false);
        screen.SetStartScreen(true);
    } else {
        screen.SetStartScreen(false);
        MarkFirstScreenAsStart(node);
    }
}

std::optional<CProjectTree::ScreenPlace> CProjectTree::FindScreen(const CNode& node,
                                                                  const CScreen* screen) {
    const auto& groups = node.Groups();
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].screens.size(); ++i)
            if (groups[g].screens[i].get() == screen) return ScreenPlace{g, i};
    const auto& objects = node.Objects();
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].get() == screen) return ScreenPlace{0, i};
    return std::nullopt;
}

size_t CProjectTree::AddGroup(CNode& node, const QString& name, std::optional<size_t> after) {
    auto& groups = node.Groups();
    const size_t at = after && *after < groups.size() ? *after + 1 : groups.size();
    CScreenGroup group;
    group.name = name.left(CScreenGroup::kMaxNameLength);
    groups.insert(groups.begin() + qsizetype(at), std::move(group));
    node.SetLoaded(true);
    node.SetModified(true);
    return at;
}

CScreen* CProjectTree::AddScreen(CNode& node, size_t group, const QString& name) {
    if (node.IsLibrary() || group >= node.Groups().size()) return nullptr;
    auto screen = std::make_unique<CScreen>(node.Context());
    screen->SetKind(CScreen::kKindScreen);
    screen->SetNumber(NextScreenNumber(node));
    screen->SetName(name);
    node.SetModified(true);
    return &node.AddScreen(node.Groups()[group], std::move(screen));
}

bool CProjectTree::DeleteScreen(CNode& node, const CScreen* screen, const ScreenGoesFn& before) {
    const auto place = FindScreen(node, screen);
    if (!place) return false;
    auto& list = node.IsLibrary() ? node.Objects() : node.Groups()[place->group].screens;
    node.SetModified(true);
    if (before) before(*list[place->index]);
    // Taken out of the list first: nothing reaches it while it goes.
    std::unique_ptr<CScreen> gone = std::move(list[place->index]);
    list.erase(list.begin() + qsizetype(place->index));
    return true;
}

bool CProjectTree::DeleteGroup(CNode& node, size_t group, const ScreenGoesFn& before) {
    if (node.IsLibrary() || group >= node.Groups().size()) return false;
    auto& screens = node.Groups()[group].screens;
    while (!screens.empty()) DeleteScreen(node, screens.front().get(), before);
    node.Groups().erase(node.Groups().begin() + qsizetype(group));
    node.SetModified(true);
    return true;
}

bool CProjectTree::CanDropOn(const CNode& node, const CScreen* dragged, const CScreen* target) {
    return dragged && target && dragged != target && FindScreen(node, dragged) &&
           FindScreen(node, target);
}

bool CProjectTree::MoveScreenAfter(CNode& node, CScreen* dragged, const CScreen* target) {
    if (!CanDropOn(node, dragged, target)) return false;
    const ScreenPlace from = *FindScreen(node, dragged);
    auto& fromList = node.IsLibrary() ? node.Objects() : node.Groups()[from.group].screens;
    std::unique_ptr<CScreen> moving = std::move(fromList[from.index]);
    fromList.erase(fromList.begin() + qsizetype(from.index));
    const ScreenPlace to = *FindScreen(node, target);
    auto& toList = node.IsLibrary() ? node.Objects() : node.Groups()[to.group].screens;
    toList.insert(toList.begin() + qsizetype(to.index + 1), std::move(moving));
    node.SetModified(true);
    return true;
}
