/*
 * Joins the server link and the emulation control to the main frame, the document and the prompts.
 * Commands and document hooks come in here and are passed to m_link or m_emulation; both call back
 * through the host interfaces, which are mostly forwarded to the frame. The frame may be absent,
 * and then those calls do nothing or give false or null. Emulation is switched by a toggle, so
 * callers that mean to stop it first check m_state.emulation, which the whole application shares.
 */
#include "shell/applink.h"

#include <QApplication>
#include <QCursor>
#include <utility>

#include "platform/ui/prompts.h"
#include "platform/ui/uiresources.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/projecttree.h"
#include "project/svdoc.h"
#include "shell/appstate.h"
#include "shell/logindlg.h"
#include "shell/svframe.h"
#include "shell/svview.h"

// The link is made before the emulation, whose value source reads m_link anew at each call. Both
// receive this object as their host while it is still being built.
CAppLink::CAppLink(CSvAppState& state, CSvDoc& doc, IPrompts& prompts,
                   const CUiResources& resources, std::function<void(HRESULT)> showSystemError,
                   std::unique_ptr<IChannelServerFactory> factory)
    : m_state(state),
      m_doc(doc),
      m_prompts(prompts),
      m_resources(resources),
      m_showSystemError(std::move(showSystemError)),
      m_link(std::make_unique<CServerLink>(state, *this, std::move(factory))),
      m_emulation(
          std::make_unique<CEmulation>(state, doc, *this, [this] { return m_link->Values(); })) {}

// The two are reset by hand while the other members still exist, so a host call made during their
// destruction finds this object whole. Wait cursors still counted are then taken back, as the
// override cursor belongs to the whole application and would outlast this object.
CAppLink::~CAppLink() {
    // The relay lets the server go before the link does.
    m_emulation.reset();
    m_link.reset();
    while (m_waitCursors > 0) SetWaitCursor(false);
}

void CAppLink::AttachFrame(CSvFrame* frame) {
    m_frame = frame;
    // Without a frame there is nothing to hook up. The handlers below capture this object, so the
    // frame must not call them after it is gone.
    if (!frame) return;
    frame->SetRestartEmulationHandler(
        [this](bool rebuild) { m_emulation->RestartEmulation(rebuild); });
    frame->SetTimeChangeHandler([this] { m_emulation->OnTimeChange(); });
}

void CAppLink::RegisterCommands(CCommandMap& commands) {
    commands.On(kCmdEmulation, [this] { OnEmulation(); })
        .OnUpdate(kCmdEmulation,
                  [this](CCmdUI& ui) {
                      ui.Enable(m_emulation->IsEmulationEnabled());
                      ui.SetCheck(m_state.emulation);
                  })
        .On(kCmdCalculationCycle, [this] { m_emulation->OnCalculationCycle(); })
        .OnUpdate(kCmdCalculationCycle,
                  [this](CCmdUI& ui) { ui.Enable(m_emulation->IsCalculationCycleEnabled()); })
        .On(kCmdLogin, [this] { OnLogin(); });
}

bool CAppLink::ConnectChannelServer() {
    if (m_state.emulation) m_emulation->ToggleEmulation();
    // The new connection holds no channel base yet.
    m_state.channelBaseLoaded = false;
    // The base flag is already cleared at this point, so a failed connection leaves it false too.
    if (!m_link->ConnectChannelServer()) return false;
    m_link->QueryLoginInterfaces();
    return true;
}

void CAppLink::ChannelBaseLoading(const CNode& node) {
    if (!m_state.emulation) return;
    // The early return above matters twice: toggling a stopped emulation would start it, and
    // m_stoppedFor must be set only by a load that really interrupted one.
    m_emulation->ToggleEmulation();
    if (m_frame) m_frame->SetEmulationButton(true);
    m_state.emulation = false;
    // A library has no channel base: nothing is loaded, and nothing said.
    if (!node.IsLibrary()) m_stoppedFor = node.Name();
}

void CAppLink::ChannelBaseLoaded(bool ok) {
    // The load ended every session: the operator logs in again on the new base.
    m_link->ReloginAfterBaseLoad();
    m_state.channelBaseLoaded = ok;
    if (!m_stoppedFor) return;
    // The Emulation button went up without a click of the user's.
    QString text = LoadString(kIdsStoppedForBase);
    if (text.isEmpty())
        text = QStringLiteral("Emulation stopped: the channel base of the node %1 was loaded.");
    // The exchange empties m_stoppedFor as it reads it, so a later load that finds emulation off
    // says nothing. For a node named N1 the built-in text ends in "the node N1 was loaded."
    ShowStatus(text.arg(*std::exchange(m_stoppedFor, std::nullopt)));
}

void CAppLink::ProjectClosing() {
    if (m_link->Values()) m_link->LogoutFromServer();
    // The session is forgotten even when there were no values and so no logout was sent.
    m_state.loginSession = -1;
}

void CAppLink::OnEmulation() {
    // Only starting needs the server; stopping goes straight to the toggle. Reconnect stands last
    // in the condition because it acts on the server and may show a message, and its failure
    // leaves emulation off.
    if (!m_state.emulation && m_link->IsLinkLost() && !Reconnect()) return;
    m_emulation->ToggleEmulation();
}

void CAppLink::LinkLost() {
    // The values no longer come: emulation ends, the button with it.
    if (m_state.emulation) m_emulation->ToggleEmulation();
}

