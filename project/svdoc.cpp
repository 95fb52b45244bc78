/*
 * Holds one open project together: the node tree, the library tree, the media sets and the
 * settings of the project ini. Opening reads the project into fresh trees and swaps them in once
 * the read and the channel server link have succeeded; closing empties the same members. Saving
 * goes through both trees and then the ini, while a tree saving a file on its own calls back to
 * write the ini. The rest loads a node's channel base and switches emulation, tooltips and
 * redrawing for screens and the screens linked to them.
 */
#include "project/svdoc.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>

#include "items/ctl.h"
#include "items/loadnotes.h"
#include "items/objectctl.h"
#include "platform/com/comptr.h"
#include "platform/core/hresult.h"
#include "platform/io/appprofile.h"
#include "platform/io/cnumbers.h"
#include "platform/io/profilefile.h"
#include "platform/ui/prompts.h"
#include "suite/channelserver.h"

// The file state is made in the initializer list because both trees are handed it in the body.
CSvDoc::CSvDoc(ISvDocHost& host, IItemContext* ctx, QString startFolder)
    : m_host(host),
      m_ctx(ctx),
      m_startFolder(std::move(startFolder)),
      m_fileState(std::make_unique<DocumentFileState>()) {
    // Each problem with a media file is told once, naming the file; the
    // form that refers to it stays and draws nothing. A load tells it with
    // the rest of what its forms noted.
    m_media = std::make_unique<CProjectMedia>([this](const QString& message) {
        // True when an open LoadNotes scope took the warning, as around LoadIni in OnOpenDocument;
        // no box is shown then.
        if (LoadNotes::NoteWarning(message)) return;
        m_host.Prompts().Message(message, QStringLiteral("skenvar"), PromptButtons::Ok,
                                 PromptIcon::Warning);
    });
    // Empty trees without folders serve until a project is opened, so the other methods can use
    // both without a null test.
    m_nodeTree = std::make_unique<CProjectTree>(false, QString(), QString(), *m_fileState);
    m_libraryTree = std::make_unique<CProjectTree>(true, QString(), QString(), *m_fileState);
    GiveTexts(*m_nodeTree);
    GiveTexts(*m_libraryTree);
}

// Called for each tree made, also for the fresh ones in OnOpenDocument. The callbacks capture
// this, so a tree must not outlive the document.
void CSvDoc::GiveTexts(CProjectTree& tree) {
    tree.SetTextSource([this](uint32_t id) { return m_host.LoadString(id); });
    tree.SetReplaceQuestion([this](const QString& path) {
        (void)path;
        return m_host.Prompts().Message(
                   Text(kIdsReplaceFile,
                        QStringLiteral("The file with selected name already exists. Replace it?")),
                   QStringLiteral("skenvar"), PromptButtons::YesNo,
                   PromptIcon::Warning) == PromptAnswer::Yes;
    });
    // A saved file's media sets and library list go into the project ini.
    tree.SetSettingsWriter([this](QString* error) { return WriteProjectIni(false, error); });
}

CSvDoc::~CSvDoc() = default;

int CSvDoc::ClampAlarmBufferSize(int size) {
    return std::clamp(size, kMinAlarmBufferSize, kMaxAlarmBufferSize);
}

QString CSvDoc::ProjectIniPath() const {
    // Empty while no project is open, so that no path is built from an empty folder.
    return m_projectFolder.isEmpty() ? QString() : CProjectFile::ProjectIniPath(m_projectFolder);
}

QString CSvDoc::Title(const QString& fallback) const {
    return m_title.isEmpty() ? fallback : m_title;
}

