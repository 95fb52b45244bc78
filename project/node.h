#pragma once
// The record of one node of the project or of one object library: its name,
// graphic base file, channel base name, the size, window style and
// background of its screens, its palette, its node-level forms and user
// menu, and its groups of screens (a library holds its objects and blocks
// without groups). The flags say whether it is loaded, changed or saved.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "items/objectctl.h"
#include "platform/gdi/cdc.h"
#include "project/screen.h"

class XmlOut;
struct NodeMergeHooks;
struct NodeXmlOptions;
enum class MergeMode : int;

// A group of screens of a node.
struct CScreenGroup {
    static constexpr int kMaxNameLength = 15;
    QString name;
    TreeItemHandle treeItem = 0;
    std::vector<std::unique_ptr<CScreen>> screens;
};

class CNode {
public:
    static constexpr int kMaxNameLength = 63;
    static constexpr int kLibraryHeaderSize = 64;
    static constexpr uint16_t kDefaultBackground = 7;
    static constexpr uint32_t kDefaultWindowStyle = 0x00C00000;  // WS_CAPTION
    static constexpr int kPaletteSize = 256;
    static constexpr int kMaxWallpaperNameLength = 259;
    // Flag word bits.
    static constexpr uint32_t kFlagSharedBackground = 0x1;
    static constexpr uint32_t kFlagAlarmWindow = 0x2;
    // Kind of the node user menu form.
    static constexpr ItemKind kKindUserMenu = 243;

    using LibraryHeader = std::array<uint8_t, kLibraryHeaderSize>;
    using FormList = std::vector<std::unique_ptr<CSkvItem>>;

    explicit CNode(IItemContext* ctx = nullptr);
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    IItemContext* Context() const { return m_ctx; }

