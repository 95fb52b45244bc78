/*
 * Starts, runs and takes down the editor. Run makes the QApplication and a CSvApp, and
 * InitInstance builds the rest in order of dependence: profile, string table, context, document,
 * channel link, command host, frame, served classes. The pieces reach each other through raw
 * pointers and callbacks bound to this object, so the destructor unhooks and frees them in a fixed
 * order of its own. While it runs, the object answers commands at the router's application stage,
 * passes the document's progress on to the frame, and filters key presses for the main window.
 * Started only to serve, it has no frame, document or link, and the callbacks answer with
 * defaults.
 */
#include "shell/svapp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSplashScreen>
#include <QTimer>
#include <cstdio>

#include "forms/keynames.h"
#include "forms/registerforms.h"
#include "forms/usermenuctl.h"
#include "platform/io/appprofile.h"
#include "platform/io/cnumbers.h"
#include "platform/ui/deferredstyle.h"
#include "platform/ui/icons.h"
#include "platform/ui/qtprompts.h"
#include "platform/ui/uiresources.h"
#include "project/node.h"
#include "project/prjview.h"
#include "shell/aboutdlg.h"
#include "shell/applink.h"
#include "shell/attributenames.h"
#include "project/screen.h"
#include "shell/attributenames.h"
#include "shell/dbusadaptors.h"
#include "shell/dbusregistration.h"
#include "shell/servedclasses.h"
#include "shell/serverchannelaccess.h"
#include "shell/emulationmenu.h"
#include "shell/svcommandhost.h"
#include "shell/svcommandline.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "suite/channelbaseserver.h"
#include "suite/controlkey.h"
#include "platform/ui/stringtable.h"

namespace {

// The router takes this command after Escape has cleared the selection; the delete command below
// goes the same way for Ctrl+Delete.
constexpr CommandId kCmdSelectItem = 138;
constexpr uint32_t kStrLibraryLoading = 1238;
constexpr uint32_t kStrScreensLoading = 1239;
constexpr uint32_t kStrLibrarySaving = 1240;
constexpr uint32_t kStrScreensSaving = 1241;
constexpr uint32_t kStrUnknownError = 20001;
constexpr uint32_t kStrDocumentTemplate = 128;
constexpr uint32_t kStrVersion = 1156;
constexpr CommandId kCmdDeleteSelected = 32877;

}  // namespace