// Each return before OnCloseDocument leaves the document's own members as they were, so a refused
// or unreadable file does not cost the user the project already open.
bool CSvDoc::OnOpenDocument(const QString& path) {
    if (m_host.IsEmulating()) {
        m_host.MessageBeep();
        return false;
    }
    const auto fail = [&](const QString& text) {
        m_host.Prompts().Message(text, QStringLiteral("skenvar"), PromptButtons::Ok,
                                 PromptIcon::Error);
        return false;
    };
    if (QFileInfo(path).suffix().compare(CProjectFile::kExtension, Qt::CaseInsensitive) != 0)
        return fail(Text(kIdsProjectInvalidFormat, CProjectFile::kInvalidFormat));

    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = CProjectFile::ProjectFolderOf(absolute);
    const QString iniFolder = CProjectFile::IniFolderFor(m_startFolder, folder);

    // Everything is read into new trees first; the document takes them only
    // when the whole project could be read.
    auto state = std::make_unique<DocumentFileState>();
    // The new state starts blank, so the code page and the progress display are carried over
    // before the trees read anything with it.
    state->codePage = m_fileState->codePage;
    state->progress = m_fileState->progress;
    auto nodes = std::make_unique<CProjectTree>(false, folder, iniFolder, *state);
    nodes->SetItemContext(m_ctx);
    GiveTexts(*nodes);
    const ProjectFileContents contents = nodes->ReadProjectFile(absolute);
    if (!contents.IsComplete()) return fail(LocalizeFileMessage(contents.errors.join(u'\n')));
    auto libraries = std::make_unique<CProjectTree>(true, folder, iniFolder, *state);
    libraries->SetItemContext(m_ctx);
    GiveTexts(*libraries);
    // Only a project that could be read takes the server link over; the
    // link reports its own failures.
    if (!m_host.ConnectChannelServer()) return false;

    // From here on nothing refuses the open: media and library problems become notes. The close
    // has to come before the moves, since it would otherwise empty the new trees and wipe the new
    // path and title.
    OnCloseDocument();
    m_nodeTree = std::move(nodes);
    m_libraryTree = std::move(libraries);
    // The state is replaced last, so the old trees are destroyed while the state they were given
    // still exists. Moving the pointer leaves the new state at its address, where the new trees
    // expect it.
    m_fileState = std::move(state);
    m_path = absolute;
    m_projectFolder = folder;
    m_iniFolder = iniFolder;
    m_title = contents.projectTitle;

    const QString ini = ProjectIniPath();
    const ProfileFile profile = ProfileFile::Load(ini, m_fileState->codePage);
    // A missing key gives the minimum, and a number outside the limits is pulled to the nearer
    // one.
    m_alarmBufferSize =
        ClampAlarmBufferSize(profile.GetInt(kAlarmsSection, kBufferSizeKey, kMinAlarmBufferSize));
    // The media sets come before any graphic base, so that the forms read
    // from it find their entries.
    m_media->Open(MediaSource{folder, iniFolder, m_fileState->codePage});
    // What the sets cannot find is told with the libraries' errors, in one
    // message.
    QStringList notes;
    {
        // The block ends the scope right after LoadIni, so warnings that come later are not caught
        // by it; the notes are copied out before it goes.
        const LoadNotes::Scope scope;
        m_media->LoadIni(profile);
        notes = scope.Warnings();
    }
    // Libraries keep no palette of their own: they are drawn with the
    // first node's until one is made with another node.
    for (const CProjectTree::Entry& e : m_nodeTree->Entries())
        if (e.node->Palette()) {
            m_libraryTree->SetLibraryPalette(e.node->Palette());
            break;
        }
    QStringList libraryErrors;
    // A library that fails to load does not fail the open; its error joins the notes and the
    // method still returns true.
    m_libraryTree->LoadLibraryList(ini, &libraryErrors);
    if (!libraryErrors.isEmpty()) notes << LocalizeFileMessage(libraryErrors.join(u'\n'));
    if (!notes.isEmpty()) {
        QString more = m_host.LoadString(CProjectTree::kIdsMoreWarnings);
        if (more.isEmpty()) more = CProjectTree::kMoreWarnings;
        m_host.Prompts().Message(LoadNotes::Compose(notes, {}, {}, more), QStringLiteral("skenvar"),
                                 PromptButtons::Ok, PromptIcon::Warning);
    }
    m_modified = false;
    return true;
}

void CSvDoc::OnCloseDocument() {
    // The host is told first, while the trees and the path are still in place.
    if (IsOpen()) m_host.ProjectClosing();
    // The list holds plain pointers to screens of the node tree, so it is emptied before the nodes
    // are deleted.
    m_nodeScreens.clear();
    m_nodeTree->DeleteAllNodes();
    m_libraryTree->DeleteAllNodes();
    m_media->Release();
    m_channelBaseNode = nullptr;
    // The pair holds a node's address. Kept past the close, it could match a new node at the same
    // address and silence its first failure.
    m_reportedFailure = {};
    m_path.clear();
    m_projectFolder.clear();
    m_iniFolder.clear();
    m_title.clear();
    m_modified = false;
    m_alarmBufferSize = kMinAlarmBufferSize;
}

