// The frame's side of library objects: the "Channels Base.." command of the
// library tree, and what Objects ask of the channel base and the libraries
// when they are bound again or rebuilt from their patterns.

#include <QObject>
#include <QPointer>

#include "items/objectctl.h"
#include "platform/ui/uiresources.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/projecttree.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "shell/controlleditemsdlg.h"
#include "shell/formtools.h"
#include "shell/objchandlgs.h"
#include "shell/serverchannelaccess.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "shell/svview.h"

namespace {

class FrameObjectLibrary final : public IObjectLibrary {
public:
    FrameObjectLibrary(CSvDoc& doc, CSvFrame& frame) : m_doc(doc), m_frame(frame) {}
    CObjectCtl* FindLibraryObjectRoot(const CObjectCtl& form) override {
        return m_doc.LibraryTree().FindLibraryObjectRoot(form);
    }
    void OnObjectUpdated(CObjectCtl&) override {
        if (CSvView* view = m_frame.ActiveView()) view->OnSelectionChanged(true, true);
    }

private:
    CSvDoc& m_doc;
    CSvFrame& m_frame;
};

// Owned by the frame: the context forgets them when the frame goes.
class ObjectLinksHolder final : public QObject {
public:
    ObjectLinksHolder(CSvFrame& frame, CSvDoc& doc, CSvItemContext& context)
        : QObject(&frame),
          m_context(context),
          m_channels([&context]() -> IChannelBase* {
              auto* access = dynamic_cast<CServerChannelAccess*>(context.Channels());
              return access ? access->Base() : nullptr;
          }),
          m_library(doc, frame) {
        m_context.SetObjectLinks(&m_channels, &m_library);
    }
    ~ObjectLinksHolder() override { m_context.SetObjectLinks(nullptr, nullptr); }

private:
    CSvItemContext& m_context;
    CBaseObjectChannels m_channels;
    FrameObjectLibrary m_library;
};

// The library object selected in the library tree, when it is an object (a
// block has no channel list).
CScreen* SelectedLibraryObject(const CSvFrame& frame) {
    CScreen* screen = frame.GetSelectedScreen(CPrjView::kLibraryTree);
    return screen && screen->Kind() == CObjectCtl::kObject ? screen : nullptr;
}

}  // namespace

void CSvFrame::RegisterObjectCommands() {
    new ObjectLinksHolder(*this, *m_s.doc, *m_s.context);
    m_commands
        .On(treecmd::kObjectChannels,
            [this] {
                CScreen* object = SelectedLibraryObject(*this);
                if (!object || !EditObjectChannels(*object, *m_s.prompts)) return;
                if (CSvView* view = FindView(object->ViewId())) view->RedrawImage();
            })
        .OnUpdate(treecmd::kObjectChannels,
                  [this](CCmdUI& ui) { ui.Enable(SelectedLibraryObject(*this) != nullptr); });
}

void CSvFrame::SetUpControlledItems(CSvView* view) {
    CControlledItemsDlg& dialog = view->ControlledItems();
    dialog.SetPrompts(m_s.prompts);
    dialog.SetStrings(&m_s.resources->Strings());
    QPointer<CSvFrame> self(this);
    dialog.SetFrameHooks({[self] { return self ? self->m_currentTool : kNoTool; },
                          [self](int tool) {
                              if (!self) return;
                              self->m_currentTool = tool;
                              self->SetToolCursor(false);
                          },
                          [self](bool enabled) {
                              if (self && self->m_styleBarHost)
                                  self->m_styleBarHost->setEnabled(enabled);
                          }});
}
