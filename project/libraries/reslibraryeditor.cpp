/*
 * Edits the bitmaps and strings of one resource library, held in memory and tied to the file at
 * m_path. m_pending means that memory is ahead of that file, and Commit writes it; m_modified
 * means that a new library has changes worth offering to save under a real name. String changes
 * are committed at once, while bitmap changes wait for the next Commit. New works on a temporary
 * copy of the template, which OfferSave can turn into a named file and Drop deletes. Replacing or
 * closing a library runs Commit, OfferSave and Drop in that order.
 */
#include "project/libraries/reslibraryeditor.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryFile>
#include <algorithm>
#include <set>

#include "platform/io/atomicsave.h"
#include "platform/io/binaryreader.h"
#include "platform/io/fileio.h"
#include "platform/io/paths.h"
#include "platform/ui/stringtable.h"
#include "project/libraries/resourcedata.h"
#include "project/libraries/savelibrarydlg.h"

namespace {

// One row ties a Windows language identifier to the Qt language and territory that
// DefaultResourceLanguage compares with the system locale. The order of rows matters: it is the
// order of the list, and the first row of a language serves its other territories.
struct KnownLanguage {
    uint16_t id;
    QLocale::Language language;
    QLocale::Territory territory;
    // As the list shows it, in the editor's language through the string
    // tables: the name Windows gives the language in English.
    const char16_t* name;
};

// The languages of the suite's users and their neighbours (Windows
// language identifiers).
constexpr KnownLanguage kLanguages[] = {
    {0x0409, QLocale::English, QLocale::UnitedStates, u"English (United States)"},
    {0x0809, QLocale::English, QLocale::UnitedKingdom, u"English (United Kingdom)"},
    {0x0419, QLocale::Russian, QLocale::Russia, u"Russian (Russia)"},
    {0x0422, QLocale::Ukrainian, QLocale::Ukraine, u"Ukrainian (Ukraine)"},
    {0x0423, QLocale::Belarusian, QLocale::Belarus, u"Belarusian (Belarus)"},
    {0x043F, QLocale::Kazakh, QLocale::Kazakhstan, u"Kazakh (Kazakhstan)"},
    {0x0410, QLocale::Italian, QLocale::Italy, u"Italian (Italy)"},
    {0x0804, QLocale::Chinese, QLocale::China, u"Chinese (China)"},
    {0x0404, QLocale::Chinese, QLocale::Taiwan, u"Chinese (Taiwan)"},
    {0x0407, QLocale::German, QLocale::Germany, u"German (Germany)"},
    {0x040C, QLocale::French, QLocale::France, u"French (France)"},
    {0x0C0A, QLocale::Spanish, QLocale::Spain, u"Spanish (Spain)"},
    {0x0816, QLocale::Portuguese, QLocale::Portugal, u"Portuguese (Portugal)"},
    {0x0416, QLocale::Portuguese, QLocale::Brazil, u"Portuguese (Brazil)"},
    {0x0413, QLocale::Dutch, QLocale::Netherlands, u"Dutch (Netherlands)"},
    {0x0415, QLocale::Polish, QLocale::Poland, u"Polish (Poland)"},
    {0x0405, QLocale::Czech, QLocale::CzechRepublic, u"Czech (Czechia)"},
    {0x040E, QLocale::Hungarian, QLocale::Hungary, u"Hungarian (Hungary)"},
    {0x0418, QLocale::Romanian, QLocale::Romania, u"Romanian (Romania)"},
    {0x0402, QLocale::Bulgarian, QLocale::Bulgaria, u"Bulgarian (Bulgaria)"},
    {0x041A, QLocale::Croatian, QLocale::Croatia, u"Croatian (Croatia)"},
    {0x0C1A, QLocale::Serbian, QLocale::Serbia, u"Serbian (Serbia)"},
    {0x0408, QLocale::Greek, QLocale::Greece, u"Greek (Greece)"},
    {0x041F, QLocale::Turkish, QLocale::Turkey, u"Turkish (Turkey)"},
    {0x041D, QLocale::Swedish, QLocale::Sweden, u"Swedish (Sweden)"},
    {0x0406, QLocale::Danish, QLocale::Denmark, u"Danish (Denmark)"},
    {0x0414, QLocale::NorwegianBokmal, QLocale::Norway, u"Norwegian Bokmål (Norway)"},
    {0x040B, QLocale::Finnish, QLocale::Finland, u"Finnish (Finland)"},
    {0x0425, QLocale::Estonian, QLocale::Estonia, u"Estonian (Estonia)"},
    {0x0426, QLocale::Latvian, QLocale::Latvia, u"Latvian (Latvia)"},
    {0x0427, QLocale::Lithuanian, QLocale::Lithuania, u"Lithuanian (Lithuania)"},
    {0x040D, QLocale::Hebrew, QLocale::Israel, u"Hebrew (Israel)"},
    {0x0401, QLocale::Arabic, QLocale::SaudiArabia, u"Arabic (Saudi Arabia)"},
    {0x0411, QLocale::Japanese, QLocale::Japan, u"Japanese (Japan)"},
    {0x0412, QLocale::Korean, QLocale::SouthKorea, u"Korean (South Korea)"},
};

// The first line of a string, as the tree shows it.
QString FirstLine(const QString& text) {
    // Stops at either line-end character, so "One\r\nTwo" gives "One", and a text that begins with
    // a line break gives an empty label.
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' || text[i] == u'\r') {
            end = i;
            break;
        }
    return text.left(std::min<qsizetype>(end, 255));
}

}  // namespace

