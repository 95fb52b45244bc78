#include "shell/svapp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSplashScreen>
#include <QTimer>
#include <cstdio>

#include "forms/commandlist.h"
#include "forms/transctl.h"
#include "items/itemfactory.h"
#include "platform/io/appprofile.h"
#include "platform/ui/icons.h"
#include "platform/ui/qtprompts.h"
#include "platform/ui/uiresources.h"
#include "shell/attributenames.h"
#include "shell/serverchannelaccess.h"
#include "shell/svcommandline.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "suite/channelbaseserver.h"

namespace {

constexpr CommandId kCmdSelectItem = 138;
constexpr CommandId kCmdDeleteSelected = 32877;

}  // namespace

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

CSvApp::CSvApp(SvAppOptions options) : m_options(std::move(options)) {}

CSvApp::~CSvApp() {
    if (qApp) qApp->removeEventFilter(this);
    delete m_frame;
    m_frame = nullptr;
    if (m_doc) m_doc->OnCloseDocument();
    m_doc.reset();
    m_channels.reset();
    if (m_values) m_values->StopCalculation(1);
    m_values.Reset();
}

void CSvApp::ShowSplash() {
    QPixmap picture(420, 240);
    picture.fill(QColor(0x1F, 0x3A, 0x5F));
    QPainter p(&picture);
    p.drawImage(QRect(20, 20, 96, 96), RenderIcon(QStringLiteral("emulation"), 96));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(16);
    p.setFont(f);
    p.drawText(QRect(130, 40, 280, 40), Qt::AlignLeft, QStringLiteral("Velmora v. 5.15"));
    f.setPointSize(10);
    p.setFont(f);
    p.drawText(QRect(130, 80, 280, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Data Presentation Editor"));
    p.end();
    m_splash = new QSplashScreen(picture);
    m_splash->show();
    // Start-up goes on while it shows.
    QTimer::singleShot(kSplashMs, m_splash.data(), [s = m_splash] {
        if (s) s->close();
        if (s) s->deleteLater();
    });
}

bool CSvApp::InitInstance(const QStringList& rawArgs) {
    QStringList args = rawArgs;
    const bool noSplash =
        args.removeAll(kNoSplashSwitch) > 0 || qEnvironmentVariableIsSet("SKENVAR_NO_SPLASH");
    if (m_options.showSplash && !noSplash) ShowSplash();

    m_state.commandLineHost = QStringLiteral("Local");
    m_state.connectedHost.clear();
    m_state.commandLineHostPending = false;

    RegisterItemForms();
    RegisterTransformDynamics();
    RegisterCommandLists();

    const CSvCommandLineInfo cmd = CSvCommandLineInfo::Parse(args);
    if (cmd.registration != CSvCommandLineInfo::ServerRegistration::None) {
        // Serving the editor's classes on the session bus comes later.
        m_endNote =
            QStringLiteral("Server registration is not available yet; nothing was changed.");
        return false;
    }
    if (cmd.hostGiven) {
        m_state.commandLineHost = cmd.host;
        m_state.commandLineHostPending = true;
    }

    m_profile = std::make_unique<AppProfile>(
        m_options.profilePath.isEmpty()
            ? AppProfile(QStringLiteral("Velmora"), QStringLiteral("skenvar"))
            : AppProfile::AtPath(m_options.profilePath));
    m_resources = std::make_unique<CUiResources>(CUiResources::ChooseLanguage(m_profile.get()));
    LoadAttrNames(m_resources->Strings(), m_profile->AnsiCodePage());
    if (m_options.prompts) {
        m_prompts = m_options.prompts;
    } else {
        m_ownPrompts = std::make_unique<QtPrompts>();
        m_prompts = m_ownPrompts.get();
    }

    m_context = std::make_unique<CSvItemContext>(m_state);
    const QString start = m_options.startFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : m_options.startFolder;
    m_doc = std::make_unique<CSvDoc>(*this, m_context.get(), start);
    m_doc->FileState().codePage = m_profile->AnsiCodePage();
    m_context->SetMedia(&m_doc->Media());
    m_doc->LoadPrintSettings(*m_profile);

    m_commands.On(CSvFrame::kCmdAbout, [this] { ShowAbout(); });
    m_router.SetTarget(RouteStage::Application, this);

    CSvFrame::Services services{m_doc.get(), m_resources.get(), &m_router,      m_profile.get(),
                                m_prompts,   &m_state,          m_context.get()};
    m_frame = new CSvFrame(services);
    m_frame->setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto* qt = dynamic_cast<QtPrompts*>(m_prompts)) qt->SetParentWidget(m_frame);
    connect(m_frame, &CSvFrame::Closed, this, [this] {
        m_doc->SavePrintSettings(*m_profile);
        m_router.SetTarget(RouteStage::View, nullptr);
    });
    qApp->installEventFilter(this);

    if (cmd.shellCommand == CSvCommandLineInfo::ShellCommand::Open && !cmd.fileName.isEmpty()) {
        ConnectChannelServer();
        m_doc->OnOpenDocument(cmd.fileName);
        m_frame->OnDocumentChanged();
    }
    m_frame->resize(1280, 800);
    m_frame->show();
    if (m_splash) m_splash->raise();
    return true;
}

void CSvApp::ConnectChannelServer() {
    if (m_values) return;
    ClassRegistry& registry = ClassRegistry::Process();
    if (!registry.IsRegistered(ChannelBaseServerClsid())) RegisterChannelBaseServer(registry);
    // A failed connection leaves the link ready for the next try.
    if (FAILED(registry.CreateInstance(ChannelBaseServerClsid(), &m_values))) {
        m_values.Reset();
        return;
    }
    m_state.connectedHost = QStringLiteral("Local");
    m_state.commandLineHostPending = false;
    m_channels = std::make_unique<CServerChannelAccess>(m_values, m_values.As<IChannelBase>());
    m_context->SetChannels(m_channels.get());
}

IChannelValue* CSvApp::ChannelValues() {
    ConnectChannelServer();
    return m_values.Get();
}

void CSvApp::MessageBeep() {
    QApplication::beep();
}

void CSvApp::SetPrompt(const QString& text) {
    if (m_frame) m_frame->SetPromptText(text);
}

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
    m_prompts->Message(QStringLiteral("Data Presentation Editor\nVersion 5.15"),
                       QStringLiteral("Velmora"), PromptButtons::Ok, PromptIcon::Information);
}