// Saves the modified records, asking for each one if a question is given and silently otherwise.
// The first failure stops the run: records saved before it stay saved, the libraries are not tried
// after a failed node, and the ini is not written.
bool CSvDoc::SaveProjectSettings(const CProjectTree::AskSaveFn& ask, QString* error) {
    QString why;
    const auto saveAll = [&](CProjectTree& tree) {
        for (const CProjectTree::Entry& e : tree.Entries()) {
            if (!e.node->IsModified()) continue;
            bool ok;
            if (ask)
                ok = tree.AskSaveNode(e.item, ask, &why);
            else
                ok = tree.SaveNode(e.item, &why);
            if (!ok) {
                // A failed save keeps the record modified and says which it was.
                if (!why.isEmpty()) why = QStringLiteral("%1: %2").arg(e.node->Name(), why);
                return false;
            }
        }
        return true;
    };
    if (!saveAll(*m_nodeTree) || !saveAll(*m_libraryTree)) {
        if (error) *error = why;
        return false;
    }
    if (!WriteProjectIni(true, error)) return false;
    m_modified = false;
    return true;
}

// The ini is loaded, changed and saved again, so entries that are not rewritten here are kept.
// Without a project folder nothing is written and the result is still true.
bool CSvDoc::WriteProjectIni(bool withAlarms, QString* error) {
    if (!m_projectFolder.isEmpty()) {
        QString why;
        ProfileFile profile = ProfileFile::Load(ProjectIniPath(), m_fileState->codePage);
        if (withAlarms)
            profile.WriteString(kAlarmsSection, kBufferSizeKey, QString::number(m_alarmBufferSize));
        m_media->SaveIni(profile);
        // The profile is saved before the library list, which goes to the same file by its path;
        // the other way round, the profile loaded earlier would overwrite the new list.
        if (!profile.Save(&why) || !m_libraryTree->SaveLibraryList(ProjectIniPath(), &why)) {
            if (error) *error = QStringLiteral("%1: %2").arg(ProjectIniPath(), why);
            return false;
        }
    }
    m_media->ClearModified();
    return true;
}

// Makes the given node the one whose channel base is loaded. False comes without an error text
// when there is no channel server or the node is a library.
bool CSvDoc::LoadChannelBase(CNode& node, QString* error) {
    IChannelValue* values = m_host.ChannelValues();
    if (!values) return false;
    m_host.ChannelBaseLoading(node);
    if (node.IsLibrary()) {
        m_host.MessageBeep();
        return false;
    }
    m_host.SetPrompt(Text(kIdsChannelBaseLoading, QStringLiteral("Channel base loading ...")));
    int32_t code = 0;
    const HRESULT hr = values->LoadChannelBase(1, m_projectFolder, node.ChannelBaseName(), &code);
    m_host.SetPrompt(QString());
    // Both results must be good: a successful call with code 5 is still a failure, and its message
    // starts with "Math server error code: 5".
    const bool ok = SUCCEEDED(hr) && code == 0;
    // The host logs the operator in again on the new base.
    for (const CProjectTree::Entry& e : m_nodeTree->Entries()) e.node->SetChannelBaseLoaded(false);
    node.SetChannelBaseLoaded(ok);
    m_channelBaseNode = ok ? &node : nullptr;
    m_host.ChannelBaseLoaded(ok);
    if (ok) {
        // After a success the same failure counts as new and is told again.
        m_reportedFailure = {};
        // The forms of the node are checked against the base they belong
        // to; a channel it lacks unbinds its forms, which the user is told.
        RefreshBindings(node);
        m_host.WarnMissingChannels(true);
        return true;
    }
    QStringList lines;
    if (code != 0)
        lines << Text(kIdsMathServerError, QStringLiteral("Math server error code: %d"))
                     .replace(QStringLiteral("%d"), QString::number(code));
    QString reason;
    if (ComPtr<IChannelLoadError> why = ComPtr<IChannelValue>(values).As<IChannelLoadError>())
        why->GetLastLoadError(&reason);
    // The general text of the result code is used just when the server gave no reason of its own.
    if (reason.isEmpty() && FAILED(hr)) reason = DescribeHResult(hr);
    if (!reason.isEmpty()) lines << reason;
    const QString text = lines.join(u'\n');
    if (error) *error = text;
    // The views ask again whenever one of the node's screens becomes
    // active: the same failure is told once.
    const std::pair<const CNode*, QString> failure{&node, text};
    // Node and text are compared together, so another node or a different reason is still
    // reported.
    if (!text.isEmpty() && failure != m_reportedFailure) {
        m_reportedFailure = failure;
        m_host.Prompts().Message(text, QStringLiteral("skenvar"), PromptButtons::Ok,
                                 PromptIcon::Warning);
    }
    return false;
}