// Lists the known languages first, in table order, then those the library has beyond them,
// labelled by number: 0x042A becomes "Language 0x042a".
std::vector<ResourceLanguage> ResourceLanguages(const std::vector<uint16_t>& library) {
    std::vector<ResourceLanguage> out;
    std::set<uint16_t> listed;
    for (const KnownLanguage& l : kLanguages) {
        out.push_back({l.id, UiText(l.name)});
        listed.insert(l.id);
    }
    // The insert fails for an identifier already listed, which skips both the known languages and
    // repeats within the library's own list.
    for (uint16_t id : library)
        if (listed.insert(id).second)
            out.push_back({id, UiText(u"Language 0x%1").arg(id, 4, 16, QChar(u'0'))});
    return out;
}

// An exact match of language and territory wins at once. Otherwise the first row of the same
// language is used, and without one English (United States). So Portuguese in Angola gives 0x0816,
// German in Austria 0x0407, and Icelandic 0x0409.
uint16_t DefaultResourceLanguage() {
    const QLocale locale = QLocale::system();
    const KnownLanguage* sameLanguage = nullptr;
    for (const KnownLanguage& l : kLanguages) {
        if (l.language != locale.language()) continue;
        if (l.territory == locale.territory()) return l.id;
        if (!sameLanguage) sameLanguage = &l;
    }
    return sameLanguage ? sameLanguage->id : 0x0409;
}

// ----- CResLibraryEditor -----

CResLibraryEditor::CResLibraryEditor(QString folder, IPrompts& prompts)
    : m_folder(std::move(folder)), m_prompts(prompts), m_language(DefaultResourceLanguage()) {}

// Only drops the library: nothing pending is written and no save is offered. Call Close first to
// keep the changes.
CResLibraryEditor::~CResLibraryEditor() {
    Drop();
}

QString CResLibraryEditor::Text(uint32_t id, const QString& english) const {
    // Both an unset callback and an empty answer lead to the English text.
    const QString text = m_text ? m_text(id, english) : QString();
    return text.isEmpty() ? english : text;
}

void CResLibraryEditor::Tell(const QString& text, PromptIcon icon) const {
    m_prompts.Message(text, Text(kIdsAttention, QStringLiteral("Attention")), PromptButtons::Ok,
                      icon);
}

