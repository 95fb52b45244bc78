#include "project/projectjoin.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/io/atomicsave.h"
#include "platform/io/fileio.h"
#include "platform/io/paths.h"
#include "platform/io/profilefile.h"
#include "project/graphicbase.h"
#include "project/mediaset.h"
#include "project/projectfile.h"

// ----- merging one node -----

namespace {

// A node's first screen of each name, in tree order, by where it stands.
class FirstScreens {
public:
    explicit FirstScreens(const CNode& node) {
        for (size_t g = 0; g < node.Groups().size(); ++g) {
            const auto& screens = node.Groups()[g].screens;
            for (size_t i = 0; i < screens.size(); ++i)
                m_places.try_emplace(screens[i]->Name(), CProjectTree::ScreenPlace{g, i});
        }
    }
    std::optional<CProjectTree::ScreenPlace> Find(const QString& name) const {
        const auto it = m_places.find(name);
        if (it == m_places.end()) return std::nullopt;
        return it->second;
    }

private:
    std::unordered_map<QString, CProjectTree::ScreenPlace> m_places;
};

}  // namespace

std::vector<ScreenRenumber> MergeNumberTable(CNode& node, const CNode& other) {
    std::vector<ScreenRenumber> table;
    const FirstScreens first(node);
    // The numbers the node's screens have and those given so far.
    std::unordered_set<uint32_t> taken;
    for (const CScreen* screen : node.AllScreens()) taken.insert(screen->Number());
    for (const CScreen* screen : other.AllScreens()) {
        if (const auto place = first.Find(screen->Name())) {
            table.push_back(
                {screen->Number(), node.Groups()[place->group].screens[place->index]->Number()});
            continue;
        }
        // The counter's next number, passing over numbers a screen of the
        // node has, so that no two screens end up with one.
        uint32_t number = node.ScreenCounter();
        do {
            ++number;
        } while (taken.contains(number));
        node.SetScreenCounter(number);
        taken.insert(number);
        table.push_back({screen->Number(), number});
    }
    return table;
}

std::vector<ScreenRenumber> CNode::MergeFrom(CNode& other, MergeMode mode,
                                             const NodeMergeHooks& hooks) {
    std::vector<ScreenRenumber> table = MergeNumberTable(*this, other);
    // A screen that took the place of one in mode 1 has its name, so it is
    // the one a later screen of that name meets; the screens new to the
    // node are added only after all were matched, so the places stay.
    const FirstScreens first(*this);
    std::vector<std::unique_ptr<CScreen>> remaining;
    QString remainingGroup;
    // A screen of this node that takes the forms of several screens keeps
    // the identifiers in use from one to the next, until the last of them.
    std::vector<std::optional<CProjectTree::ScreenPlace>> places;
    std::unordered_map<CScreen*, std::pair<size_t, CScreenMerge>> merges;
    for (const CScreenGroup& from : other.Groups())
        for (const auto& screen : from.screens) places.push_back(first.Find(screen->Name()));
    if (mode == MergeMode::CombineSimilar) {
        std::unordered_map<CScreen*, size_t> coming;
        for (const auto& place : places)
            if (place) ++coming[m_groups[place->group].screens[place->index].get()];
        for (const auto& [same, count] : coming)
            if (count > 1) merges.try_emplace(same, count, CScreenMerge(*same));
    }
    // The progress counts a step per screen and one per form it brings, so
    // that a screen of many forms is told, and may be stopped, as it goes.
    const auto weight = [](const CScreen& s) {
        return 1 + s.Root().StaticChildren().size() + s.Root().DynamicChildren().size();
    };
    size_t total = 0;
    if (hooks.progress)
        for (const CScreenGroup& from : other.Groups())
            for (const auto& screen : from.screens) total += weight(*screen);
    size_t done = 0;
    // The table has one pair per screen of the other node, in this order.
    size_t k = 0;
    for (CScreenGroup& from : other.Groups()) {
        for (auto& screen : from.screens) {
            if (hooks.progress && !hooks.progress(done, total)) return table;
            const size_t begun = done;
            done += hooks.progress ? weight(*screen) : 0;
            const std::optional<CProjectTree::ScreenPlace> place = places[k];
            const ScreenRenumber pair = table[k++];
            if (!place) {
                // Its own pair: two screens of the other node with one
                // number get a number each.
                screen->RemapScreenNumbers(table, false);
                screen->SetNumber(pair.newNumber);
                // Only this node's start screen stays one.
                screen->SetStartScreen(false);
                screen->SetNumbered(true);
                if (remaining.empty()) remainingGroup = from.name;
                remaining.push_back(std::move(screen));
                continue;
            }
            std::unique_ptr<CScreen>& slot = m_groups[place->group].screens[place->index];
            CScreen* same = slot.get();
            screen->RemapScreenNumbers(table, false);
            if (mode == MergeMode::CombineSimilar) {
                const auto step = [&](size_t moved) {
                    return hooks.progress(begun + 1 + moved, total);
                };
                const std::function<bool(size_t)> told =
                    hooks.progress ? std::function<bool(size_t)>(step) : nullptr;
                const auto kept = merges.find(same);
                if (kept == merges.end()) {
                    if (!CScreenMerge(*same).TakeFormsOf(*screen, told)) return table;
                    continue;
                }
                if (!kept->second.second.TakeFormsOf(*screen, told)) return table;
                if (--kept->second.first == 0) merges.erase(kept);
                continue;
            }
            // Replace the screen of the same name in its place, under its
            // number and with its start flag.
            screen->SetNumber(same->Number());
            screen->SetSecondNumber(same->SecondNumber());
            screen->SetStartScreen(same->IsStartScreen());
            screen->SetNumbered(true);
            screen->SetNode(this);
            if (hooks.screenGoes) hooks.screenGoes(*same);
            const std::unique_ptr<CScreen> old = std::exchange(slot, std::move(screen));
        }
    }
    if (hooks.progress) hooks.progress(total, total);
    other.ClearScreens();

    // The screens new to the node follow its last screen, in that screen's
    // group; a node without screens takes them in a group of their own.
    if (!remaining.empty()) {
        CScreenGroup* into = nullptr;
        for (auto it = m_groups.rbegin(); it != m_groups.rend() && !into; ++it)
            if (!it->screens.empty()) into = &*it;
        if (!into) into = &AddGroup(remainingGroup.isEmpty() ? hooks.newGroupName : remainingGroup);
        for (auto& screen : remaining) AddScreen(*into, std::move(screen));
    }

    if (!table.empty()) {
        for (const auto& form : other.NodeItems())
            if (auto* ctl = dynamic_cast<CCtl*>(form.get())) ctl->RemapScreens(table);
        if (mode == MergeMode::ReplaceSimilar) ClearNodeItems();
        for (auto& form : other.m_nodeItems) AddNodeItem(std::move(form));
        other.m_nodeItems.clear();
    }
    const std::vector<CScreen*> screens = AllScreens();
    if (!screens.empty() && std::none_of(screens.begin(), screens.end(),
                                         [](const CScreen* s) { return s->IsStartScreen(); }))
        CProjectTree::MarkFirstScreenAsStart(*this);
    m_modified = true;
    return table;
}

