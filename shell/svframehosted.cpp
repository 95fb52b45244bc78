// The frame's side of hosted components: what ActiveX Controls forms ask of
// it (the node's modified mark, emulation restarts, errors, the server's
// objects and messages), "Select ActiveX" for the ActiveX tool and the
// property pages of a placed control.

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "forms/hosted/activexctl.h"
#include "forms/hosted/activexpages.h"
#include "forms/hosted/insertactivexdlg.h"
#include "platform/ui/uiresources.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/serverchannelaccess.h"
#include "shell/stylesource.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "shell/svview.h"

// Hands the item context a set of callbacks through which forms with ActiveX controls reach the
// frame, and runs the dialogs that choose a control class and edit a placed control. The callbacks
// hold a guarded pointer to the frame and look up the channel access at each call, so a replaced
// channel base is picked up and a destroyed frame gives null or an error code. ShowActiveXPages is
// reached through one of them; ChooseActiveXClass is called when the ActiveX tool is picked and
// leaves its result in m_activeXClass for new forms.
void CSvFrame::SetUpHostedComponents() {
    QPointer<CSvFrame> self(this);
    // Null when the frame is gone or the context's channels are of another type; the callbacks
    // below test for both through this one result.
    const auto access = [self]() -> CServerChannelAccess* {
        return self ? dynamic_cast<CServerChannelAccess*>(self->m_s.context->Channels()) : nullptr;
    };
    HostedServices services;
    services.setNodeModified = [self] {
        if (!self) return;
        if (CNode* node = self->GetSelectedNode(0)) node->SetModified(true);
    };
    services.postBindingsChanged = [self](bool changed) {
        if (self && !self->m_closing) self->PostRestartEmulation(changed);
    };
    services.showPropertyPages = [self](CActiveXCtl& form, WindowId view) {
        if (self && !self->m_closing) self->ShowActiveXPages(form, view);
    };
    services.reportError = [self](const QString& text) {
        if (self) self->m_s.prompts->Message(text, QString(), PromptButtons::Ok, PromptIcon::Error);
    };
    services.dataLink = [self]() -> ComPtr<IUnknown> {
        return self && self->m_dataLinkSource ? self->m_dataLinkSource() : nullptr;
    };
    // The source is asked only while a base is present behind the channel access, so a form gets
    // null instead of an object without a base.
    services.channelBase = [self, access]() -> ComPtr<IUnknown> {
        CServerChannelAccess* a = access();
        if (!self || !self->m_channelBaseSource || !a || !a->Base()) return nullptr;
        return self->m_channelBaseSource();
    };
    services.resultObject = [access]() -> ComPtr<IUnknown> {
        CServerChannelAccess* a = access();
        ComPtr<IUnknown> result;
        if (a && a->Values()) a->Values()->GetResultObject(result.Put());
        return result;
    };
    // Messages are an optional interface of the values object; without it the caller gets
    // E_NOINTERFACE and the output is not touched.
    services.userMessages = [access](std::vector<UserMessageRec>* out) -> HRESULT {
        CServerChannelAccess* a = access();
        ComPtr<IUserMessages> messages =
            a && a->Values() ? ComPtr<IChannelValue>(a->Values()).As<IUserMessages>() : nullptr;
        return messages ? messages->GetUserMessages(out) : E_NOINTERFACE;
    };
    services.acknowledgeMessage = [self, access](int32_t number) -> HRESULT {
        CServerChannelAccess* a = access();
        ComPtr<IUserMessages> messages =
            a && a->Values() ? ComPtr<IChannelValue>(a->Values()).As<IUserMessages>() : nullptr;
        // Messages can be set only when the access was found, so this test also covers the use of
        // its session below.
        if (!messages || !self) return E_NOINTERFACE;
        return messages->AcknowledgeUserMessage(a->Session(), self->m_s.context->CurrentTime(),
                                                number);
    };
    m_s.context->SetHostedServices(std::move(services));
}

// The string table comes first; only kIdsCannotCreateComponent has a built-in text to fall back
// on.
void CSvFrame::RefuseWithMessage(uint32_t stringId) {
    QString text = m_s.resources->Strings().Text(stringId);
    if (text.isEmpty() && stringId == kIdsCannotCreateComponent)
        text = QStringLiteral("Can't create component instance!");
    m_s.prompts->Message(text, QString(), PromptButtons::Ok, PromptIcon::Error);
}

void CSvFrame::ChooseActiveXClass() {
    const CScreen* screen = GetSelectedScreen(0);
    // Stays false when there is no open screen, when emulation runs and when the dialog is
    // cancelled; all three lead back to the selection tool, and the class chosen earlier is kept.
    bool chosen = false;
    if (screen && HasOpenScreen() && !m_s.state->emulation) {
        CInsertActiveXDlg dialog(CComponentRegistry::Process().Classes(),
                                 &m_s.resources->Strings());
        if (m_s.prompts->RunModal(dialog)) {
            m_activeXClass = dialog.SelectedClass();
            chosen = true;
        }
    }
    if (chosen) return;
    // Back to the selection tool once this command is done.
    QPointer<CSvFrame> self(this);
    // OnToolCommand has already made ActiveX the current tool and is still running, so the switch
    // back waits for the event loop.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_closing) self->m_s.router->Dispatch(kToolSelectItem);
    });
}

void CSvFrame::ShowActiveXPages(CActiveXCtl& form, WindowId viewId) {
    CSvView* view = FindView(viewId);
    StyleSource().HideStyleBar();
    // The focused widget may be destroyed while the modal pages are open, hence the guarded
    // pointer.
    QPointer<QWidget> focus = QApplication::focusWidget();
    CActiveXPages::Services services;
    if (auto* access = dynamic_cast<CServerChannelAccess*>(m_s.context->Channels()))
        services.channels = access->Base();
    services.strings = &m_s.resources->Strings();
    QPointer<CSvFrame> self(this);
    // The undo step goes to the screen selected in the tree, which is looked up when the pages
    // ask. With no view or an empty selection no step is recorded, yet the node is still marked
    // modified.
    services.recordUndo = [self] {
        // The selection of the view of the screen selected in the tree.
        if (!self) return;
        CScreen* screen = self->GetSelectedScreen(0);
        CSvView* shown = screen ? self->FindView(screen->ViewId()) : nullptr;
        if (shown && !shown->Selection().Empty())
            screen->UndoList().AddUndoAction(CUndoList::kProps, &screen->Root(), nullptr,
                                             shown->Selection().Items());
        if (CNode* node = self->GetSelectedNode(0)) node->SetModified(true);
    };
    CActiveXPages pages(form, std::move(services));
    // A control without property pages gives a beep instead of an empty dialog.
    if (!pages.CollectPages() || pages.Pages().empty()) {
        m_s.prompts->Beep();
        return;
    }
    // The outcome is not tested, because focus and image are renewed after a cancelled dialog too.
    m_s.prompts->RunModal(pages);
    if (focus) focus->setFocus();
    // Set after the old focus, so the form's view wins when it exists; otherwise the earlier
    // widget keeps the focus.
    if (view) {
        view->setFocus();
        view->RedrawImage();
    }
}