QString CResLibraryEditor::Title() const {
    if (!HasLibrary()) return {};
    return QStringLiteral("%1 - %2").arg(m_path, Text(kIdsResources, UiText(u"Resources")));
}

// A file that cannot be read and one that cannot be parsed end in the same message, with the
// reason put in. The editor's own state is not touched, so New can read the template while another
// library is still open.
std::optional<CResourceLibrary> CResLibraryEditor::ReadLibrary(const QString& path) const {
    const FileReadResult file = ReadWholeFile(path, kMaxLibrarySize);
    QString why = file.Ok() ? QString() : file.error;
    if (file.Ok()) {
        try {
            return CResourceLibrary::Read(file.data, path);
        } catch (const ReadError& e) {
            why = e.Message();
        }
    }
    QString text =
        Text(kIdsCannotRead, QStringLiteral("The resource library cannot be opened: %1"));
    Tell(text.arg(why), PromptIcon::Error);
    return std::nullopt;
}

// Writes the library to any path without changing m_path or the flags; that is left to the
// callers. Building the bytes may throw as well as saving fail, and the user is told of both here,
// so callers need not report again.
bool CResLibraryEditor::WriteTo(const QString& path) {
    QString error;
    try {
        if (AtomicSave(path, m_library.Bytes(), &error)) {
            // Collects each written file once. The temporary copy is left out, as it is deleted
            // later.
            if (path != m_temporary &&
                std::find(m_written.begin(), m_written.end(), path) == m_written.end())
                m_written.push_back(path);
            return true;
        }
    } catch (const ReadError& e) {
        error = e.Message();
    }
    Tell(error, PromptIcon::Error);
    return false;
}

// Having nothing to write counts as success. After a failed write m_pending stays set, so the next
// Commit tries again.
bool CResLibraryEditor::Commit() {
    if (!HasLibrary() || !m_pending) return true;
    if (!WriteTo(m_path)) return false;
    m_pending = false;
    return true;
}

void CResLibraryEditor::SetLanguage(uint16_t language) {
    // Written while the old language is still selected; the new language then starts with deleting
    // locked.
    Commit();
    m_language = language;
    deletingNotAllowed = true;
}

void CResLibraryEditor::OfferSave() {
    // Only a changed temporary copy needs a name. An opened library already has its file, which
    // Commit keeps up to date.
    if (!IsTemporary() || !m_modified) return;
    CSaveLibraryDlg dialog(m_folder, QStringLiteral("*.dll"), kNewName, &m_prompts);
    dialog.allowNoSave = false;
    // The dialog derives the file name with the same function as the loop below, so both mean the
    // same file.
    dialog.fileOf = &ResourceLibraryFileNameOf;
    dialog.replaceQuestion = Text(kIdsReplaceFile, dialog.replaceQuestion);
    dialog.noSaveText = Text(kIdsNoSave, dialog.noSaveText);
    dialog.title = Text(kIdsSaveLibraryTitle, dialog.title);
    // A save that fails (told) is offered again, so that the work is not
    // dropped with the copy; "No save" ends it.
    std::optional<QString> target;
    // The loop ends with a target that has been written, or returns when the dialog is refused.
    // After that return the temporary copy is still in place, and the caller's Drop deletes it.
    while (!target) {
        if (!m_prompts.RunModal(dialog)) return;
        const QString name = ResourceLibraryFileNameOf(dialog.fileName);
        target = name.isEmpty() ? std::nullopt : ResolveUnder(m_folder, name);
        if (!target)
            Tell(QStringLiteral("%1: the file is outside its folder").arg(name), PromptIcon::Error);
        else if (!WriteTo(*target))
            target.reset();
    }
    // The copy is removed only now that the library exists under its new name. From here on m_path
    // points to the saved file, and with m_temporary empty a following Drop leaves that file
    // alone.
    QFile::remove(m_temporary);
    m_temporary.clear();
    m_path = *target;
    m_modified = false;
    m_pending = false;
}

