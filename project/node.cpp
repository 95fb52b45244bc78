/*
 * Holds what a node owns: its forms, its screens in groups, its separate objects, its wallpaper
 * and its palette. Screens point back to their node, so the code that adds or swaps them also sets
 * that pointer. A file's contents can be read into a temporary node and then moved into the
 * lasting one by TakeFileContentsFrom.
 */
#include "project/node.h"

#include <algorithm>

#include <QFileInfo>
#include <vector>

#include "platform/io/fileio.h"
#include "platform/io/paths.h"

namespace {

constexpr qint64 kPaletteHeaderSize = 4;
constexpr qint64 kPaletteEntrySize = 6;

}  // namespace

CNode::CNode(IItemContext* ctx) : m_ctx(ctx ? ctx : IItemContext::Default()) {}

CNode::~CNode() {
    ClearNodeItems();
}

void CNode::SetWallpaper(std::optional<ObjectBackground> wallpaper) {
    // A wallpaper without a name counts as none.
    if (wallpaper && wallpaper->name.isEmpty()) wallpaper.reset();
    // The stored name holds at most 260 code units with its terminator.
    if (wallpaper) wallpaper->name.truncate(kMaxWallpaperNameLength);
    m_wallpaper = std::move(wallpaper);
}

std::shared_ptr<const CPalette> CNode::ReadPaletteFile(const QString& path) {
    // Never more than the header and 256 entries, however long the file is.
    const FileReadResult read =
        ReadFileHead(path, kPaletteHeaderSize + kPaletteSize * kPaletteEntrySize);
    if (!read.Ok()) return nullptr;
    return PaletteFromBytes(read.data);
}

// Each entry is three two-byte components, of which the first byte is used. Colors start black, so
// short data still gives a full palette: 20 bytes hold two whole entries (at 4 and 10), the one at
// 16 would end at 22 and is left black.
std::shared_ptr<const CPalette> CNode::PaletteFromBytes(const QByteArray& data) {
    auto palette = std::make_shared<CPalette>();
    palette->colors.assign(kPaletteSize, RGB(0, 0, 0));
    const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
    for (qint64 i = 0, at = kPaletteHeaderSize;
         i < kPaletteSize && at + kPaletteEntrySize <= data.size(); ++i, at += kPaletteEntrySize)
        palette->colors[size_t(i)] = RGB(b[at], b[at + 2], b[at + 4]);
    return palette;
}

// The project's own palette comes first; default.pal is tried when that one has no name, does not
// resolve or cannot be read. On false the palette already held stays.
bool CNode::LoadPalette(const QString* stem, const QString& projectFolder,
                        const QString& iniFolder) {
    std::shared_ptr<const CPalette> palette;
    if (stem && !stem->isEmpty())
        if (const auto path = ResolveUnder(projectFolder, *stem + QStringLiteral(".pal")))
            palette = ReadPaletteFile(*path);
    if (!palette && !iniFolder.isEmpty())
        if (const auto path = ResolveUnder(iniFolder, QStringLiteral("default.pal")))
            palette = ReadPaletteFile(*path);
    if (!palette) return false;
    m_palette = std::move(palette);
    return true;
}

void CNode::AddNodeItem(std::unique_ptr<CSkvItem> form) {
    if (form) m_nodeItems.push_back(std::move(form));
}

std::unique_ptr<CSkvItem> CNode::TakeNodeItem(const CSkvItem* form) {
    for (auto it = m_nodeItems.begin(); it != m_nodeItems.end(); ++it)
        if (it->get() == form) {
            // Ownership moves out before the erase, which would otherwise delete the form.
            std::unique_ptr<CSkvItem> out = std::move(*it);
            m_nodeItems.erase(it);
            return out;
        }
    return nullptr;
}

void CNode::ClearNodeItems() {
    m_nodeItems.clear();
    // The user menu itself stays; only its dynamic items go.
    if (m_userMenu) m_userMenu->DeleteDynamics();
}

CScreenGroup& CNode::AddGroup(const QString& name) {
    CScreenGroup& group = m_groups.emplace_back();
    group.name = name.left(CScreenGroup::kMaxNameLength);
    return group;
}

// The screen must not be null, as it is used unchecked; the group should be one of this node's, or
// AllScreens will not find it.
CScreen& CNode::AddScreen(CScreenGroup& group, std::unique_ptr<CScreen> screen) {
    screen->SetNode(this);
    return *group.screens.emplace_back(std::move(screen));
}

CScreen& CNode::AddObject(std::unique_ptr<CScreen> screen) {
    screen->SetNode(this);
    return *m_objects.emplace_back(std::move(screen));
}

std::vector<CScreen*> CNode::AllScreens() const {
    std::vector<CScreen*> out;
    for (const CScreenGroup& group : m_groups)
        for (const auto& screen : group.screens) out.push_back(screen.get());
    for (const auto& screen : m_objects) out.push_back(screen.get());
    return out;
}

void CNode::ClearScreens() {
    m_groups.clear();
    m_objects.clear();
}

void CNode::EnsureScreenCounter() {
    // Zero means not set yet. Objects count too: four group screens and one object give 6.
    if (m_screenCounter == 0) m_screenCounter = uint32_t(AllScreens().size()) + 1;
}

// Compares the screens in groups only; objects are left out. Numbers 3, 1, 3 sort to 1, 3, 3,
// which puts the equal ones side by side.
bool CNode::HasDuplicateNumbers() const {
    // One sorted array instead of a tree node per screen.
    std::vector<uint32_t> numbers;
    for (const CScreenGroup& group : m_groups)
        for (const auto& screen : group.screens) numbers.push_back(screen->Number());
    std::sort(numbers.begin(), numbers.end());
    return std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end();
}

void CNode::ApplyLoginToScreens(uint32_t rights, const QString& userName) {
    for (const CScreenGroup& group : m_groups)
        for (const auto& screen : group.screens) screen->Root().OnLogin(rights, userName);
}

void CNode::AdoptScreens() {
    for (CScreen* screen : AllScreens()) screen->SetNode(this);
}

// A library node takes only its name and header besides the screens and counters; other nodes take
// their settings, forms and menu, and keep their own name. The palette is not touched.
void CNode::TakeFileContentsFrom(CNode& read) {
    if (&read == this) return;
    if (m_library) {
        m_name = read.m_name;
        m_libraryHeader = read.m_libraryHeader;
    } else {
        m_wallpaper = read.m_wallpaper;
        m_flags = read.m_flags;
        m_windowStyle = read.m_windowStyle;
        std::swap(m_nodeItems, read.m_nodeItems);
        std::swap(m_userMenu, read.m_userMenu);
        m_width = read.m_width;
        m_height = read.m_height;
        m_background = read.m_background;
    }
    m_screenCounter = read.m_screenCounter;
    m_fileEncodingFlag = read.m_fileEncodingFlag;
    m_unsavedFile = read.m_unsavedFile;
    // The previous screens go with the temporary record, which deletes them.
    std::swap(m_groups, read.m_groups);
    std::swap(m_objects, read.m_objects);
    AdoptScreens();
    // After the swap both nodes hold screens that still point to the other one, so both must adopt
    // theirs.
    read.AdoptScreens();
}