// Maps a key press to the rule eventFilter carries out. In emulation F2 to F12 are hot keys and
// the editing rules are off; Alt+F4 gives None, so it keeps its usual meaning of closing the
// window. Outside emulation a plain Delete also gives None and is left to the focused widget: the
// rule needs Ctrl.
KeyRule ClassifyKey(int key, Qt::KeyboardModifiers modifiers, bool emulation) {
    if (emulation) {
        if (key >= Qt::Key_F2 && key <= Qt::Key_F12 &&
            !(key == Qt::Key_F4 && (modifiers & Qt::AltModifier)))
            return KeyRule::HotKey;
        return KeyRule::None;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return KeyRule::EndLabelEdit;
    if (key == Qt::Key_Escape) return KeyRule::ResetTool;
    if (key == Qt::Key_Delete && (modifiers & Qt::ControlModifier)) return KeyRule::DeleteSelected;
    return KeyRule::None;
}

// Screens are looked up by virtual key code, where F1 is 0x70 and the others follow in sequence,
// as Qt's own codes do: F10 gives 0x70 + 9 = 0x79. A key outside F1 to F24 gives 0.
uint32_t VirtualKeyOf(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70u + uint32_t(key - Qt::Key_F1);
    return 0;
}

QString SystemErrorMessage(HRESULT code, const QString& unknownFormat) {
    // HRESULT is signed and failures are negative; the cast to unsigned keeps the usual eight
    // digits, such as 80004002, where the signed value would print with a minus sign.
    const QString hex = QString::number(uint32_t(code), 16).toUpper();
    const QString text = SystemErrorText(code);
    // Both values go into one arg call, which fills the places in a single pass, so a percent sign
    // within the system's text is not taken for a place marker.
    if (!text.isEmpty()) return QStringLiteral("%1 (%2)").arg(text, hex);
    QString message =
        unknownFormat.isEmpty() ? QStringLiteral("Unknown error (%X)") : unknownFormat;
    // The table's format is not run through printf: the literal %X is replaced, and a format
    // without it is shown unchanged.
    return message.replace(QStringLiteral("%X"), hex);
}

// Run constructs this object after the QApplication, whose constructor on Unix adopts the
// environment's locale for the C library. Called any earlier, the number setting could be
// overridden by that.
CSvApp::CSvApp(SvAppOptions options) : m_options(std::move(options)) {
    UseCNumbersInTheCLibrary();
}

// The order matters: first whatever can call in from outside (key filter, translators, served
// classes), then the frame, which was given pointers to the document and context, then the
// document, and the link last. Members that may be missing are tested, since InitInstance can
// return before making them.
CSvApp::~CSvApp() {
    if (qApp) qApp->removeEventFilter(this);
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
    if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator.get());
    // The current table is a process-wide pointer. It is cleared only while it points at this
    // object's strings, so a table set by someone else stays in place.
    if (m_resources && &CStringTable::Current() == &m_resources->Strings())
        CStringTable::SetCurrent(nullptr);
    StopServedClasses();
    delete m_frame;
    m_frame = nullptr;
    // The document is closed while the link still exists, because calls such as ProjectClosing
    // come back to this object and are handed on to the link.
    if (m_doc) m_doc->OnCloseDocument();
    if (m_link && m_link->Link().Values()) m_link->Link().Values()->StopCalculation(1);
    m_doc.reset();
    // The context outlives this destructor body, as a member, but its callbacks captured plain
    // pointers to the document and link, or this object. They are emptied before the link goes.
    if (m_context) {
        m_context->SetFirstPassSource({});
        m_context->SetChannelTable(nullptr);
        m_context->SetCommandHost(nullptr);
        m_context->SetFolders({}, {});
        m_context->SetTextSource({});
    }
    m_link.reset();
}

// Gives an empty string until InitInstance has loaded the resources; ProgramTitle and TextOr put
// an English text in place of an empty one.
QString CSvApp::LoadString(uint32_t id) const {
    return m_resources ? m_resources->Strings().Text(id) : QString();
}

namespace {

// The program's title: the first part of the document template's string.
QString ProgramTitle(const CSvApp& app) {
    // The template string holds several parts separated by line breaks; section 0 is the text
    // before the first break, or the whole string when there is none.
    const QString title = app.LoadString(kStrDocumentTemplate).section(u'\n', 0, 0);
    return title.isEmpty() ? QStringLiteral("Data Presentation Editor") : title;
}

QString TextOr(const CSvApp& app, uint32_t id, const QString& english) {
    const QString text = app.LoadString(id);
    return text.isEmpty() ? english : text;
}

}  // namespace

void CSvApp::ShowSplash() {
    QPixmap picture(420, 240);
    picture.fill(QColor(0x1F, 0x3A, 0x5F));
    QPainter p(&picture);
    p.drawImage(QRect(20, 20, 96, 96), RenderIcon(QStringLiteral("emulation"), 96));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(16);
    p.setFont(f);
    p.drawText(QRect(130, 40, 280, 40), Qt::AlignLeft,
               TextOr(*this, kStrVersion, QStringLiteral("Velmora v. 5.15")));
    f.setPointSize(10);
    p.setFont(f);
    p.drawText(QRect(130, 80, 280, 60), Qt::AlignLeft | Qt::TextWordWrap, ProgramTitle(*this));
    // Painting must end before the pixmap is handed to the splash screen, which takes a copy of
    // it.
    p.end();
    m_splash = new QSplashScreen(picture);
    // The splash is also the context object of the timer below, so the call is dropped if the
    // splash is destroyed first.
    m_splash->show();
    // Start-up goes on while it shows.
    QTimer::singleShot(kSplashMs, m_splash.data(), [s = m_splash] {
        if (s) s->close();
        if (s) s->deleteLater();
    });
}