void CResLibraryEditor::Drop() {
    // The copy of the template is the editor's own; nobody else uses it.
    if (IsTemporary()) QFile::remove(m_temporary);
    m_temporary.clear();
    m_path.clear();
    m_library = CResourceLibrary();
    m_pending = false;
    m_modified = false;
}

// Everything that can fail early comes first: finding the template, reading it and creating the
// copy. Until then the current library is untouched.
bool CResLibraryEditor::New() {
    const auto templatePath = m_folder.isEmpty() ? std::nullopt : ResolveUnder(m_folder, kTemplate);
    if (!templatePath || !IsExistingFile(*templatePath)) {
        m_prompts.Message(
            Text(kIdsTemplateMissing, QStringLiteral("The template ResTempl.DLL not found!")),
            Text(kIdsAttention, QStringLiteral("Attention")), PromptButtons::Ok,
            PromptIcon::Warning);
        return false;
    }
    std::optional<CResourceLibrary> library = ReadLibrary(*templatePath);
    if (!library) return false;
    // A copy of its own, unique in the folder.
    QTemporaryFile copy(QStringLiteral("%1/_rsXXXXXX.tmp").arg(m_folder));
    // The file has to outlive this object, which only serves to find a unique name. The editor
    // deletes it itself in OfferSave or Drop.
    copy.setAutoRemove(false);
    if (!copy.open()) {
        Tell(QStringLiteral("%1: %2").arg(copy.fileTemplate(), copy.errorString()),
             PromptIcon::Error);
        return false;
    }
    const QString temporary = copy.fileName();
    copy.close();
    // The old library is finished before its state is replaced: Commit writes an opened file,
    // OfferSave handles a changed new one, and Drop clears the rest.
    Commit();
    OfferSave();
    Drop();
    m_library = std::move(*library);
    // Both paths are the same, which keeps the copy out of m_written when Commit writes it.
    m_path = m_temporary = temporary;
    // The copy is still empty, so it is marked pending to make Commit write the template's
    // content. m_modified stays false, so a new library closed without changes is not offered for
    // saving.
    m_pending = true;
    if (!Commit()) {
        // Also deletes the temporary file just made; the editor is left without a library.
        Drop();
        return false;
    }
    deletingNotAllowed = true;
    return true;
}

// A file that cannot be read leaves the current library open.
bool CResLibraryEditor::Open(const QString& path) {
    std::optional<CResourceLibrary> library = ReadLibrary(path);
    if (!library) {
        m_prompts.Beep();
        return false;
    }
    Commit();
    OfferSave();
    Drop();
    m_library = std::move(*library);
    m_path = path;
    deletingNotAllowed = true;
    return true;
}

// Can be called without a library too: Commit then has nothing to do.
void CResLibraryEditor::Close() {
    Commit();
    OfferSave();
    Drop();
}