// Covers the screens' root forms, the node's own items and its user menu. The casts skip what is
// not a CCtl, and a null menu as well.
void CSvDoc::RefreshBindings(CNode& node) {
    for (CScreen* screen : node.AllScreens()) screen->Root().RefreshBinding();
    for (const auto& form : node.NodeItems())
        if (auto* ctl = dynamic_cast<CCtl*>(form.get())) ctl->RefreshBinding();
    if (auto* menu = dynamic_cast<CCtl*>(node.UserMenu())) menu->RefreshBinding();
}

void CSvDoc::LoadPrintSettings(const AppProfile& profile) {
    const auto margin = [&](const char* key) {
        const QString text =
            profile.GetProfileString(kPrintSection, QString::fromLatin1(key), QStringLiteral("0"));
        // Read with a decimal point whatever the user's locale, as SavePrintSettings writes it;
        // text that is no number gives 0.
        return float(ParseDoubleC(text.trimmed()).value_or(0));
    };
    m_print.leftMargin = margin("Left margin");
    m_print.rightMargin = margin("Right margin");
    m_print.topMargin = margin("Top margin");
    m_print.bottomMargin = margin("Bottom margin");
    m_print.background = profile.GetProfileInt(kPrintSection, QStringLiteral("Background"), 0) != 0;
    m_print.setup.printer = profile.GetProfileString(kPrintSection, QStringLiteral("Printer"), {});
    m_print.setup.paper = profile.GetProfileString(kPrintSection, QStringLiteral("Paper"), {});
    // As a printer's device mode counts it: 1 portrait, 2 landscape.
    m_print.setup.landscape =
        profile.GetProfileInt(kPrintSection, QStringLiteral("Orientation"), 1) == 2;
}

void CSvDoc::SavePrintSettings(AppProfile& profile) const {
    const auto write = [&](const char* key, float value) {
        // Two decimals are kept: a margin of 7.126 is stored as "7.13" and comes back as 7.13.
        profile.WriteProfileString(kPrintSection, QString::fromLatin1(key),
                                   FormatC("%.2f", double(value)));
    };
    write("Left margin", m_print.leftMargin);
    write("Right margin", m_print.rightMargin);
    write("Top margin", m_print.topMargin);
    write("Bottom margin", m_print.bottomMargin);
    profile.WriteProfileInt(kPrintSection, QStringLiteral("Background"),
                            m_print.background ? 1 : 0);
    profile.WriteProfileString(kPrintSection, QStringLiteral("Printer"), m_print.setup.printer);
    profile.WriteProfileString(kPrintSection, QStringLiteral("Paper"), m_print.setup.paper);
    profile.WriteProfileInt(kPrintSection, QStringLiteral("Orientation"),
                            m_print.setup.landscape ? 2 : 1);
}

// Replaces the list with the screens of this node's groups. The pointers are not owned, so
// ForgetNodeScreens has to run before any of these screens is deleted.
void CSvDoc::CollectNodeScreens(const CNode& node) {
    m_nodeScreens.clear();
    for (const CScreenGroup& group : node.Groups())
        for (const auto& screen : group.screens) m_nodeScreens.push_back(screen.get());
}

// Must be called while the node still has its screens, since they are looked up through it.
// Screens of other nodes stay in the list.
void CSvDoc::ForgetNodeScreens(const CNode& node) {
    if (m_nodeScreens.empty()) return;
    // Sorted, so that a node of many screens goes in n log n, not n squared.
    std::vector<CScreen*> going = node.AllScreens();
    // std::less gives a total order for unrelated pointers, which the plain operator does not
    // promise; the search below must use the same order.
    std::sort(going.begin(), going.end(), std::less<CScreen*>());
    std::erase_if(m_nodeScreens, [&going](CScreen* s) {
        return std::binary_search(going.begin(), going.end(), s, std::less<CScreen*>());
    });
}