// Returns false when the program should end at once, with the reason in m_endNote. True means the
// event loop should run, either with a frame or, when started only to serve, without one. Later
// steps use what earlier ones made, so a step can be moved only after checking which members it
// reads.
bool CSvApp::InitInstance(const QStringList& rawArgs) {
    QStringList args = rawArgs;
    // Before the frame makes its bars.
    DeferBarExtensionIcons();
    // The profile names the language, whose texts the splash already shows.
    m_profile = std::make_unique<AppProfile>(
        m_options.profilePath.isEmpty()
            ? AppProfile(QStringLiteral("Velmora"), QStringLiteral("skenvar"))
            : AppProfile::AtPath(m_options.profilePath));
    m_resources = std::make_unique<CUiResources>(CUiResources::ChooseLanguage(m_profile.get()));
    // The dialogs and blocks take their texts from the program's table,
    // and so does Qt.
    CStringTable::SetCurrent(&m_resources->Strings());
    // Qt's own dialogs (files, printing, fonts) in the language too, from
    // Qt's catalog where the system has it; our table answers first.
    const QString language = m_resources->Strings().Language();
    // Qt's built-in texts are English, so that language needs no catalog. For others the name is
    // built from the code: de gives qtbase_de, while zh becomes qtbase_zh_CN.
    if (language != QLatin1String(CStringTable::kEnglish)) {
        m_qtTranslator = std::make_unique<QTranslator>();
        const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        const QString catalog =
            QStringLiteral("qtbase_") + (language == QLatin1String("zh") ? QStringLiteral("zh_CN")
                                                                        : language);
        if (m_qtTranslator->load(catalog, dir))
            QCoreApplication::installTranslator(m_qtTranslator.get());
        else
            m_qtTranslator.reset();
    }
    m_translator = std::make_unique<CTableTranslator>();
    // Qt asks the translator installed last first, so this one must be installed after Qt's
    // catalog to take precedence.
    QCoreApplication::installTranslator(m_translator.get());
    // A closed dialog gives the keys back to the window it was opened over.
    // The wheel over a field without the keys scrolls, it changes nothing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_focusKeeper = std::make_unique<CWindowFocusKeeper>(nullptr);
        m_wheelGuard = std::make_unique<CWheelGuard>(nullptr);
    }
    // removeAll stands first so that it runs in every case: it also takes the switch out of args
    // before the command line is parsed. The environment variable counts as soon as it is set,
    // even to an empty value.
    const bool noSplash =
        args.removeAll(kNoSplashSwitch) > 0 || qEnvironmentVariableIsSet("SKENVAR_NO_SPLASH");
    if (m_options.showSplash && !noSplash) ShowSplash();

    m_state.commandLineHost = QStringLiteral("Local");
    m_state.connectedHost.clear();
    m_state.commandLineHostPending = false;

    RegisterEditorForms();

    const CSvCommandLineInfo cmd = CSvCommandLineInfo::Parse(args);
    if (cmd.registration != CSvCommandLineInfo::ServerRegistration::None) {
        // The bus's activation file is written or removed; the program ends.
        const QString folder = dbusregistration::ServicesFolder();
        QString error;
        const bool ok =
            cmd.registration == CSvCommandLineInfo::ServerRegistration::Register
                ? dbusregistration::RegisterServer(QCoreApplication::applicationFilePath(), folder,
                                                   &error)
                : dbusregistration::UnregisterServer(folder, &error);
        const QString file = QDir(folder).filePath(dbusregistration::kServiceFileName);
        if (!ok)
            m_endNote = error;
        else if (cmd.registration == CSvCommandLineInfo::ServerRegistration::Register)
            m_endNote = QStringLiteral("registered for the session bus: %1").arg(file);
        else
            m_endNote = QStringLiteral("no longer registered for the session bus: %1").arg(file);
        // False is returned after a success too: registration is the whole job of such a run, and
        // Run prints the note.
        return false;
    }
    if (cmd.RunsAsServerOnly()) {
        // Started to serve (by the session bus): the classes, no window.
        LoadAttrNames(m_resources->Strings(), m_profile->AnsiCodePage());
        StartServedClasses();
        // Frame, document, link and prompts are still null here. The functions StartServedClasses
        // hands out test for that at each call.
        return true;
    }
    if (cmd.hostGiven) {
        // Replaces the Local default set above and marks the host as pending; without the switch
        // both keep their defaults.
        m_state.commandLineHost = cmd.host;
        m_state.commandLineHostPending = true;
    }
    // Later connections go to the host named by the S switch, else to the
    // profile's "Server host"; without either the server runs in process.
    const QString profileHost =
        m_profile->GetProfileString(QStringLiteral("General"), QStringLiteral("Server host"), {});
    // The switch wins even when its host is empty: the profile is then not consulted, and the
    // link's host list further down is left alone.
    const QString listedHost = cmd.hostGiven ? cmd.host : profileHost.trimmed();

    LoadAttrNames(m_resources->Strings(), m_profile->AnsiCodePage());
    if (m_options.prompts) {
        m_prompts = m_options.prompts;
    } else {
        // Prompts passed in the options belong to the caller and are used through the plain
        // pointer; only those made here are owned.
        m_ownPrompts = std::make_unique<QtPrompts>();
        m_prompts = m_ownPrompts.get();
    }

    m_context = std::make_unique<CSvItemContext>(m_state);
    m_context->SetTextSource([this](uint32_t id) { return LoadString(id); });
    // A form that finds its channel missing marks the warning due.
    m_context->SetMissingChannelHandler([this] { m_state.channelReferenceWarning = true; });
    const QString start = m_options.startFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : m_options.startFolder;
    m_doc = std::make_unique<CSvDoc>(*this, m_context.get(), start);
    m_doc->FileState().codePage = m_profile->AnsiCodePage();
    m_doc->FileState().progress = this;
    m_context->SetMedia(&m_doc->Media());
    m_context->SetFolders([doc = m_doc.get()] { return doc->ProjectFolder(); },
                          [doc = m_doc.get()] { return doc->IniFolder(); });
    m_doc->LoadPrintSettings(*m_profile);
    // A remote server's link: the certificate the server must show, and the
    // control key that makes this editor the one that owns the project.
    RemoteLinkOptions remote;
    remote.trustedCertificate = m_profile->GetProfileString(
        QStringLiteral("General"), QStringLiteral("Server certificate"), {});
    remote.controlKeyFile = m_profile->GetProfileString(
        QStringLiteral("General"), QStringLiteral("Server control key"), {});
    remote.trustedCertificate = remote.trustedCertificate.trimmed();
    remote.controlKeyFile = remote.controlKeyFile.trimmed();
    // Tested after trimming, so a profile entry of blanks counts as empty and also gets the
    // default path.
    if (remote.controlKeyFile.isEmpty()) remote.controlKeyFile = controlkey::DefaultPath();
    // The link is given references to the state, document, prompts and resources, so all four must
    // exist by now. The remote options are moved into the server factory and must not be read
    // after this.
    m_link = std::make_unique<CAppLink>(m_state, *m_doc, *m_prompts, *m_resources,
                                        [this](HRESULT hr) { ShowSystemError(hr); },
                                        MakeChannelServerFactory(std::move(remote)));
    if (!listedHost.isEmpty()) {
        m_link->Link().hostList = {listedHost};
        m_link->Link().hostIndex = 0;
    }
    m_context->SetFirstPassSource(
        [link = m_link.get()] { return link->Emulation().Table().IsFirstDistributionPass(); });
    // Forms that read the entry being delivered (its attribute, its time)
    // find it in the emulation's table.
    m_context->SetChannelTable(&m_link->Emulation().Table());
    CSvCommandHost::Services hostServices;
    hostServices.prompts = m_prompts;
    hostServices.strings = &m_resources->Strings();
    hostServices.doc = m_doc.get();
    hostServices.link = m_link.get();
    hostServices.state = &m_state;
    // The command host is made before the frame, so it gets a function to ask for it; until the
    // frame exists the answer is null.
    hostServices.frame = [this] { return m_frame; };
    // The services' function is set only when the option has one, so that an empty option leaves
    // it empty rather than wrapping a call that cannot be made.
    if (m_options.askValue)
        hostServices.askValue = [this](const QString& title, bool integerMode) {
            return m_options.askValue(*m_prompts, title, integerMode);
        };
    if (m_options.askComment)
        hostServices.askComment = [this](WindowId) { return m_options.askComment(*m_prompts); };
    m_commandHost = std::make_unique<CSvCommandHost>(std::move(hostServices));
    m_context->SetCommandHost(m_commandHost.get());
    // Whenever the link reports another channel access, the context is given the new pointer, so
    // the forms do not go on using the previous one.
    m_link->SetAccessChangedHandler(
        [context = m_context.get()](IChannelAccess* access) { context->SetChannels(access); });

    m_commands.On(CSvFrame::kCmdAbout, [this] { ShowAbout(); });
    m_link->RegisterCommands(m_commands);
    m_router.SetTarget(RouteStage::Application, this);

    CSvFrame::Services services{m_doc.get(), m_resources.get(), &m_router,      m_profile.get(),
                                m_prompts,   &m_state,          m_context.get()};
    m_frame = new CSvFrame(services);
    // Closing must not delete the frame: m_frame is a pointer used after the close, and the
    // destructor deletes it.
    m_frame->setAttribute(Qt::WA_DeleteOnClose, false);
    m_link->AttachFrame(m_frame);
    // Prompts from the options may be of another class, which has no parent to set; the parent can
    // be given only now that the frame exists.
    if (auto* qt = dynamic_cast<QtPrompts*>(m_prompts)) qt->SetParentWidget(m_frame);
    // The "Commands" menu of emulation offers the entries of the node's user menu.
    m_frame->SetUserMenuHooks(
        [](CNode& node) {
            // A node without a user menu, or with one of another class, gives an empty list.
            std::vector<UserMenuEntry> entries;
            if (const auto* menu = dynamic_cast<const CUserMenuCtl*>(node.UserMenu()))
                for (size_t i = 0; i < menu->Items().size(); ++i) {
                    const CUserMenuItem& item = *menu->Items()[i];
                    // The position i is carried in the entry and comes back as the index of the
                    // second hook, which hands it to ExecuteItem. It must therefore stay the
                    // position in the menu's own item list.
                    entries.push_back({item.GetMenuText(), uint8_t(item.Modifiers()),
                                       uint16_t(item.VirtualKey()), int(i)});
                }
            return entries;
        },
        [](CNode& node, int index) {
            if (auto* menu = dynamic_cast<CUserMenuCtl*>(node.UserMenu()))
                menu->ExecuteItem(size_t(index));
        });
    CPrjView::ExportServices exports;
    exports.profile = m_profile.get();
    exports.keyNames = [](uint32_t virtualKey) {
        QString name;
        GetKeyName(virtualKey, name);
        return name;
    };
    m_frame->ProjectView()->SetExportServices(std::move(exports));
    m_frame->SetJoinProjectHandler([this](const QString& path) {
        return m_frame && m_frame->ProjectView()->JoinProject(path);
    });
    // The classes first: the style bar's blocks create the channel browser.
    StartServedClasses();
    m_frame->SetDataLinkSource([this]() -> ComPtr<IUnknown> {
        return m_dataLink ? m_dataLink.As<IUnknown>() : nullptr;
    });
    m_frame->SetChannelBaseSource([this]() -> ComPtr<IUnknown> {
        return m_baseSkv ? m_baseSkv.As<IUnknown>() : nullptr;
    });
    if (m_options.attachStyleBar)
        m_options.attachStyleBar(*m_frame, *m_prompts, m_resources->Strings());
    // Runs while the document and profile still exist, so the print settings can be saved. The
    // served classes stop here and again in the destructor, where the second call finds nothing to
    // do.
    connect(m_frame, &CSvFrame::Closed, this, [this] {
        StopServedClasses();
        m_doc->SavePrintSettings(*m_profile);
        m_router.SetTarget(RouteStage::View, nullptr);
    });
    // Installed on the application, so key presses for all its widgets pass through eventFilter,
    // which picks out those of the main window.
    qApp->installEventFilter(this);

    if (cmd.shellCommand == CSvCommandLineInfo::ShellCommand::Open && !cmd.fileName.isEmpty()) {
        m_doc->OnOpenDocument(cmd.fileName);
        m_frame->OnDocumentChanged();
    }
    m_frame->resize(1280, 800);
    m_frame->show();
    if (m_splash) m_splash->raise();
    return true;
}

