#pragma once
// The open project: the project file and its folder, the project ini file,
// the node tree and the library list read from them, the print settings and
// the document-wide states the graphic base readers use. The project file
// itself is never written; saving the project saves the changed nodes and
// the project settings.
//
// The document holds the project's three media sets (CProjectMedia): they
// are read from the project ini file when a project opens, before any
// graphic base, written with the project settings and emptied when the
// project closes.
//
// The document reaches the rest of the editor only through ISvDocHost, so a
// test hands it a fake.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "project/documentfilestate.h"
#include "project/printersetup.h"
#include "project/projectmedia.h"
#include "project/projecttree.h"

class AppProfile;
class IChannelValue;
class IItemContext;
class IPrompts;

class ISvDocHost {
public:
    virtual ~ISvDocHost() = default;
    virtual IPrompts& Prompts() = 0;
    virtual bool IsEmulating() const = 0;
    virtual void MessageBeep() = 0;
    // The Channel Base Server's values interface; null without a server.
    virtual IChannelValue* ChannelValues() = 0;
    // Status pane 0; an empty text clears it.
    virtual void SetPrompt(const QString& text) = 0;
    // The channel base of a node was (or was not) loaded.
    virtual void ChannelBaseLoaded(bool ok) = 0;
    // ----- the server link around the project -----
    // Before a project is read: connects to the Channel Base Server; false
    // stops the open.
    virtual bool ConnectChannelServer() { return true; }
    // Before a node's channel base is loaded (emulation stops first).
    virtual void ChannelBaseLoading(const CNode& node) { (void)node; }
    // The project closes: the operator is logged out.
    virtual void ProjectClosing() {}
    // After a node's forms were checked against its channel base: with
    // show, tells the user when one of them named a channel the base lacks;
    // the mark is cleared either way.
    virtual void WarnMissingChannels(bool show) { (void)show; }
    // The string table's text of an id in the chosen language; empty when
    // there is none (the caller then says it in English).
    virtual QString LoadString(uint32_t id) const {
        (void)id;
        return {};
    }
};

// The screen views as the document reaches them (the frame's screen pane);
// a screen is named by its record, its view by the screen's view id.
class IScreenWindows {
public:
    virtual ~IScreenWindows() = default;
    // The screens whose views are in the pane, in the pane's order.
    virtual std::vector<CScreen*> ScreensInPane() const = 0;
    // The screen's view, when it has one, draws its changed forms now.
    virtual void DrawChangedForms(CScreen& screen) = 0;
    virtual void SetViewTooltips(CScreen& screen, bool on) = 0;
    virtual void EnableView(CScreen& screen, bool enabled) = 0;
    // The application's tooltip setting.
    virtual bool TooltipsSetting() const = 0;
    // The screen's view, when it has one, collects its animated forms anew,
    // draws one step of them, or lets them go.
    virtual void CollectAnimatedForms(CScreen& screen) { (void)screen; }
    virtual void DrawAnimatedForms(CScreen& screen) { (void)screen; }
    virtual void FreeAnimatedForms(CScreen& screen) { (void)screen; }
};

// Print settings, kept in the application profile's "Print" section.
struct PrintSettings {
    float leftMargin = 0;
    float rightMargin = 0;
    float topMargin = 0;
    float bottomMargin = 0;
    bool background = true;
    PrinterSetup setup;
};

class CSvDoc {
public:
    static constexpr int kMinAlarmBufferSize = 10;
    static constexpr int kMaxAlarmBufferSize = 32767;
    static inline const QString kPrintSection = QStringLiteral("Print");
    static inline const QString kAlarmsSection = QStringLiteral("Alarms");
    static inline const QString kBufferSizeKey = QStringLiteral("Buffer size");
    static inline const QString kSettingsChanged =
        QStringLiteral("Project settings changed! Save it?");
    static constexpr uint32_t kIdsMathServerError = 1121;
    static constexpr uint32_t kIdsGraphicBaseInvalidFormat = 1127;
    static constexpr uint32_t kIdsSettingsChanged = 1128;
    static constexpr uint32_t kIdsProjectInvalidFormat = 1132;
    static constexpr uint32_t kIdsChannelBaseLoading = 1237;
    static constexpr uint32_t kIdsReplaceFile = 3157;

    // ctx is handed to every record the trees make; startFolder is where
    // the "ini" folder is looked for first.
    CSvDoc(ISvDocHost& host, IItemContext* ctx, QString startFolder);
    ~CSvDoc();

    // Opens a project file. Anything but a whole, readable project opens
    // nothing: the project open before stays as it was, and one message
    // names the file. False then.
    bool OnOpenDocument(const QString& path);
    // Deletes the contents: every record of both trees, the path and title.
    void OnCloseDocument();
    bool IsOpen() const { return !m_path.isEmpty(); }

