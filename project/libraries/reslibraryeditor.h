#pragma once
// The resource library editor without its window: one resource library
// open at a time (a copy of the template while it is new), its bitmaps and
// string blocks in the chosen language listed, added, edited and deleted.
// Bitmap changes wait until the next commit (a string command, a bitmap
// deletion, a language change, New, Open, Close); string changes are
// written at once. A file is always written whole, through a temporary
// file. Every refusal and failure is told through the prompts.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/prompts.h"
#include "project/libraries/resourcedata.h"
#include "project/pewriter.h"

struct ResourceLanguage {
    uint16_t id = 0;
    QString name;
};

// The languages offered: the common ones, then any other of the library's
// own (named by number), in that order.
std::vector<ResourceLanguage> ResourceLanguages(const std::vector<uint16_t>& library = {});
// The language of the user's locale when it is offered, else English (US).
uint16_t DefaultResourceLanguage();

class CResLibraryEditor {
public:
    static inline const QString kTemplate = QStringLiteral("restempl.dll");
    static inline const QString kNewName = QStringLiteral("myres.dll");
    static constexpr uint32_t kIdsAttention = 1072;
    static constexpr uint32_t kIdsLastBitmap = 1223;
    static constexpr uint32_t kIdsResources = 3148;
    static constexpr uint32_t kIdsTemplateMissing = 3149;
    static constexpr uint32_t kIdsNoSave = 2343;
    static constexpr uint32_t kIdsReplaceFile = 3157;
    static constexpr uint32_t kIdsIdInUse = 20303;
    static constexpr uint32_t kIdsCannotRead = 20304;
    static constexpr uint32_t kIdsSaveLibraryTitle = 20301;
    // Files larger than this are not read as libraries.
    static constexpr qint64 kMaxLibrarySize = qint64(64) << 20;

    // folder: the settings folder, where the template lies and new
    // libraries are saved.
    CResLibraryEditor(QString folder, IPrompts& prompts);
    // A temporary copy still open goes with the editor.
    ~CResLibraryEditor();
    CResLibraryEditor(const CResLibraryEditor&) = delete;
    CResLibraryEditor& operator=(const CResLibraryEditor&) = delete;

    // The string table's text of an id, or the English one.
    using TextFn = std::function<QString(uint32_t id, const QString& english)>;
    void SetTextSource(TextFn text) { m_text = std::move(text); }

    const QString& Folder() const { return m_folder; }
    bool HasLibrary() const { return !m_path.isEmpty(); }
    const QString& Path() const { return m_path; }
    // The library is a copy of the template not saved yet.
    bool IsTemporary() const { return !m_temporary.isEmpty(); }
    bool IsModified() const { return m_modified; }
    bool HasPendingChanges() const { return m_pending; }
    // "path - Resources"; empty without a library.
    QString Title() const;
    // The library as edited: every resource, named ones too.
    const CResourceLibrary& Library() const { return m_library; }
    // The library files written since the editor was made (a temporary
    // copy not among them).
    const std::vector<QString>& WrittenFiles() const { return m_written; }

    uint16_t Language() const { return m_language; }
    // The language of the list; pending changes are written first.
    void SetLanguage(uint16_t language);

    // New: a copy of the template of the settings folder, in a temporary
    // file of its own there. Open: the library at path. Both write the
    // changes of the library open before and offer a changed new one for
    // saving; a library that cannot be read is told and the one open
    // stays.
    bool New();
    bool Open(const QString& path);
    // Close: pending changes written, a changed new library offered for
    // saving, a temporary copy removed.
    void Close();

    // What the tree shows: the types of the library (named types by their
    // names, Bitmaps and Strings always), each with its resources in the
    // language: bitmaps by id, strings "id text" with the text's first line.
    struct Entry {
        uint16_t id = 0;
        QString label;
    };
    struct Group {
        uint32_t type = 0;  // 0 for a named type
        QString name;
        std::vector<Entry> entries;
    };
    std::vector<Group> Groups() const;
    // On after each filling of the tree: the last bitmap is never offered
    // for deletion, and nothing is deleted while it is on.
    bool deletingNotAllowed = true;

    // The id a new resource of the type gets; nullopt when all are taken.
    std::optional<uint16_t> FreeId(uint32_t type) const;
    bool IsIdFree(uint32_t type, uint16_t id) const;
    // A string as stored (every line, every character).
    QString StoredString(uint16_t id) const;

    // Adds the bitmap file's picture under the next free id (pending).
    bool AddBitmap(const QString& file);
    // A string under a free id, or a new text for one: written at once.
    bool AddString(uint16_t id, const QString& text);
    bool EditString(uint16_t id, const QString& text);
    // A bitmap (pending; the last bitmap of the list is refused with a
    // message) or a string (written at once).
    bool DeleteResource(uint32_t type, uint16_t id);
    // Writes the pending changes; false (told) when the file could not be
    // written, the changes then still pending.
    bool Commit();

private:
    QString Text(uint32_t id, const QString& english) const;
    void Tell(const QString& text, PromptIcon icon) const;
    std::optional<CResourceLibrary> ReadLibrary(const QString& path) const;
    bool WriteTo(const QString& path);
    // Offers a changed new library for saving under a name of the folder.
    void OfferSave();
    // Forgets the library; a temporary copy is removed.
    void Drop();
    bool SetString(uint16_t id, const QString& text);
    std::vector<uint16_t> UsedIds(uint32_t type) const;

    QString m_folder;
    IPrompts& m_prompts;
    TextFn m_text;
    QString m_path;
    QString m_temporary;
    CResourceLibrary m_library;
    bool m_pending = false;
    bool m_modified = false;
    uint16_t m_language;
    std::vector<QString> m_written;
};