bool CSvApp::ConnectChannelServer() {
    return m_link && m_link->ConnectChannelServer();
}

// m_servedHost marks the classes as started, so a second call changes nothing. The functions
// capture this object and look up the frame, link and document when called, not now; the same set
// thus serves with and without a window.
void CSvApp::StartServedClasses() {
    if (m_servedHost) return;
    auto host = std::make_shared<CServedHostFunctions>();
    host->selectedScreenKind = [this] {
        const CScreen* s = m_frame ? m_frame->GetSelectedScreen(CPrjView::kActiveTree) : nullptr;
        // Without a frame or a selected screen the answer is the block kind, a valid kind rather
        // than an error.
        return s ? int(s->Kind()) : int(CScreen::kKindBlock);
    };
    host->selectedLibraryScreen = [this]() -> const CScreen* {
        return m_frame ? m_frame->GetSelectedScreen(CPrjView::kLibraryTree) : nullptr;
    };
    host->serverChannels = [this]() -> ComPtr<IChannelBase> {
        IChannelBase* base = m_link ? m_link->Link().Base() : nullptr;
        return ComPtr<IChannelBase>(base);
    };
    host->writingNodeXml = [this] { return m_doc && m_doc->FileState().writingNodeXml; };
    host->emulating = [this] { return m_state.emulation; };
    host->hasServer = [this] { return m_link && m_link->Link().Values(); };
    host->writeChannelValue = [this](uint16_t channel, uint8_t attribute, uint32_t value) {
        // As the operator of the editor's own session, like the forms.
        CServerChannelAccess* access = m_link ? m_link->Link().Access() : nullptr;
        // Without an access object the write is refused with E_NOINTERFACE; otherwise the result
        // of the write itself is returned.
        return access ? access->WriteValue(channel, attribute, value, m_state.loginSession)
                      : E_NOINTERFACE;
    };
    ClassRegistry& registry = ClassRegistry::Process();
    // A registration left by another application object gives way.
    if (!RegisterServedClasses(registry, host)) {
        UnregisterServedClasses(registry);
        RegisterServedClasses(registry, host);
    }
    m_servedHost = std::move(host);
    registry.CreateInstance(DataLinkClsid(), &m_dataLink);
    registry.CreateInstance(BaseSkvClsid(), &m_baseSkv);
    // A failure to serve on the bus does not stop the program: it is reported on stderr, and the
    // classes stay registered within the process.
    if (m_options.serveOnBus) {
        m_servedBus = std::make_unique<CServedBus>();
        QString error;
        if (!m_servedBus->Start(registry, QDBusConnection::sessionBus(), &error)) {
            std::fprintf(stderr, "skenvar: not serving on the session bus: %s\n", qPrintable(error));
            m_servedBus.reset();
        }
    }
}