    // ----- identity -----
    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name.left(kMaxNameLength); }
    // The graphic base file as stored: relative to the project folder or absolute.
    const QString& GraphicBaseFile() const { return m_file; }
    void SetGraphicBaseFile(const QString& file) { m_file = file; }
    const QString& ChannelBaseName() const { return m_channelBase; }
    void SetChannelBaseName(const QString& name) { m_channelBase = name; }
    bool IsLibrary() const { return m_library; }
    void SetLibrary(bool on) { m_library = on; }
    const LibraryHeader& LibraryHeaderBlock() const { return m_libraryHeader; }
    void SetLibraryHeaderBlock(const LibraryHeader& block) { m_libraryHeader = block; }

    // ----- flags -----
    bool IsModified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool on) { m_loaded = on; }
    bool IsChannelBaseLoaded() const { return m_channelBaseLoaded; }
    void SetChannelBaseLoaded(bool on) { m_channelBaseLoaded = on; }
    bool FileEncodingFlag() const { return m_fileEncodingFlag; }
    void SetFileEncodingFlag(bool on) { m_fileEncodingFlag = on; }
    // Set until a file header of the record was read or written: a save
    // over an existing file asks first.
    bool IsUnsavedFile() const { return m_unsavedFile; }
    void SetUnsavedFile(bool on) { m_unsavedFile = on; }

    // ----- screens -----
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    void SetSize(int32_t width, int32_t height) {
        m_width = width;
        m_height = height;
    }
    uint32_t ScreenCounter() const { return m_screenCounter; }
    void SetScreenCounter(uint32_t counter) { m_screenCounter = counter; }
    uint16_t BackgroundColorIndex() const { return m_background; }
    void SetBackgroundColorIndex(uint16_t index) { m_background = index; }
    uint32_t WindowStyle() const { return m_windowStyle; }
    void SetWindowStyle(uint32_t style) { m_windowStyle = style; }
    uint32_t FlagWord() const { return m_flags; }
    void SetFlagWord(uint32_t flags) { m_flags = flags; }
    bool UsesSharedBackground() const { return m_flags & kFlagSharedBackground; }
    void SetUsesSharedBackground(bool on) { SetFlag(kFlagSharedBackground, on); }
    bool HasAlarmWindow() const { return m_flags & kFlagAlarmWindow; }
    void SetAlarmWindow(bool on) { SetFlag(kFlagAlarmWindow, on); }
    // The wallpaper: a picture of the bitmap media set, by group name and key.
    const std::optional<ObjectBackground>& Wallpaper() const { return m_wallpaper; }
    // The wallpaper's bitmap entry in the context's media set; null without
    // a wallpaper or set.
    IBitmapMediaEntry* WallpaperEntry() const {
        return m_wallpaperPicture.Get(m_ctx->BitmapMedia(), m_wallpaper);
    }
    void SetWallpaper(std::optional<ObjectBackground> wallpaper);

    // ----- palette -----
    // 256 colours once a palette file was read; null without one. A library
    // shares the palette of the node it is shown with.
    const std::shared_ptr<const CPalette>& Palette() const { return m_palette; }
    void SetPalette(std::shared_ptr<const CPalette> palette) { m_palette = std::move(palette); }
    uint16_t PaletteEntryCount() const { return m_palette ? uint16_t(kPaletteSize) : 0; }
    // Reads "<stem>.pal" from the project folder, or without a stem or such
    // a file "default.pal" from the ini folder. False (and no palette
    // change) when neither can be read.
    bool LoadPalette(const QString* stem, const QString& projectFolder, const QString& iniFolder);
    // The palette in a palette file: 4 bytes skipped, then up to 256 entries
    // of 6 bytes (red, green and blue in the low bytes of three 16-bit
    // words); entries the file lacks are black.
    static std::shared_ptr<const CPalette> ReadPaletteFile(const QString& path);
    // The same from the file's bytes (only the first 4 + 256 * 6 count).
    static std::shared_ptr<const CPalette> PaletteFromBytes(const QByteArray& data);

    // ----- node-level forms -----
    const FormList& NodeItems() const { return m_nodeItems; }
    void AddNodeItem(std::unique_ptr<CSkvItem> form);
    // Takes a node-level form out of the list; null when it is not there.
    std::unique_ptr<CSkvItem> TakeNodeItem(const CSkvItem* form);
    // The node user menu; null while it has no entries.
    CSkvItem* UserMenu() const { return m_userMenu.get(); }
    void SetUserMenu(std::unique_ptr<CSkvItem> menu) { m_userMenu = std::move(menu); }
    // Deletes every node-level form; the user menu keeps its entries and
    // loses its dynamics.
    void ClearNodeItems();

    // ----- groups and screens -----
    // Node records: groups of screens. Every screen added gets this record
    // as its node.
    std::vector<CScreenGroup>& Groups() { return m_groups; }
    const std::vector<CScreenGroup>& Groups() const { return m_groups; }
    CScreenGroup& AddGroup(const QString& name);
    CScreen& AddScreen(CScreenGroup& group, std::unique_ptr<CScreen> screen);
    // Library records: objects and blocks.
    std::vector<std::unique_ptr<CScreen>>& Objects() { return m_objects; }
    const std::vector<std::unique_ptr<CScreen>>& Objects() const { return m_objects; }
    CScreen& AddObject(std::unique_ptr<CScreen> screen);
    // Every screen (or object), in file order.
    std::vector<CScreen*> AllScreens() const;
    // Deletes every screen and group (unloading keeps the record).
    void ClearScreens();
    // When the counter is 0: the number of the record's screens plus one.
    void EnsureScreenCounter();
    // Whether two screens of the record share a number.
    bool HasDuplicateNumbers() const;
    // Hands an operator's rights and name to every screen's forms.
    void ApplyLoginToScreens(uint32_t rights, const QString& userName);

    TreeItemHandle TreeItem() const { return m_treeItem; }
    void SetTreeItem(TreeItemHandle item) { m_treeItem = item; }

    // Takes over what a file read gave a temporary record: the header
    // fields, the node-level forms and user menu, the screens.
    void TakeFileContentsFrom(CNode& read);

    // The node as the XML document "VL_NODE" (export/nodexml.cpp); false,
    // with nothing written, when it has no start screen.
    bool WriteNodeXml(XmlOut& out, const NodeXmlOptions& options);

    // Joining projects (projectjoin.cpp): the screens of the other node
    // come into this one in a mode that replaces or combines the screens
    // of the same name; screens new to this node get free numbers, and
    // every reference to a renumbered screen follows. The other record is
    // left without screens and node-level forms. Answers the number table.
    std::vector<ScreenRenumber> MergeFrom(CNode& other, MergeMode mode,
                                          const NodeMergeHooks& hooks);

private:
    void SetFlag(uint32_t bit, bool on) { m_flags = on ? m_flags | bit : m_flags & ~bit; }
    void AdoptScreens();

    IItemContext* m_ctx;
    QString m_name;
    QString m_file;
    QString m_channelBase;
    LibraryHeader m_libraryHeader{};
    bool m_modified = false;
    int32_t m_width = CScreen::kDefaultWidth;
    int32_t m_height = CScreen::kDefaultHeight;
    uint32_t m_screenCounter = 0;
    bool m_library = false;
    bool m_loaded = false;
    uint16_t m_background = kDefaultBackground;
    std::optional<ObjectBackground> m_wallpaper;
    mutable BackgroundPicture m_wallpaperPicture;
    uint32_t m_flags = 0;
    std::shared_ptr<const CPalette> m_palette;
    bool m_channelBaseLoaded = false;
    FormList m_nodeItems;
    std::unique_ptr<CSkvItem> m_userMenu;
    uint32_t m_windowStyle = kDefaultWindowStyle;
    TreeItemHandle m_treeItem = 0;
    bool m_fileEncodingFlag = true;
    bool m_unsavedFile = true;
    std::vector<CScreenGroup> m_groups;
    std::vector<std::unique_ptr<CScreen>> m_objects;
};