bool CSvApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_frame || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_frame) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (ClassifyKey(key->key(), key->modifiers(), m_state.emulation)) {
        // Both go on to the focused widget as well.
        case KeyRule::ResetTool:
            if (m_frame->ActiveView()) m_router.Dispatch(kCmdSelectItem);
            break;
        case KeyRule::DeleteSelected:
            if (m_frame->ActiveView()) m_router.Dispatch(kCmdDeleteSelected);
            break;
        case KeyRule::HotKey:
            // Jumps by hot key come with emulation.
        case KeyRule::EndLabelEdit:
            // Labels are not edited in the tree yet.
        case KeyRule::None:
            break;
    }
    return QObject::eventFilter(watched, event);
}

int CSvApp::Run(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("skenvar"));
    // The program's own icon for its windows (the desktop entry names it too).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/skenvar.svg")));
    QApplication::setDesktopFileName(QStringLiteral("skenvar"));
    int result = 0;
    {
        CSvApp svApp;
        if (!svApp.InitInstance(app.arguments().mid(1))) {
            if (!svApp.EndNote().isEmpty())
                std::fprintf(stderr, "skenvar: %s\n", qPrintable(svApp.EndNote()));
            return 0;
        }
        QObject::connect(svApp.Frame(), &CSvFrame::Closed, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        result = app.exec();
    }
    return result;
}
