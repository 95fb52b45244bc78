// The frame's Layout commands: each one goes to the active view with its
// code, enabled by the number of selected forms outside emulation.

#include "project/node.h"
#include "shell/alignment.h"
#include "shell/appstate.h"
#include "shell/svframe.h"

void CSvFrame::RegisterAlignCommands() {
    for (const LayoutCommand& command : LayoutCommands()) {
        const LayoutCommand c = command;
        m_commands
            .On(c.id,
                [this, c] {
                    CSvView* view = m_activeView;
                    if (!view) return;
                    switch (c.op) {
                        case LayoutCommand::Op::Align:
                            view->AlignSelection(c.code);
                            break;
                        case LayoutCommand::Op::Center:
                            view->CenterSelection(c.code);
                            break;
                        case LayoutCommand::Op::SpaceEvenly:
                            view->SpaceSelectionEvenly(c.code);
                            break;
                        case LayoutCommand::Op::Clone: {
                            // The tree that holds the view's screen tells
                            // whether it is a library block.
                            const int tree = view->Node() && view->Node()->IsLibrary() ? 1 : 0;
                            if (view->CloneSelection(GetSelectedScreen(tree)))
                                RefreshFormTable(view);
                            break;
                        }
                    }
                })
            .OnUpdate(c.id, [this, c](CCmdUI& ui) {
                const CSvView* view = m_activeView;
                ui.Enable(IsLayoutCommandEnabled(c, view != nullptr, m_s.state->emulation,
                                                 view ? view->Selection().Count() : 0));
            });
    }
}