bool CAppLink::Reconnect() {
    if (!m_link->Reconnect()) return false;
    CNode* node = nullptr;
    // The document's pointer is only compared, never followed, so a base node that is no longer in
    // the tree simply gives no match. Without a match there is no base to load, and the restored
    // link alone is a success.
    for (const CProjectTree::Entry& e : m_doc.NodeTree().Entries())
        if (e.node.get() == m_doc.ChannelBaseNode()) node = e.node.get();
    if (!node) return true;
    // The server may have lost its base with the link: it loads it again,
    // and the operator logs in again on it.
    QString error;
    if (!m_doc.LoadChannelBase(*node, &error)) {
        m_prompts.Message(error, QStringLiteral("skenvar"), PromptButtons::Ok, PromptIcon::Warning);
        // The link is back at this point but its base is not, so the caller must not start
        // emulation on it.
        return false;
    }
    return true;
}

void CAppLink::OnLogin() {
    CLoginDlg dialog;
    dialog.OnInitDialog(m_state.operatorName);
    // The result is not needed here: the dialog opens even when the server could not be reached.
    if (m_link->IsLinkLost()) Reconnect();
    if (m_prompts.RunModal(dialog)) {
        if (dialog.Result() == CLoginDlg::kIdOk)
            m_link->LoginToServer(dialog.operatorName, dialog.password, true);
        else if (dialog.Result() == CLoginDlg::kIdExit)
            m_link->LogoutWithPassword(dialog.operatorName, dialog.password);
    }
    // Reached on every path, a cancelled dialog included, and only after the calls above have read
    // the password.
    dialog.WipePassword();
}

// ----- IServerLinkHost -----

QString CAppLink::LoadString(uint32_t id) const {
    return m_resources.Strings().Text(id);
}

void CAppLink::ShowSystemError(HRESULT code) {
    if (m_showSystemError) m_showSystemError(code);
}

CNode* CAppLink::SelectedNode() {
    return m_frame ? m_frame->GetSelectedNode(CPrjView::kActiveTree) : nullptr;
}

void CAppLink::ShowSnapPane() {
    if (m_frame) m_frame->ShowSnapPane();
}

void CAppLink::ShowStatus(const QString& text) {
    if (m_frame) m_frame->SetPromptText(text);
}

void CAppLink::SetWaitCursor(bool on) {
    // Override cursors need a QApplication; under a plain QCoreApplication the request is dropped
    // and not counted.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (on) {
        ++m_waitCursors;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_waitCursors > 0) {
        // Qt keeps override cursors on a stack. The count lets this object pop only what it
        // pushed: two requests on and one off leave one wait cursor, and an extra off is ignored.
        --m_waitCursors;
        QApplication::restoreOverrideCursor();
    }
}

// ----- IEmulationHost -----

bool CAppLink::HasFrame() const {
    // The QPointer turns null by itself when the frame is destroyed, so this needs no notice from
    // the frame.
    return bool(m_frame);
}

bool CAppLink::IsClosing() const {
    return m_frame && m_frame->IsClosing();
}

bool CAppLink::IsOpeningScreen() const {
    return m_frame && m_frame->IsOpeningScreen();
}

void CAppLink::SetOpeningScreen(bool on) {
    if (m_frame) m_frame->SetOpeningScreen(on);
}

bool CAppLink::HasOpenScreen() const {
    return m_frame && m_frame->HasOpenScreen();
}

CScreen* CAppLink::CurrentScreen() const {
    if (!m_frame) return nullptr;
    // The screen of the active view wins; the tree's selection counts only when no view is active
    // or it has no screen. ActiveViewScreen has no such fallback.
    if (CSvView* view = m_frame->ActiveView(); view && view->Screen()) return view->Screen();
    return m_frame->GetSelectedScreen(CPrjView::kActiveTree);
}

CScreen* CAppLink::ActiveViewScreen() const {
    CSvView* view = m_frame ? m_frame->ActiveView() : nullptr;
    return view ? view->Screen() : nullptr;
}

bool CAppLink::NodeTabShown() const {
    return m_frame && m_frame->ProjectView() && m_frame->ProjectView()->currentIndex() == 0;
}

CNode* CAppLink::EmulatedNode() const {
    // Taken from the node tree whichever tree is active, unlike SelectedNode.
    return m_frame ? m_frame->GetSelectedNode(CPrjView::kNodeTree) : nullptr;
}

void CAppLink::SelectScreenInTree(CScreen& screen) {
    if (m_frame && m_frame->ProjectView()) m_frame->ProjectView()->SelectScreen(&screen);
}

void CAppLink::FlushSelection() {
    if (m_frame) m_frame->FlushSelection();
}

void CAppLink::SetEmulationMode(bool on) {
    if (m_frame) m_frame->SetEmulationMode(on);
}

void CAppLink::SetEmulationButton(bool reset) {
    if (m_frame) m_frame->SetEmulationButton(reset);
}

void CAppLink::PostValuesArrived() {
    if (m_frame) m_frame->PostValuesArrived();
}

void CAppLink::PostRestartEmulation(bool rebuild) {
    if (m_frame) m_frame->PostRestartEmulation(rebuild);
}

void CAppLink::ScreensEmulationStarted() {
    // The views collected their animated forms in the document's walk.
}

void CAppLink::ScreensEmulationStopped() {
    if (!m_frame) return;
    for (CSvView* view : m_frame->Views()) view->FreeAnimatedForms();
}