// ----- the joined project -----

// The context of the joined project's forms: the open project's, except
// that they draw their media from the joined project's sets, reach no
// windows, no server and no undo, and copy the files they name through the
// join.
class CJoinedProject::JoinContext final : public IItemContext {
public:
    JoinContext(CJoinedProject& join, IItemContext* base)
        : m_join(join), m_base(base ? base : IItemContext::Default()) {}

    bool IsEmulating() const override { return false; }
    bool HasCommandRight(uint32_t) const override { return true; }
    int32_t OperatorId() const override { return m_base->OperatorId(); }
    bool IsFirstDistributionPass() const override { return false; }
    int HitTolerance() const override { return m_base->HitTolerance(); }
    uint16_t NearestPaletteIndex(COLORREF c) const override {
        return m_base->NearestPaletteIndex(c);
    }
    std::optional<LOGFONT> CurrentWindowFont() const override {
        return m_base->CurrentWindowFont();
    }
    IChannelAccess* Channels() override { return nullptr; }
    void WarnMissingChannels() override {}
    void Warn(const QString& message) override { m_base->Warn(message); }
    void MessageBeep() override {}
    WindowKind WindowKindOf(WindowId) const override { return WindowKind::None; }
    void InvalidateScreenRect(WindowId, const CRect&) override {}
    void InvalidateWindow(WindowId) override {}
    WindowId ActiveViewId() const override { return 0; }
    bool IsFrameClosing() const override { return false; }
    ITextMediaSet* TextMedia() override { return &m_join.m_media.Texts(); }
    IBitmapMediaSet* BitmapMedia() override { return &m_join.m_media.Bitmaps(); }
    IMetafileMediaSet* MetafileMedia() override { return &m_join.m_media.Metafiles(); }
    int UndoDepth() const override { return m_base->UndoDepth(); }
    int64_t CurrentTime() const override { return m_base->CurrentTime(); }
    IObjectLibrary* ObjectLibrary() override { return m_base->ObjectLibrary(); }
    bool CopyProjectFile(const QString& name, bool iniFolder) override {
        return m_join.CopyProjectFile(name, iniFolder);
    }
    // The other project's forms find their files in its folders.
    QString ProjectFolder() const override { return m_join.m_folder; }
    QString IniFolder() const override { return m_join.m_iniFolder; }

private:
    CJoinedProject& m_join;
    IItemContext* m_base;
};

CJoinedProject::CJoinedProject(Services services)
    : m_s(std::move(services)),
      m_context(std::make_unique<JoinContext>(*this, m_s.context)),
      m_media([this](const QString& message) { Error(message); }) {
    m_fileState.codePage = m_s.codePage;
}

CJoinedProject::~CJoinedProject() {
    // The records go before the media and the context they use.
    m_tree.reset();
}

void CJoinedProject::Error(const QString& text) {
    if (!m_errors.contains(text)) m_errors << text;
}

QStringList CJoinedProject::TakeErrors() {
    return std::exchange(m_errors, {});
}