// Returns the identifiers in use in the current language, sorted. For strings the directory names
// blocks of sixteen rather than single strings, so each block is decoded: entry 4 of block 7 is
// string (7 - 1) * 16 + 4 = 100.
std::vector<uint16_t> CResLibraryEditor::UsedIds(uint32_t type) const {
    std::vector<uint16_t> ids;
    if (type == kResourceTypeStr) {
        for (uint32_t block : m_library.Ids(kResourceTypeStr, m_language)) {
            // Blocks count from 1, and block 4096 ends at 4096 * 16 - 1 = 65535, the highest
            // identifier 16 bits can hold.
            if (block == 0 || block > 4096) continue;
            const PeResource* r = m_library.Find(kResourceTypeStr, block, m_language);
            StringBlock strings;
            try {
                strings = DecodeStringBlock(r->data, m_path);
            } catch (const ReadError&) {
                // A block that cannot be decoded adds no identifiers, but the other blocks are
                // still listed.
                continue;
            }
            for (int i = 0; i < kEntriesPerBlock; ++i)
                if (!strings[size_t(i)].isEmpty()) ids.push_back(StringIdOf(block, i));
        }
    } else {
        for (uint32_t id : m_library.Ids(type, m_language))
            if (id <= 0xFFFF) ids.push_back(uint16_t(id));
    }
    // IsIdFree and DeleteResource search this list by halves, and DeleteResource takes its last
    // element as the highest identifier.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<CResLibraryEditor::Group> CResLibraryEditor::Groups() const {
    std::vector<Group> groups;
    if (!HasLibrary()) return groups;
    // The types in the order of the library's directory: named ones, then
    // the bitmaps and strings; other numbered types are not edited here.
    std::vector<QString> named;
    // Set by a resource of any language, while the groups list only the current one, so a group
    // may be present and empty.
    bool bitmaps = false, strings = false;
    for (const PeResource& r : m_library.Resources()) {
        if (!r.typeName.isEmpty()) {
            if (std::find(named.begin(), named.end(), r.typeName) == named.end())
                named.push_back(r.typeName);
        } else {
            bitmaps |= r.type == kResourceTypeBitmap;
            strings |= r.type == kResourceTypeStr;
        }
    }
    // Compared in upper case, so that names differing only in case stand together.
    std::sort(named.begin(), named.end(),
              [](const QString& a, const QString& b) { return a.toUpper() < b.toUpper(); });
    // Named types get type 0 and no entries; they are shown, but the window has no commands for
    // them.
    for (const QString& name : named) groups.push_back({0, name, {}});
    const auto bitmapGroup = [this] {
        Group g{kResourceTypeBitmap, UiText(u"Bitmaps"), {}};
        for (uint16_t id : UsedIds(kResourceTypeBitmap))
            g.entries.push_back({id, QString::number(id)});
        return g;
    };
    const auto stringGroup = [this] {
        Group g{kResourceTypeStr, UiText(u"Strings"), {}};
        for (uint16_t id : UsedIds(kResourceTypeStr))
            g.entries.push_back(
                {id, QStringLiteral("%1 %2").arg(id).arg(FirstLine(StoredString(id)))});
        return g;
    };
    // Types that are present come before those that are not: a library with strings but no bitmaps
    // shows Strings first, then an empty Bitmaps.
    if (bitmaps) groups.push_back(bitmapGroup());
    if (strings) groups.push_back(stringGroup());
    // Without any, the two are there to add to.
    if (!bitmaps) groups.push_back(bitmapGroup());
    if (!strings) groups.push_back(stringGroup());
    return groups;
}

// Empty when no identifier can be given; callers have to check for it.
std::optional<uint16_t> CResLibraryEditor::FreeId(uint32_t type) const {
    return FindFreeId(UsedIds(type));
}

bool CResLibraryEditor::IsIdFree(uint32_t type, uint16_t id) const {
    const std::vector<uint16_t> used = UsedIds(type);
    return !std::binary_search(used.begin(), used.end(), id);
}

// Gives an empty text alike for a missing block, one that cannot be decoded and an unused entry.
QString CResLibraryEditor::StoredString(uint16_t id) const {
    const PeResource* r = m_library.Find(kResourceTypeStr, StringBlockOf(id), m_language);
    if (!r) return {};
    try {
        return DecodeStringBlock(r->data, m_path)[size_t(StringEntryOf(id))];
    } catch (const ReadError&) {
        return {};
    }
}

bool CResLibraryEditor::AddBitmap(const QString& file) {
    if (!HasLibrary()) return false;
    const FileReadResult read = ReadWholeFile(file, kMaxLibrarySize);
    QString why = read.Ok() ? QString() : read.reason;
    QByteArray dib;
    if (read.Ok()) dib = BitmapResourceOfFile(read.data, &why);
    // An empty result covers a failed read as well as a file that is no usable bitmap; why holds
    // the reason of whichever happened.
    if (dib.isEmpty()) {
        Tell(QStringLiteral("%1: %2").arg(file, why), PromptIcon::Error);
        return false;
    }
    const std::optional<uint16_t> id = FreeId(kResourceTypeBitmap);
    if (!id) return false;
    m_library.Update(kResourceTypeBitmap, *id, m_language, dib);
    m_pending = true;
    m_modified = true;
    return true;
}