void CSvApp::StopServedClasses() {
    if (!m_servedHost) return;
    // The bus goes first, so that no request from it meets a half-emptied registry; then this
    // object's own instances, then the registrations.
    m_servedBus.reset();
    m_dataLink.Reset();
    m_baseSkv.Reset();
    UnregisterServedClasses(ClassRegistry::Process());
    // Objects that others still hold answer as if nothing were open.
    *m_servedHost = CServedHostFunctions();
    // Only this object's share of the host is released. The assignment above was needed because
    // other holders would otherwise keep functions that point to this object after its
    // destruction.
    m_servedHost.reset();
}

// Connects on first use. The attempt can fail, so callers must allow for a null result even when
// the link exists.
IChannelValue* CSvApp::ChannelValues() {
    if (!m_link) return nullptr;
    // A channel base wanted before any project opened.
    if (!m_link->Link().IsConnected()) m_link->ConnectChannelServer();
    return m_link->Link().Values();
}

void CSvApp::ChannelBaseLoading(const CNode& node) {
    if (m_link) m_link->ChannelBaseLoading(node);
}

// With a link, the link handles the outcome; without one it is written straight into the shared
// state, so it is not lost.
void CSvApp::ChannelBaseLoaded(bool ok) {
    if (m_link)
        m_link->ChannelBaseLoaded(ok);
    else
        m_state.channelBaseLoaded = ok;
}

