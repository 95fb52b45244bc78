// The frame's File commands around the project as a whole: New, opening a
// project (from the dialog or dropped on the window) and Print Setup; and
// the warnings raised outside any load, told together.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "items/loadnotes.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "platform/ui/uiresources.h"
#include "project/prjview.h"
#include "project/projecttree.h"
#include "project/svdoc.h"
#include "shell/appstate.h"
#include "shell/printsetupdlg.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "shell/svview.h"

namespace {

// The first local file among the dropped ones; empty for none.
QString DroppedFile(const QMimeData* data) {
    // Links to other places and folders are passed over: for a web link, a folder and a project
    // file dropped together, the project file is returned.
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
    return {};
}

}  // namespace

// Also makes the window accept drops and directs the item context's warnings into QueueWarning.
void CSvFrame::RegisterFileCommands() {
    const auto notEmulating = [this](CCmdUI& ui) { ui.Enable(!m_s.state->emulation); };
    m_commands.On(kCmdFileNew, [this] { OnFileNew(); })
        .OnUpdate(kCmdFileNew, notEmulating)
        .OnUpdate(kCmdFileOpen, notEmulating)
        .On(kCmdPrintSetup, [this] { OnPrintSetup(); });
    setAcceptDrops(true);
    m_s.context->SetWarningSink([this](const QString& text) { QueueWarning(text); });
}

// Clears the way for another project; true means the caller may replace the document. An open
// label edit ends before the save question, and views close only once that question is passed, so
// a refusal leaves them open.
bool CSvFrame::LeaveProject() {
    if (m_closing) return false;
    if (m_s.state->emulation) {
        m_s.prompts->Beep();
        return false;
    }
    m_prjView->EndLabelEditNow();
    if (!QuerySaveProject()) return false;
    CloseAllViews();
    ForgetTreeSelection();
    return true;
}

void CSvFrame::OnFileNew() {
    if (!LeaveProject()) return;
    m_s.doc->OnCloseDocument();
    OnDocumentChanged();
}

void CSvFrame::OpenProject(const QString& path) {
    if (!LeaveProject()) return;
    m_s.doc->OnOpenDocument(path);
    OnDocumentChanged();
}

// Accepts under the same rule dropEvent uses to pick its file, so the cursor shows a drop only
// where one can work.
void CSvFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_closing && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSvFrame::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    // The path is copied into the queued call, as the event is gone by then. LeaveProject checks
    // again for closing and emulation.
    event->acceptProposedAction();
    // Opened once the drop is over: the questions and messages of opening
    // must not run inside the drag's own handling.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenProject(path); }, Qt::QueuedConnection);
}

// The dialog works from the stored setup; only an accepted one is written back, and the open views
// receive it too.
void CSvFrame::OnPrintSetup() {
    CPrintSetupDlg dialog(m_s.doc->Print().setup, &m_s.resources->Strings());
    if (!m_s.prompts->RunModal(dialog)) return;
    m_s.doc->Print().setup = dialog.Setup();
    for (CSvView* v : Views()) v->SetPrinterSetup(dialog.Setup());
}

void CSvFrame::QueueWarning(const QString& text) {
    if (m_closing) return;
    // A text already waiting is not added twice. The first of a batch starts the timer: A, B, A
    // raised in one go give a single message with A and B.
    if (m_queuedWarnings.contains(text)) return;
    m_queuedWarnings << text;
    if (m_queuedWarnings.size() == 1) QTimer::singleShot(0, this, [this] { ShowQueuedWarnings(); });
}

void CSvFrame::ShowQueuedWarnings() {
    // The queue is emptied before the message opens, so a warning raised while it is showing
    // becomes the first of a new batch and starts its own timer.
    const QStringList warnings = std::exchange(m_queuedWarnings, {});
    if (m_closing || warnings.isEmpty()) return;
    const CStringTable& strings = m_s.resources->Strings();
    const auto text = [&](uint32_t id, const QString& english) {
        const QString t = strings.Text(id);
        return t.isEmpty() ? english : t;
    };
    m_s.prompts->Message(
        LoadNotes::Compose(warnings, {}, {},
                           text(CProjectTree::kIdsMoreWarnings, CProjectTree::kMoreWarnings)),
        text(CPrjView::kIdsNotice, QStringLiteral("Notice")), PromptButtons::Ok,
        PromptIcon::Warning);
}