void CSvDoc::SetScreenEmulation(CScreen& screen, bool on, bool redraw) {
    // A screen shown inside one of its own linked screens is switched once.
    std::vector<const CScreen*> visited;
    const std::function<void(CScreen&)> walk = [&](CScreen& s) {
        // If A links B and B links A, the walk takes A, then B, and stops on meeting A again;
        // without this test it would never end.
        if (std::find(visited.begin(), visited.end(), &s) != visited.end()) return;
        visited.push_back(&s);
        if (s.Kind() != CScreen::kKindScreen) {
            // A view of another kind does not emulate: it is disabled while emulation is on and
            // enabled again after, and its links are not followed.
            if (m_windows) m_windows->EnableView(s, !on);
            return;
        }
        // Done before the view id is read, so that the tests below see the id as it is after
        // preparing.
        if (on) PrepareViews(s);
        if (s.ViewId()) s.Root().SetEmulation(on, s.ViewId(), redraw);
        if (m_windows && s.ViewId())
            m_windows->SetViewTooltips(s, on && m_windows->TooltipsSetting());
        // Such a screen is switched itself, but its linked screens are left alone.
        if (s.NoWalk()) return;
        for (CScreen* linked : s.LinkedScreens())
            if (linked) walk(*linked);
    };
    walk(screen);
}

void CSvDoc::StartScreensEmulation() {
    for (CScreen* screen : m_nodeScreens) SetScreenEmulation(*screen, true, true);
}

void CSvDoc::StopScreensEmulation() {
    for (CScreen* screen : m_nodeScreens) {
        // The order matters: the animated forms are freed while emulation is still on, and the
        // links are cleared last because SetScreenEmulation needs them to reach the linked
        // screens.
        if (m_windows) m_windows->FreeAnimatedForms(*screen);
        SetScreenEmulation(*screen, false, true);
        screen->ClearLinkedScreens();
    }
}

void CSvDoc::RedrawScreenWindows() {
    if (!m_windows) return;
    for (CScreen* screen : m_windows->ScreensInPane()) {
        if (screen->Kind() != CScreen::kKindScreen) continue;
        m_windows->DrawChangedForms(*screen);
        // Links are followed one level deep here, unlike in SetScreenEmulation. A screen linked to
        // itself is skipped, as it was drawn just above.
        for (CScreen* linked : screen->LinkedScreens())
            if (linked && linked != screen) m_windows->DrawChangedForms(*linked);
        RedrawViews(*screen);
    }
}

void CSvDoc::PrepareViews(CScreen& screen) {
    if (m_windows) screen.PrepareViews(*m_windows);
}

void CSvDoc::RedrawViews(CScreen& screen) {
    if (m_windows) screen.RedrawViews(*m_windows);
}

void CSvDoc::SetScreensTooltips(bool on) {
    if (!m_windows) return;
    for (CScreen* screen : m_windows->ScreensInPane()) {
        // Applies to views of all kinds, with no test of Kind as in RedrawScreenWindows.
        m_windows->SetViewTooltips(*screen, on);
        if (screen->NoWalk()) continue;
        for (CScreen* linked : screen->LinkedScreens())
            if (linked && linked != screen) m_windows->SetViewTooltips(*linked, on);
    }
}

// An empty string from the host counts as missing, so a message is shown in English rather than
// blank.
QString CSvDoc::Text(uint32_t id, const QString& english) const {
    const QString text = m_host.LoadString(id);
    return text.isEmpty() ? english : text;
}

// Replaces each occurrence, so several errors joined into one text are translated in one call.
// Where the table lacks the string, the words are replaced by themselves and stay unchanged.
QString CSvDoc::LocalizeFileMessage(QString message) const {
    // The project file's words ("... !") contain the graphic base's
    // ("...!") in no way, so the two are replaced independently.
    message.replace(CProjectFile::kInvalidFormat,
                    Text(kIdsProjectInvalidFormat, CProjectFile::kInvalidFormat));
    message.replace(CGraphicBase::kInvalidFormat,
                    Text(kIdsGraphicBaseInvalidFormat, CGraphicBase::kInvalidFormat));
    return message;
}
