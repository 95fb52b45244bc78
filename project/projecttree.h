#pragma once
// The model behind a project tree: the top-level entries of the node tree
// (one per node of the project file) or of the library tree (one per loaded
// object library), each owning its record. Entries are named by opaque
// handles that stay valid until the entry is deleted. Files named by the
// records are resolved case-insensitively under the project folder (nodes)
// or the ini folder (libraries) and never outside them.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "project/documentfilestate.h"
#include "project/graphicbase.h"
#include "project/node.h"
#include "project/projectfile.h"

class CProjectTree {
public:
    static inline const QString kLibrarySection = QStringLiteral("Object libraries");
    static inline const QString kDefaultLibraryList = QStringLiteral("defglibs.txt");
    static constexpr int kMaxLibraryNameLength = 260;
    // More libraries than this in an ini are not read.
    static constexpr int kMaxLibraryCount = 4096;
    // The default library list is read whole up to this size.
    static constexpr qint64 kMaxLibraryListSize = qint64(1) << 20;
    // String ids of the save question and its caption, node and library tree.
    static constexpr uint32_t kIdsAskSaveNode = 112;
    static constexpr uint32_t kIdsAskSaveLibrary = 113;
    static constexpr uint32_t kIdsClosingNode = 1097;
    static constexpr uint32_t kIdsClosingLibrary = 1098;
    // The caption of the message that names the hosted controls a load
    // could not load.
    static constexpr uint32_t kIdsControlNotLoaded = 20700;
    static inline const QString kControlNotLoaded = QStringLiteral("This control can't be loaded:");
    // The line that stands for the warnings of a load left out of its message.
    static constexpr uint32_t kIdsMoreWarnings = 23000;
    static inline const QString kMoreWarnings = QStringLiteral("... and %1 more");

    struct Entry {
        TreeItemHandle item = 0;
        std::unique_ptr<CNode> node;
        // Shown bold: its channel base was loaded or its file read.
        bool bold = false;
    };

    CProjectTree(bool libraryTree, QString projectFolder, QString iniFolder,
                 DocumentFileState& doc);