// Strings are stored by block, so one is changed by decoding its block, replacing the entry and
// encoding all of it again, which keeps the neighbours. An empty text removes the string. The
// result is written at once.
bool CResLibraryEditor::SetString(uint16_t id, const QString& text) {
    const uint32_t blockName = StringBlockOf(id);
    StringBlock block;
    if (const PeResource* r = m_library.Find(kResourceTypeStr, blockName, m_language)) {
        try {
            block = DecodeStringBlock(r->data, m_path);
        } catch (const ReadError& e) {
            // A block that cannot be decoded is left as it is, since starting from an empty one
            // would wipe its other strings.
            Tell(e.Message(), PromptIcon::Error);
            return false;
        }
    }
    // Copied before the update, as the state to return to when writing fails.
    const CResourceLibrary before = m_library;
    const bool pendingBefore = m_pending;
    block[size_t(StringEntryOf(id))] = text;
    m_library.Update(kResourceTypeStr, blockName, m_language, EncodeStringBlock(block));
    m_pending = true;
    if (!Commit()) {
        // What could not be written is not kept either.
        m_library = before;
        // Restored rather than cleared: a bitmap added earlier may still be waiting to be written.
        m_pending = pendingBefore;
        return false;
    }
    m_modified = true;
    return true;
}

bool CResLibraryEditor::AddString(uint16_t id, const QString& text) {
    if (!HasLibrary()) return false;
    // Checked again here because the user can change the proposed identifier; without this an
    // existing string would be overwritten.
    if (!IsIdFree(kResourceTypeStr, id)) {
        Tell(Text(kIdsIdInUse, QStringLiteral("The identifier %1 is already in use.")).arg(id),
             PromptIcon::Warning);
        return false;
    }
    return SetString(id, text);
}

bool CResLibraryEditor::EditString(uint16_t id, const QString& text) {
    // The opposite condition to AddString: only a string that exists can be edited.
    if (!HasLibrary() || IsIdFree(kResourceTypeStr, id)) return false;
    return SetString(id, text);
}

bool CResLibraryEditor::DeleteResource(uint32_t type, uint16_t id) {
    if (!HasLibrary() || deletingNotAllowed) return false;
    if (type == kResourceTypeBitmap) {
        const std::vector<uint16_t> ids = UsedIds(kResourceTypeBitmap);
        if (ids.empty() || !std::binary_search(ids.begin(), ids.end(), id)) return false;
        // Refuses the bitmap with the highest identifier, not only a single remaining one. With
        // 101, 102 and 103 the first two can be deleted, but 103 cannot.
        if (ids.back() == id) {
            m_prompts.Message(
                Text(kIdsLastBitmap, QStringLiteral("Don't try to delete the last bitmap! "
                                                    "This will delete  ALL bitmaps.")),
                Text(kIdsAttention, QStringLiteral("Attention")), PromptButtons::Ok,
                PromptIcon::Error);
            return false;
        }
        // Earlier changes are written first, and if that fails nothing is deleted. The removal
        // itself then waits for the next Commit.
        if (!Commit()) return false;
        m_library.Remove(kResourceTypeBitmap, id, m_language);
        m_pending = true;
        m_modified = true;
        return true;
    }
    if (type == kResourceTypeStr) {
        if (IsIdFree(kResourceTypeStr, id)) return false;
        // Storing an empty text is the deletion, as UsedIds skips empty entries; unlike a bitmap's
        // removal it is written at once.
        return SetString(id, QString());
    }
    return false;
}