void CSvApp::ProjectClosing() {
    if (m_link) m_link->ProjectClosing();
}

void CSvApp::WarnMissingChannels(bool show) {
    if (m_link) m_link->Link().WarnMissingChannels(show);
}

void CSvApp::ResetProgress() {
    m_state.ResetProgress();
    m_shownProgress.clear();
    // -1 stands for nothing shown yet, so that even 0 percent counts as a change in ShowProgress.
    m_shownPercent = -1;
    ClearPrompt();
}

void CSvApp::ShowProgress() {
    if (!m_frame) return;
    // One text and one repaint per percent, however many screens.
    const long long percent = m_state.ProgressPercent();
    // The percent is compared before the text is built, which keeps the frequent calls cheap. The
    // comparison of texts further down catches a new percent that yields the same wording.
    if (percent == m_shownPercent) return;
    m_shownPercent = percent;
    const QString text = m_state.ProgressText();
    if (text == m_shownProgress) return;
    m_shownProgress = text;
    m_frame->SetPromptText(text);
    m_frame->RepaintPromptPane();
}

// Called through the document's file state, which holds this object as its progress receiver. The
// text format is chosen here, AdvanceProgress then fills it in, and EndProgress clears it.
void CSvApp::BeginProgress(Operation operation) {
    uint32_t id = 0;
    switch (operation) {
        case Operation::LoadNode:
            id = kStrScreensLoading;
            break;
        case Operation::LoadLibrary:
            id = kStrLibraryLoading;
            break;
        case Operation::SaveNode:
            id = kStrScreensSaving;
            break;
        case Operation::SaveLibrary:
            id = kStrLibrarySaving;
            break;
    }
    m_state.progressFormat = m_resources ? m_resources->Strings().Text(id) : QString();
    ResetProgress();
}