bool CJoinedProject::Open(const QString& projectFile, QString* error) {
    const QString absolute = QFileInfo(projectFile).absoluteFilePath();
    m_folder = CProjectFile::ProjectFolderOf(absolute);
    m_iniFolder = CProjectFile::IniFolderFor(m_s.startFolder, m_folder);
    m_tree = std::make_unique<CProjectTree>(false, m_folder, m_iniFolder, m_fileState);
    m_tree->SetItemContext(m_context.get());
    const ProjectFileContents contents = m_tree->ReadProjectFile(absolute);
    if (!contents.IsComplete()) {
        if (error) *error = contents.errors.join(u'\n');
        m_tree->DeleteAllNodes();
        return false;
    }
    m_media.Open(MediaSource{m_folder, m_iniFolder, m_s.codePage});
    m_media.LoadIni(ProfileFile::Load(CProjectFile::ProjectIniPath(m_folder), m_s.codePage));
    return true;
}

bool CJoinedProject::LoadNode(TreeItemHandle item, QString* error) {
    if (!m_tree->LoadNode(item, error)) return false;
    if (CNode* node = m_tree->Record(item))
        for (CScreen* screen : node->AllScreens()) screen->Root().CopyReferencedFiles();
    return true;
}

bool CJoinedProject::CopyProjectFile(const QString& name, bool iniFolder) {
    const QString& from = iniFolder ? m_iniFolder : m_folder;
    const QString& to = iniFolder ? m_s.ownIniFolder : m_s.ownFolder;
    const std::optional<QString> source = ResolveUnder(from, name);
    const std::optional<QString> target = ResolveUnder(to, name);
    if (name.isEmpty() || !source || !target) {
        Error(QStringLiteral("%1: the name leaves the project folder and is not used").arg(name));
        return false;
    }
    if (!IsExistingFile(*source)) {
        Error(QStringLiteral("%1: no such file").arg(*source));
        return false;
    }
    return ReplaceOwnFile(*target, *source);
}

bool CJoinedProject::ReplaceOwnFile(const QString& ownPath, const QString& otherPath) {
    if (QFileInfo(ownPath).absoluteFilePath() == QFileInfo(otherPath).absoluteFilePath())
        return true;
    const FileReadResult read = ReadWholeFile(otherPath, CGraphicBase::kMaxFileSize);
    if (!read.Ok()) {
        Error(read.error);
        return false;
    }
    if (IsExistingFile(ownPath)) {
        const FileReadResult own = ReadWholeFile(ownPath, CGraphicBase::kMaxFileSize);
        if (own.Ok() && own.data == read.data) return true;
        if (!m_s.confirmReplace || !m_s.confirmReplace(ownPath)) return false;
    }
    QString why;
    if (!QDir().mkpath(QFileInfo(ownPath).absolutePath()) ||
        !AtomicSave(ownPath, read.data, &why,
                    IsExistingFile(ownPath) ? std::optional<QString>(UnderscoreBackupPath(ownPath))
                                            : std::nullopt)) {
        Error(why.isEmpty() ? QStringLiteral("%1: the file cannot be written").arg(ownPath) : why);
        return false;
    }
    return true;
}

bool CJoinedProject::MergeUsedMedia() {
    if (!m_s.ownMedia) return false;
    bool added = false;
    const auto merge = [&](const CMediaSet& from, CMediaSet& into, int kind) {
        for (const auto& group : from.Groups()) {
            for (const CMediaItem* item : group->Items()) {
                if (item->RefCount() == 0) continue;
                // A library's resources come with the library, which lies in
                // the ini folder; a file lies where its entry says.
                const bool inIni = item->FromLibrary() || item->IniFlag();
                if (!CopyProjectFile(item->Name(), inIni)) continue;
                const bool known =
                    item->FromLibrary()
                        ? std::any_of(into.Groups().begin(), into.Groups().end(),
                                      [&](const auto& g) {
                                          return g->IsLibrary() &&
                                                 g->Name().compare(item->Name(),
                                                                   Qt::CaseInsensitive) == 0 &&
                                                 g->FindById(item->ResourceId());
                                      })
                        : std::any_of(into.Groups().begin(), into.Groups().end(),
                                      [&](const auto& g) {
                                          return !g->IsLibrary() && g->FindByName(item->Name());
                                      });
                if (known) continue;
                // The entry stays in the set, unused, until a form takes it.
                if (CMediaItem* entry =
                        m_s.ownMedia->GetMediaEntry(kind, item->Name(), item->ResourceId())) {
                    entry->ReleaseUse();
                    added = true;
                }
            }
        }
    };
    merge(m_media.Texts(), m_s.ownMedia->Texts(), int(CProjectMedia::Kind::Text));
    merge(m_media.Bitmaps(), m_s.ownMedia->Bitmaps(), int(CProjectMedia::Kind::Bitmap));
    merge(m_media.Metafiles(), m_s.ownMedia->Metafiles(), int(CProjectMedia::Kind::Metafile));
    m_addedMedia = m_addedMedia || added;
    return added;
}