    const QString& PathName() const { return m_path; }
    // Where the program's own "ini" folder is looked for.
    const QString& StartFolder() const { return m_startFolder; }
    // The context the records' forms are made with.
    IItemContext* ItemContext() const { return m_ctx; }
    const QString& ProjectFolder() const { return m_projectFolder; }
    const QString& IniFolder() const { return m_iniFolder; }
    QString ProjectIniPath() const;
    // The project title when set, else the given text.
    QString Title(const QString& fallback = QString()) const;
    const QString& ProjectTitle() const { return m_title; }

    CProjectTree& NodeTree() { return *m_nodeTree; }
    CProjectTree& LibraryTree() { return *m_libraryTree; }
    DocumentFileState& FileState() { return *m_fileState; }
    CProjectMedia& Media() { return *m_media; }

    bool IsModified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }

    int AlarmBufferSize() const { return m_alarmBufferSize; }
    static int ClampAlarmBufferSize(int size);
    void SetAlarmBufferSize(int size) { m_alarmBufferSize = ClampAlarmBufferSize(size); }

    // Saves the changed records (asking first when ask is given), then the
    // alarm buffer size, the media sets and the library list. False when a save was
    // cancelled or failed; *error names the node and the reason.
    bool SaveProjectSettings(const CProjectTree::AskSaveFn& ask, QString* error = nullptr);

    // The node's channel base into the server. False (nothing loaded) for a
    // library record, without a server or when the server refuses; the
    // refusal ("Math server error code: %d" and the server's reason, which
    // names the file and line) is told once for the node, until a load
    // succeeds or ForgetChannelBaseFailure. Once loaded, the node's forms
    // are checked against the base (RefreshBindings) and the host warns of
    // channels the base lacks.
    bool LoadChannelBase(CNode& node, QString* error = nullptr);
    void ForgetChannelBaseFailure() { m_reportedFailure = {}; }
    const CNode* ChannelBaseNode() const { return m_channelBaseNode; }
    // Every bound form of the node (screens, node-level forms, user menu)
    // takes its channel's value flags from the loaded base; a form bound to
    // a channel the base lacks becomes unbound.
    static void RefreshBindings(CNode& node);

    // ----- the screens of the emulated node -----
    // Observed; null: no views (nothing drawn, nothing switched).
    void SetScreenWindows(IScreenWindows* windows) { m_windows = windows; }
    // The node screen list: every screen of the node, in tree order.
    void CollectNodeScreens(const CNode& node);
    const std::vector<CScreen*>& NodeScreens() const { return m_nodeScreens; }
    // The node's screens are about to go: the list lets them go first.
    void ForgetNodeScreens(const CNode& node);
    // Switches one screen, and the screens shown inside it, in or out of
    // emulation; a library object or block only has its view disabled.
    void SetScreenEmulation(CScreen& screen, bool on, bool redraw);
    // Every screen of the node screen list in or out of emulation; stopping
    // also forgets the screens shown inside others.
    void StartScreensEmulation();
    void StopScreensEmulation();
    // For every screen in the pane (and those shown inside it): the views
    // draw their changed forms, or switch their tooltips.
    void RedrawScreenWindows();
    void SetScreensTooltips(bool on);
    // The views of a node screen and of the screens shown inside it collect
    // their animated forms; a library object or block has none.
    void PrepareViews(CScreen& screen);
    // The same views draw one step of their animated forms.
    void RedrawViews(CScreen& screen);

    // The host's text of a string id, or the English one.
    QString Text(uint32_t id, const QString& english) const;
    // A reader's message in the chosen language: the "invalid format"
    // words of the project file and graphic base readers translated.
    QString LocalizeFileMessage(QString message) const;

    PrintSettings& Print() { return m_print; }
    void LoadPrintSettings(const AppProfile& profile);
    void SavePrintSettings(AppProfile& profile) const;

private:
    // The trees ask their questions in the host's language, ask before
    // replacing a file and write the project ini after a save.
    void GiveTexts(CProjectTree& tree);
    // The media sets and the library list (and with withAlarms the alarm
    // buffer size) into the project ini.
    bool WriteProjectIni(bool withAlarms, QString* error);

    ISvDocHost& m_host;
    IItemContext* m_ctx;
    QString m_startFolder;
    std::unique_ptr<DocumentFileState> m_fileState;
    std::unique_ptr<CProjectMedia> m_media;
    std::unique_ptr<CProjectTree> m_nodeTree;
    std::unique_ptr<CProjectTree> m_libraryTree;
    QString m_path;
    QString m_projectFolder;
    QString m_iniFolder;
    QString m_title;
    bool m_modified = false;
    int m_alarmBufferSize = kMinAlarmBufferSize;
    PrintSettings m_print;
    const CNode* m_channelBaseNode = nullptr;
    // The last channel-base failure told (compared, never followed).
    std::pair<const CNode*, QString> m_reportedFailure;
    IScreenWindows* m_windows = nullptr;
    std::vector<CScreen*> m_nodeScreens;
};
