#pragma once
// The application: start-up in a fixed order (splash, the forms' classes,
// the in-process Channel Base Server, the command line, the resources of
// the chosen language, the document and the main frame, the project of the
// command line), the keyboard rules of the whole program and shutdown. It
// owns the application state, the resources, the profile, the prompts, the
// server link, the document and the frame; main() only runs it.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/com/comptr.h"
#include "platform/ui/commands.h"
#include "platform/ui/stringtable.h"
#include "platform/ui/wheelguard.h"
#include "platform/ui/windowfocus.h"
#include "project/fileprogress.h"
#include "project/svdoc.h"
#include "shell/appstate.h"

class AppProfile;
class CAppLink;
class CSvCommandHost;
class CSvFrame;
class CStringTable;
class CSvItemContext;
class CUiResources;
class IChannelValue;
class CServedBus;
class CServedHostFunctions;
class IDataLink;
class IChannelBase;
class QSplashScreen;

// What a key press does before the focused widget sees it.
enum class KeyRule { None, HotKey, EndLabelEdit, ResetTool, DeleteSelected };
// F2..F12 (not Alt+F4) are hot keys only in emulation; Enter, Escape and
// Ctrl+Delete act only outside it.
KeyRule ClassifyKey(int key, Qt::KeyboardModifiers modifiers, bool emulation);
// The virtual-key code of a function key (F1 0x70 .. F24 0x87); 0 otherwise.
uint32_t VirtualKeyOf(int key);

// The system error box's text: "<system text> (<code in hex>)", or the
// unknown-error text with the code in place of its "%X".
QString SystemErrorMessage(HRESULT code, const QString& unknownFormat);

struct SvAppOptions {
    // The splash shows for two seconds without holding start-up up.
    bool showSplash = true;
    // Null: message boxes on screen.
    IPrompts* prompts = nullptr;
    // Empty: the profile under the user's configuration folder.
    QString profilePath;
    // Where an "ini" folder is looked for first; empty: the program's folder.
    QString startFolder;
    // Makes the style bar and hands it to the frame; null: the frame keeps
    // its choices in memory.
    std::function<void(CSvFrame& frame, IPrompts& prompts, const CStringTable& strings)>
        attachStyleBar;
    // The operator's value and comment dialogs of the forms' commands (raw
    // 32 bits of the value; nullopt when cancelled); null: nothing is asked.
    std::function<std::optional<uint32_t>(IPrompts& prompts, const QString& title, bool integerMode)>
        askValue;
    std::function<std::optional<QString>(IPrompts& prompts)> askComment;
    // Serve the editor's classes on the session bus (the program does; tests
    // that want the bus ask for it).
    bool serveOnBus = false;
};

class CSvApp : public QObject, public ISvDocHost, public ICommandTarget, public IFileProgress {
    Q_OBJECT
public:
    static constexpr int kSplashMs = 2000;
    static inline const QString kNoSplashSwitch = QStringLiteral("--no-splash");

    explicit CSvApp(SvAppOptions options = {});
    ~CSvApp() override;

    // Start-up; false when the process ends at once (registration runs).
    // args: the arguments after the program name.
    bool InitInstance(const QStringList& args);
    // The whole program: QApplication, start-up, the event loop, shutdown.
    static int Run(int argc, char** argv, SvAppOptions options = {});

    CSvDoc* Doc() const { return m_doc.get(); }
    CSvFrame* Frame() const { return m_frame; }
    CSvAppState& State() { return m_state; }
    const CUiResources& Resources() const { return *m_resources; }
    // The server link, login and emulation control.
    CAppLink& ChannelLink() { return *m_link; }
    CCommandRouter& Router() { return m_router; }
    // A note for the user that start-up ended early ("RegServer" runs).
    const QString& EndNote() const { return m_endNote; }
    // The served classes on the session bus; null when they are not served.
    CServedBus* ServedBus() const { return m_servedBus.get(); }

    // ----- ISvDocHost -----
    IPrompts& Prompts() override { return *m_prompts; }
    bool IsEmulating() const override { return m_state.emulation; }
    void MessageBeep() override;
    IChannelValue* ChannelValues() override;
    void SetPrompt(const QString& text) override;
    void ChannelBaseLoaded(bool ok) override;
    bool ConnectChannelServer() override;
    void ChannelBaseLoading(const CNode& node) override;
    void ProjectClosing() override;
    void WarnMissingChannels(bool show) override;
    QString LoadString(uint32_t id) const override;

    // ----- ICommandTarget -----
    bool OnCommand(CommandId id) override;
    bool OnUpdate(CommandId id, CCmdUI& state) override;
    bool HasCommand(CommandId id) const override;

    // ----- status pane 0 (nothing without a frame) -----
    // Done 0 of 1, the pane emptied.
    void ResetProgress();
    // The progress format filled with the percent done, drawn at once.
    void ShowProgress();
    void ClearPrompt() { SetPrompt(QString()); }

    // ----- IFileProgress: long loads and saves of graphic bases -----
    void BeginProgress(Operation operation) override;
    void AdvanceProgress(uint64_t done, uint64_t total) override;
    void EndProgress() override;

    // The system error box: the text of an error code and the code.
    void ShowSystemError(HRESULT code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowSplash();
    void ShowAbout();
    // The served classes: registered, made in process, and on the bus.
    void StartServedClasses();
    void StopServedClasses();

    SvAppOptions m_options;
    CSvAppState m_state;
    std::unique_ptr<AppProfile> m_profile;
    std::unique_ptr<CUiResources> m_resources;
    // Qt's texts and our widgets' tr() from the same table.
    std::unique_ptr<CTableTranslator> m_translator;
    std::unique_ptr<QTranslator> m_qtTranslator;
    std::unique_ptr<CWindowFocusKeeper> m_focusKeeper;
    std::unique_ptr<CWheelGuard> m_wheelGuard;
    std::unique_ptr<IPrompts> m_ownPrompts;
    IPrompts* m_prompts = nullptr;
    std::unique_ptr<CSvItemContext> m_context;
    std::unique_ptr<CSvDoc> m_doc;
    std::unique_ptr<CAppLink> m_link;
    std::unique_ptr<CSvCommandHost> m_commandHost;
    CCommandRouter m_router;
    CCommandMap m_commands;
    CSvFrame* m_frame = nullptr;  // owned
    QPointer<QSplashScreen> m_splash;
    QString m_endNote;
    QString m_shownProgress;
    long long m_shownPercent = -1;  // of m_shownProgress; -1: none shown
    std::shared_ptr<CServedHostFunctions> m_servedHost;
    ComPtr<IDataLink> m_dataLink;
    ComPtr<IChannelBase> m_baseSkv;
    std::unique_ptr<CServedBus> m_servedBus;
};
