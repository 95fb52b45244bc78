/*
 * Wraps a static figure of a screen in a new shape form, and lets that step be undone and redone.
 * MakeShapeForm moves the figure out of the root's static list into the form, then the form into
 * the dynamic list; the undo step later moves the same two objects back and forth instead of
 * copying them. Ownership passes between root, form and step by unique_ptr, while the step finds
 * both objects again by plain pointers.
 */
#include "blocks/shapeconversion.h"

#include <algorithm>

#include "blocks/toolstylebar.h"
#include "forms/coloralarmctl.h"
#include "forms/freebarctl.h"
#include "forms/multialarmctl.h"
#include "forms/runlinectl.h"
#include "forms/shapectl.h"

namespace {

// The child is found by address; -1 makes MakeShapeForm refuse before it has changed anything.
int StaticIndex(const CObjectCtl& root, const CSkvItem* form) {
    const auto& list = root.StaticChildren();
    const auto it =
        std::find_if(list.begin(), list.end(), [form](const auto& f) { return f.get() == form; });
    return it == list.end() ? -1 : int(it - list.begin());
}

// Puts a form back into the static list at index (the forms after it
// keep their order behind it).
void InsertStatic(CObjectCtl& root, std::unique_ptr<CSkvItem> form, int index) {
    // The tail is taken off and added again behind the form. With A B C and index 1, B and C come
    // off and the list becomes A, form, B, C. An index equal to the size simply appends.
    std::vector<std::unique_ptr<CSkvItem>> after;
    while (int(root.StaticChildren().size()) > index)
        after.push_back(root.RemoveChild(root.StaticChildren()[size_t(index)].get()));
    root.AddChild(std::move(form), true);
    for (auto& f : after) root.AddChild(std::move(f), true);
}

void UpdateColors(CShapeCtl* form) {
    if (auto* alarm = dynamic_cast<CColorAlarmCtl*>(form)) alarm->UpdateShapeColors();
    if (auto* multi = dynamic_cast<CMultiAlarmCtl*>(form)) multi->UpdateShapeColors();
}

}  // namespace

// The figure's address is read from the form here, so the form must already hold its figure when
// the step is made.
CUndoShapeConversion::CUndoShapeConversion(CObjectCtl& root, IItemScreen* screen, CShapeCtl* form,
                                           int index)
    : m_root(root), m_screen(screen), m_form(form), m_figure(form->Shape()), m_index(index) {}

CUndoShapeConversion::~CUndoShapeConversion() = default;

QString CUndoShapeConversion::GetName() const {
    const QString name = CToolStyleBar::String(NameId());
    return name.isEmpty() ? QStringLiteral("Inserting") : name;
}

int CUndoShapeConversion::Undo() {
    if (m_undone) return 0;
    std::unique_ptr<CSkvItem> form = m_root.RemoveChild(m_form);
    if (!form) return 0;
    std::unique_ptr<CSkvItem> figure = m_form->TakeShape();
    if (!figure) {
        // Without this the local pointer would destroy the form on return.
        m_root.AddChild(std::move(form), false);
        return 0;
    }
    // The list may have become shorter than the recorded index: index 4 with two children left
    // inserts at 2, the end.
    InsertStatic(m_root, std::move(figure),
                 std::min<int>(m_index, int(m_root.StaticChildren().size())));
    // Holding the form keeps m_form valid for Redo.
    m_heldForm = std::move(form);
    m_undone = true;
    return 1;
}

int CUndoShapeConversion::Redo() {
    if (!m_undone || !m_heldForm) return 0;
    std::unique_ptr<CSkvItem> figure = m_root.RemoveChild(m_figure);
    if (!figure) return 0;
    m_form->SetShape(std::move(figure));
    UpdateColors(m_form);
    m_root.AddChild(std::move(m_heldForm), false);
    m_undone = false;
    return 1;
}

CSkvItem* MakeShapeForm(uint16_t type, CObjectCtl& root, IItemScreen* screen, CSkvItem& figure,
                        CUndoList* undo, const ShapeConversionHost& host) {
    const int index = StaticIndex(root, &figure);
    if (index < 0) return nullptr;
    IItemContext* ctx = &root.Context();
    std::unique_ptr<CShapeCtl> form;
    // Read before the bar's style can change anything, because the alarm cases below write these
    // colours back.
    const uint16_t fg = figure.GetColorIndex(true), bg = figure.GetColorIndex(false);
    switch (type) {
        case 205:
            form = std::make_unique<CFreeBarCtl>(ctx);
            if (host.applyStyle) host.applyStyle(*form);
            break;
        case 206: {
            auto alarm = std::make_unique<CColorAlarmCtl>(ctx);
            alarm->SetAlarmKind(host.colorAlarmKind);
            if (host.applyStyle) host.applyStyle(*alarm);
            // Set after applyStyle, so the figure's colours win over the bar's.
            alarm->SetColorIndex(true, fg, false);
            alarm->SetDefaultColor(fg);
            alarm->SetColorIndex(false, bg, false);
            form = std::move(alarm);
            break;
        }
        case 207:
            form = std::make_unique<CMultiAlarmCtl>(ctx);
            form->SetColorIndex(true, fg, false);
            form->SetColorIndex(false, bg, false);
            break;
        case 211:
            form = std::make_unique<CRunLineCtl>(ctx);
            if (host.applyStyle) host.applyStyle(*form);
            break;
        default:
            return nullptr;
    }
    // The reference figure stays usable below: the object only changes owner.
    form->SetShape(root.RemoveChild(&figure));
    if (type == 206)
        if (auto* alarm = dynamic_cast<CColorAlarmCtl*>(form.get())) alarm->KeepShapeColors();
    if (type == 207) {
        // The alarm takes the bar's choices, the figure keeps its colours.
        if (host.applyStyle) host.applyStyle(*form);
        figure.SetColorIndex(true, fg, false);
        figure.SetColorIndex(false, bg, false);
    }
    auto* made = static_cast<CShapeCtl*>(root.AddChild(std::move(form), false, screen));
    if (undo) undo->AddStep(std::make_unique<CUndoShapeConversion>(root, screen, made, index));
    UpdateColors(made);
    figure.ClearName();
    return made;
}