void CSvApp::AdvanceProgress(uint64_t done, uint64_t total) {
    // The counters are 32-bit; a large total is scaled down with done.
    while (total > UINT32_MAX) {
        total >>= 1;
        done >>= 1;
    }
    // An empty job is stored as 0 of 1, so the total is never zero; done is limited to the total,
    // so progress cannot pass the end.
    m_state.progressTotal = uint32_t(std::max<uint64_t>(total, 1));
    m_state.progressDone = uint32_t(std::min(done, total));
    ShowProgress();
}

// Unlike ResetProgress, this drops the format and leaves the counters in the state as they are.
void CSvApp::EndProgress() {
    m_state.progressFormat.clear();
    m_shownProgress.clear();
    m_shownPercent = -1;
    ClearPrompt();
}

// Needs m_prompts, which InitInstance sets before it makes the link that reports its errors
// through here.
void CSvApp::ShowSystemError(HRESULT code) {
    const QString unknown = m_resources ? m_resources->Strings().Text(kStrUnknownError) : QString();
    m_prompts->Message(SystemErrorMessage(code, unknown), QStringLiteral("skenvar"),
                       PromptButtons::Ok, PromptIcon::Error);
}

void CSvApp::MessageBeep() {
    QApplication::beep();
}

void CSvApp::SetPrompt(const QString& text) {
    if (m_frame) m_frame->SetPromptText(text);
}

// This and the next two methods are what the router calls at its application stage. They answer
// from m_commands, which InitInstance fills with the About command and the link's commands.
bool CSvApp::OnCommand(CommandId id) {
    return m_commands.OnCommand(id);
}