    bool IsLibraryTree() const { return m_libraryTree; }
    // The string table's text of an id in the chosen language, empty for
    // none; the tree's questions fall back to English without it.
    using TextFn = std::function<QString(uint32_t id)>;
    void SetTextSource(TextFn text) { m_text = std::move(text); }
    QString Text(uint32_t id, const QString& english) const;
    // Asked before a record never saved replaces a file of its name that
    // exists (the path); without it such a file is not replaced.
    using ReplaceFn = std::function<bool(const QString& path)>;
    void SetReplaceQuestion(ReplaceFn ask) { m_askReplace = std::move(ask); }
    // Writes the project settings that go with a saved file (the media
    // sets and the library list); false with the reason in *error.
    using SettingsFn = std::function<bool(QString* error)>;
    void SetSettingsWriter(SettingsFn write) { m_writeSettings = std::move(write); }
    // The context the records made from now on hand to their forms (null:
    // the stateless default).
    void SetItemContext(IItemContext* ctx) { m_ctx = ctx; }
    const QString& ProjectFolder() const { return m_projectFolder; }
    const QString& IniFolder() const { return m_iniFolder; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    Entry* Find(TreeItemHandle item);
    CNode* Record(TreeItemHandle item);

    // Reads the project file into the tree (nodes read before a fault
    // stay). Returns what was read; its errors say what was left out. The
    // document's read version becomes its write version.
    ProjectFileContents ReadProjectFile(const QString& path);
    // Appends a node (a library in the library tree) and reads its palette.
    TreeItemHandle InsertNode(const QString& name, const QString& file, const QString& channelBase);

    // The record's graphic base file on disk; nullopt when it leaves its
    // folder.
    std::optional<QString> ResolveRecordFile(const CNode& node) const;
    // Reads the record's file (a library entry whose file cannot be read is
    // deleted). False with the reason in *error.
    bool LoadNode(TreeItemHandle item, QString* error = nullptr);
    // The class ids of hosted controls that the last load could not load.
    const QStringList& UnloadableControls() const { return m_unloadableControls; }
    // The warnings of the forms the last load read.
    const QStringList& LoadWarnings() const { return m_loadWarnings; }
    // The one message that tells what the last load noted; empty for none.
    QString LoadNotesText() const;
    enum class SaveAnswer { Yes, No, Cancel };
    // Asked about a modified record before its changes could be lost.
    using AskSaveFn = std::function<SaveAnswer(const CNode&)>;
    // The question and its caption for a record of this tree.
    QString AskSaveText(const CNode& node) const;
    QString AskSaveCaption() const;
    // For a modified record: asks, and on Yes saves. False on Cancel and
    // when the save failed (the record then stays modified).
    bool AskSaveNode(TreeItemHandle item, const AskSaveFn& ask, QString* error = nullptr);
    // AskSaveNode for every modified record in order; false at the first
    // that must not be closed.
    bool QuerySaveAllNodes(const AskSaveFn& ask, QString* error = nullptr);
    // Drops the screens of a node (the entry stays, not loaded, not
    // modified); deletes a library entry. A modified record is asked about
    // first when ask is given; false when it stays.
    bool UnloadNode(TreeItemHandle item, const AskSaveFn& ask = {});
    // Writes the record's file, keeping the backup, and (unless it is an
    // export) the project settings. A replace answered No is false with no
    // reason.
    bool SaveNode(TreeItemHandle item, QString* error = nullptr,
                  const CGraphicBase::SaveOptions& options = {});
    bool IsAnyNodeModified() const;
    void DeleteNodeItem(TreeItemHandle item);
    void DeleteAllNodes();

    // Library tree: the libraries of the ini's "Object libraries" section,
    // or without a count the default list in the ini folder. Libraries that
    // cannot be read are left out; the messages go into *errors.
    void LoadLibraryList(const QString& iniPath, QStringList* errors = nullptr);
    // The library files a default library list names: one name a line
    // (LF or CRLF), lines cut to kMaxLibraryNameLength, blanks around a name
    // and empty lines dropped, ".dgl" appended.
    static QStringList ParseLibraryList(QByteArrayView text, const CodePage& codePage);
    bool SaveLibraryList(const QString& iniPath, QString* error = nullptr) const;
    // A library record with the file, loaded and appended unless one with
    // the same file is already in the tree. It is drawn with a share of
    // the library palette.
    bool AddLibrary(const QString& file, QString* error = nullptr);
    // The palette of the libraries read from files (a file keeps none):
    // the project's first node's, or the selected node's when one is
    // loaded through the tree.
    void SetLibraryPalette(std::shared_ptr<const CPalette> palette) {
        m_libraryPalette = std::move(palette);
    }

    // ----- the library tree's own records -----
    // A library record appended after the entry `after` (at the end for 0
    // or an entry that is not there): it takes from the node its screens'
    // size, background colour, window style and a share of its palette.
    // 0, and the record gone, without a node.
    TreeItemHandle InsertLibraryItem(std::unique_ptr<CNode> record, const CNode* node,
                                     TreeItemHandle after);
    // A new library named name, marked as new in its header block, as
    // InsertLibraryItem places it; 0 without a node.
    TreeItemHandle NewLibrary(const QString& name, const CNode* node, TreeItemHandle after);
    // A new object (kind 1) or block (kind 2) at the end of the library:
    // numbered next, of the library's size, named after the library's file
    // and itself. A new object asks for its channel list once it is named.
    CScreen* NewLibraryObject(CNode& library, uint8_t kind, const QString& name);
    // Renames a library object (its root's pattern name follows); the
    // library is marked modified. True when the object is the new one
    // whose channel list is due now (asked once).
    bool RenameLibraryObject(CScreen& object, const QString& name);
    // The object whose naming opens its channel list; null for none.
    const CScreen* AskChannelsFor() const { return m_askChannelsFor; }
    // The file name a typed library name gives: the text after its last
    // backslash or slash, with ".dgl" appended unless it ends so already
    // (in any case).
    static QString LibraryFileNameOf(const QString& typed);
    // Saves the library as fileName in the ini folder (temporary file,
    // underscore backup). On success the record takes the file name, and
    // the roots of its objects that named the old file (or none) name the
    // new one; on failure the old file and the modified mark stay.
    bool SaveLibraryAs(TreeItemHandle item, const QString& fileName, QString* error = nullptr);
    // Asked for the file of a library that has none when it is saved;
    // nullopt cancels the save.
    using LibraryFileChooser = std::function<std::optional<QString>(const CNode&)>;
    void SetLibraryFileChooser(LibraryFileChooser chooser) { m_chooseFile = std::move(chooser); }

    // The first screen of a node entry, in tree order, whose hot key is the
    // virtual-key code; null for key 0, for a library and when none has it.
    CScreen* FindScreenByHotKey(TreeItemHandle node, uint32_t key) const;

    // Library tree: the root of the object a library Object form was made
    // from, by the form's library file and pattern name; null when no
    // loaded library holds it.
    CObjectCtl* FindLibraryObjectRoot(const CObjectCtl& form) const;

    // ----- groups and screens of a record -----
    // The screen (library: object) with the number; screens that an import
    // read and did not number yet only when includeUnnumbered.
    static CScreen* FindScreenByNumber(const CNode& node, uint32_t number, bool includeUnnumbered);
    // The first of 1 .. the record's screen counter that no numbered screen
    // has; when all are taken the counter grows by one and is the number.
    static uint32_t NextScreenNumber(CNode& node);
    // The first screen of the node, in tree order, whose hot key is the
    // virtual-key code; null for 0 or none.
    static CScreen* FindScreenByHotKey(const CNode& node, uint32_t vk);
    // The first screen with the start flag, else the node's first screen;
    // null without screens.
    static CScreen* GetStartScreen(const CNode& node);
    // The first screen of the first group with screens gets the start flag.
    static void MarkFirstScreenAsStart(CNode& node);
    // Gives the screen the start flag (the previous start screen loses it)
    // or takes it away (the node's first screen then gets it).
    static void SetStartScreen(CNode& node, CScreen& screen, bool on);
    // The group and the place in it of a screen of the node; nullopt when
    // the node does not hold it.
    struct ScreenPlace {
        size_t group = 0;
        size_t index = 0;
    };
    static std::optional<ScreenPlace> FindScreen(const CNode& node, const CScreen* screen);

    // A new group after the group `after` (after the last without one); the
    // record counts as loaded and changed. Answers the new group's index.
    static size_t AddGroup(CNode& node, const QString& name, std::optional<size_t> after);
    // A new screen (kind 0, the next free number) at the end of the group.
    static CScreen* AddScreen(CNode& node, size_t group, const QString& name);
    // Called for each screen before it is destroyed (its view closes).
    using ScreenGoesFn = std::function<void(CScreen&)>;
    // Deletes a screen or library object, or a group with all its screens;
    // the record is marked changed. False when the record does not hold it.
    static bool DeleteScreen(CNode& node, const CScreen* screen, const ScreenGoesFn& before = {});
    static bool DeleteGroup(CNode& node, size_t group, const ScreenGoesFn& before = {});
    // Whether a dragged screen or object may be dropped on the target: both
    // of the same record, not the same one. Groups and top items never move.
    static bool CanDropOn(const CNode& node, const CScreen* dragged, const CScreen* target);
    // Moves the dragged screen after the target (into the target's group);
    // the record is marked changed. False when CanDropOn refuses.
    static bool MoveScreenAfter(CNode& node, CScreen* dragged, const CScreen* target);

private:
    QStringList m_unloadableControls;
    QStringList m_loadWarnings;
    TreeItemHandle Append(std::unique_ptr<CNode> node);

    bool m_libraryTree;
    QString m_projectFolder;
    QString m_iniFolder;
    DocumentFileState& m_doc;
    TextFn m_text;
    ReplaceFn m_askReplace;
    SettingsFn m_writeSettings;
    LibraryFileChooser m_chooseFile;
    IItemContext* m_ctx = nullptr;
    const CScreen* m_askChannelsFor = nullptr;
    std::shared_ptr<const CPalette> m_libraryPalette;
    std::vector<Entry> m_entries;
    TreeItemHandle m_nextItem = 1;
};