bool CSvApp::OnUpdate(CommandId id, CCmdUI& state) {
    return m_commands.OnUpdate(id, state);
}

bool CSvApp::HasCommand(CommandId id) const {
    return m_commands.HasCommand(id);
}

void CSvApp::ShowAbout() {
    CAboutDlg about(m_resources ? &m_resources->Strings() : nullptr);
    m_prompts->RunModal(about);
}

// Acts on a key press before the focused widget receives it, and except for F10 in emulation lets
// the event go on. Objects that are not widgets are passed over, since Qt also delivers keys to
// window objects.
bool CSvApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_frame || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    // Dialogs are windows of their own, so Escape or Return typed in one does not touch the
    // editor's selection or tree.
    if (widget->window() != m_frame) return QObject::eventFilter(watched, event);
    // A key the focused widget leaves goes on to its parents, each passing
    // this filter again: the rules act on the first receiver only.
    QWidget* focus = QApplication::focusWidget();
    // Without a focused widget in the main window, the frame itself counts as the first receiver.
    // If a field inside a panel has the focus, only the field's event is acted on, not the panel's
    // or the frame's when the key travels up.
    const QWidget* first = focus && focus->window() == m_frame ? focus : m_frame;
    if (widget != first) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (ClassifyKey(key->key(), key->modifiers(), m_state.emulation)) {
        // Both go on to the focused widget as well.
        case KeyRule::ResetTool:
            // The selection goes too, whichever tool was current.
            if (CSvView* view = m_frame->ActiveView()) {
                // Without an active view there is no selection to clear, and the tool is left as
                // it is too.
                view->ClearSelection(false);
                m_router.Dispatch(kCmdSelectItem);
            }
            break;
        case KeyRule::DeleteSelected:
            if (m_frame->ActiveView()) m_router.Dispatch(kCmdDeleteSelected);
            break;
        case KeyRule::HotKey: {
            // A function key that no screen uses does nothing here and goes on to the focused
            // widget.
            if (const CScreen* screen = m_frame->FindScreenByHotKey(VirtualKeyOf(key->key())))
                m_frame->JumpToScreen(screen->Number());
            // F10 would open the menu bar.
            if (key->key() == Qt::Key_F10) return true;
            break;
        }
        case KeyRule::EndLabelEdit:
            // The label edit is ended before the focused widget sees the key.
            if (CPrjView* tree = m_frame->ProjectView()) tree->EndLabelEditNow();
            break;
        case KeyRule::None:
            break;
    }
    return QObject::eventFilter(watched, event);
}

int CSvApp::Run(int argc, char** argv, SvAppOptions options) {
    // Registering or unregistering the server shows no window, so it needs
    // no display: it runs as well from a console or a package's script.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // The arguments are parsed here once before InitInstance parses them, because Qt picks its
    // platform plugin in the QApplication constructor and reads this variable there.
    if (CSvCommandLineInfo::Parse(args).registration !=
        CSvCommandLineInfo::ServerRegistration::None)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("skenvar"));
    // The program's own icon for its windows (the desktop entry names it too).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/skenvar.svg")));
    QApplication::setDesktopFileName(QStringLiteral("skenvar"));
    int result = 0;
    {
        // The program serves its classes on the session bus.
        options.serveOnBus = true;
        // Lives in an inner block so that it is destroyed while the QApplication still exists: its
        // destructor deletes the frame, a widget, and removes the event filter and translators.
        CSvApp svApp(std::move(options));
        if (!svApp.InitInstance(app.arguments().mid(1))) {
            if (!svApp.EndNote().isEmpty())
                std::fprintf(stderr, "skenvar: %s\n", qPrintable(svApp.EndNote()));
            return 0;
        }
        // Without a frame the process serves until it is ended.
        if (svApp.Frame())
            QObject::connect(svApp.Frame(), &CSvFrame::Closed, &app, &QApplication::quit,
                             Qt::QueuedConnection);
        // The quit connected above is queued, so the handlers of Closed, which still use the
        // document, finish before the loop ends.
        result = app.exec();
    }
    return result;
}
