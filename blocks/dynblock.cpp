/*
 * Lets a form be given move, scale and rotate dynamics through a list of three check boxes. The
 * view owns one template for each kind; loading copies the form's dynamics into the templates, and
 * applying clones the checked templates into the form. A double click opens CTransDlg on a clone
 * of the template while the view is in the matching mouse mode. OK copies the clone back into the
 * template and checks the entry. EndPickMode is the one way out of that mode and undoes what
 * OpenDialog installed in the view.
 */
#include "blocks/dynblock.h"

#include <QApplication>
#include <QListWidget>
#include <QVBoxLayout>

#include "blocks/toolstylebar.h"
#include "blocks/transformdlg.h"
#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "forms/scalectl.h"
#include "items/skvitem.h"
#include "shell/servedclasses.h"
#include "shell/svview.h"
#include "shell/transmarkers.h"

namespace {

// The index 0, 1, 2 means moving, scaling, rotating in both tables, in the templates, in the check
// flags and in the list rows, so the order must be changed in all of them together. The kinds also
// serve as string ids of the row captions.
constexpr ItemKind kKinds[3] = {kKindMoving, kKindScaling, kKindRotating};
constexpr int kModes[3] = {CSvView::kModeMoving, CSvView::kModeScaling, CSvView::kModeRotating};

CPoint SizeOf(const CSkvItem& form) {
    const CRect& r = form.ItemRect();
    // Subtracted in 64 bits, so far apart edges cannot overflow before SatClamp.
    return {SatClamp(int64_t(r.right) - r.left), SatClamp(int64_t(r.bottom) - r.top)};
}

bool Within(const QWidget* widget, const QWidget* focus) {
    return widget && focus && (widget == focus || widget->isAncestorOf(focus));
}

}  // namespace

std::array<bool, 3> DynamicEntriesFor(const CSkvItem& form) {
    return {form.CanMove(), form.CanResize(true), form.CanRotate() != 0};
}

// Fills the templates and check flags from a form. A form without dynamics only moves vertex 1 of
// the move template to its own size: a form from (10, 20) to (110, 70) puts it at (100, 50).
// Otherwise a kind the form lacks is unchecked and its template keeps what it held.
void LoadDynamicTemplates(const CSkvItem& form, const DynamicTemplates& templates,
                          std::array<bool, 3>& checked) {
    if (!form.HasDynamics()) {
        checked = {false, false, false};
        if (auto* m = dynamic_cast<CMoveCtl*>(templates[0])) {
            std::vector<CPathPoint> path = m->Path();
            if (path.size() >= 2) {
                const CPoint size = SizeOf(form);
                path[1].x = size.x;
                path[1].y = size.y;
                m->SetPath(std::move(path));
            }
        }
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        CSkvItem* own = form.FindDynamic(kKinds[i]);
        if (own && templates[i]) templates[i]->CopyFrom(*own);
        checked[i] = own != nullptr;
    }
}

void ApplyDynamicTemplates(CSkvItem& form, const DynamicTemplates& templates,
                           const std::array<bool, 3>& checked) {
    // The old dynamics go first, so unchecked kinds disappear and applying twice adds no
    // duplicates.
    form.DeleteDynamics();
    for (size_t i = 0; i < 3; ++i) {
        if (!checked[i] || !templates[i]) continue;
        // The form gets its own copy; the template stays with the view for the next form.
        std::unique_ptr<CSkvItem> clone = templates[i]->Clone();
        clone->SetDynamicTarget(&form);
        form.AddDynamic(std::move(clone));
    }
    // The style bit follows what the form really carries now, not the flags, since a checked entry
    // without a template adds nothing.
    form.SetStyle(form.HasDynamics() ? form.Style() | CSkvItem::kStyleHasDynamics
                                     : form.Style() & ~CSkvItem::kStyleHasDynamics);
}

// Gives a template starting values that suit the form, unless the form already has a dynamic of
// that kind. A move runs from the origin at value 0 to the form's size at value 100.
void PrepareTemplateForForm(CTransCtl& templ, const CSkvItem& form) {
    if (form.FindDynamic(templ.GetKind())) return;
    if (auto* m = dynamic_cast<CMoveCtl*>(&templ)) {
        const CPoint size = SizeOf(form);
        m->SetPath({{0, 0, 0.0f}, {size.x, size.y, 100.0f}});
        // The new path has two vertices, so indexes left from a longer one could lie beyond its
        // end.
        m->SetCurrentVertex(0);
        m->SetHighlightedVertex(0);
    } else if (auto* r = dynamic_cast<CRotateCtl*>(&templ)) {
        r->SetCentre({0, 0});
    }
}

// ----- CDynBlock -----

CDynBlock::CDynBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

CDynBlock::~CDynBlock() {
    // Members are destroyed before QObject drops its connections, so a focus change in between
    // would still run the handler.
    QObject::disconnect(m_focusWatch);
}

void CDynBlock::SetView(CSvView* view) {
    m_view = view;
    m_form = view && !view->Selection().Empty() ? view->Selection().First() : nullptr;
}

DynamicTemplates CDynBlock::Templates() const {
    // The pointers are null together or set together, which is why ApplyToItem tests only the
    // first.
    if (!m_view) return {nullptr, nullptr, nullptr};
    return {&m_view->TransTemplate(0), &m_view->TransTemplate(1), &m_view->TransTemplate(2)};
}

bool CDynBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::number(kListId));
    m_list->setFixedHeight(60);
    column->addWidget(m_list);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row < 0 || row > 2) return;
        const bool on = item->checkState() == Qt::Checked;
        // itemChanged also reports changes other than the check mark; only a real flip marks the
        // block modified.
        if (m_checked[size_t(row)] == on) return;
        m_checked[size_t(row)] = on;
        SetModified();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means no current row; the last valid one is kept.
        if (row >= 0) m_current = row;
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenDialog(m_list->row(item)); });
    Fill();
    return true;
}

void CDynBlock::Fill() {
    if (!m_list) return;
    // Without this the clearing and checking below would run the list's handlers and could mark
    // the block modified.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    if (!m_form) return;  // nothing to carry dynamics
    m_enabled = DynamicEntriesFor(*m_form);
    for (size_t i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(CToolStyleBar::String(kKinds[i]), m_list);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // An entry the form cannot carry is greyed and loses its check as well.
        if (m_enabled[i])
            flags |= Qt::ItemIsEnabled;
        else
            m_checked[i] = false;
        item->setFlags(flags);
        item->setCheckState(m_checked[i] ? Qt::Checked : Qt::Unchecked);
    }
}

void CDynBlock::SetChecked(int index, bool on) {
    if (index < 0 || index > 2) return;
    // A disabled entry can be unchecked but not checked.
    if (on && !m_enabled[size_t(index)]) return;
    m_checked[size_t(index)] = on;
    if (m_list && m_list->item(index)) {
        const QSignalBlocker quiet(m_list);
        m_list->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void CDynBlock::LoadFromItem(CSkvItem& form) {
    m_form = &form;
    // The flags must be loaded before Fill, which shows them and clears those the form does not
    // allow.
    LoadDynamicTemplates(form, Templates(), m_checked);
    Fill();
}

void CDynBlock::ApplyToItem(CSkvItem& form) {
    const DynamicTemplates templates = Templates();
    // Without templates the function must stop here, because ApplyDynamicTemplates would delete
    // the form's dynamics and add none.
    if (!templates[0]) return;
    // A copy is masked, so the block's own flags survive: with moving and rotating checked, a form
    // that cannot rotate gets moving only.
    std::array<bool, 3> checked = m_checked;
    const std::array<bool, 3> enabled = DynamicEntriesFor(form);
    for (size_t i = 0; i < 3; ++i) checked[i] = checked[i] && enabled[i];
    ApplyDynamicTemplates(form, templates, checked);
}

void CDynBlock::CheckCurrentDynamic() {
    SetChecked(m_current, true);
    // SetChecked silences the list, so the change is reported by hand.
    SetModified();
}

// Opens the transform dialog for one entry, unless one is already open. The steps build a clone of
// the template, give it to the dialog, install the hooks in dialog and view, and start watching
// the focus.
void CDynBlock::OpenDialog(int entry) {
    if (entry < 0 || entry > 2 || m_dialog || !m_view || !m_form) return;
    if (!m_enabled[size_t(entry)]) return;
    m_current = entry;
    CSvView* view = m_view;
    view->setFocus();
    auto dialog = std::make_unique<CTransDlg>();
    view->RedrawImage();
    dialog->State().SetSourceMode(m_sourceMode);
    // A library object's channels come from the program's channel browser.
    dialog->State().SetObjectChannels(CChannelBrowserSlot::Get());
    // The early returns below put this mode back.
    const int previousMode = view->MouseMode();
    view->SetMouseMode(kModes[entry]);
    CTransCtl* templ = view->GetEditedDynamic(kKinds[entry]);
    if (!templ) {
        view->SetMouseMode(previousMode);
        return;
    }
    PrepareTemplateForForm(*templ, *m_form);
    // The dialog edits a clone, so its changes reach the template only through DialogFinished with
    // OK.
    std::unique_ptr<CSkvItem> clone = templ->Clone();
    auto* dynamic = dynamic_cast<CTransCtl*>(clone.get());
    if (!dynamic) {
        view->SetMouseMode(previousMode);
        return;
    }
    // Ownership passes to the bare pointer until SetDynamic takes it, so no return may be placed
    // in between.
    clone.release();
    dynamic->SetDynamicTarget(m_form);
    dialog->State().SetDynamic(std::unique_ptr<CTransCtl>(dynamic));
    dialog->State().SetForm(m_form);
    if (!dialog->Create(m_base)) {
        view->SetMouseMode(previousMode);
        return;
    }
    m_dialog = std::move(dialog);
    QPointer<CSvView> viewRef = view;
    CTransDlg::Hooks hooks;
    // The hooks look up m_dialog on each call instead of keeping a pointer, because EndPickMode
    // empties it while the dialog itself still exists.
    hooks.dragTo = [this, viewRef](CPoint p) {
        CTransCtl* d = m_dialog ? m_dialog->State().Dynamic() : nullptr;
        if (!d || !viewRef) return;
        TransMarkerHost host;
        host.draw = [viewRef](const std::function<void(CDC&)>& draw) {
            if (viewRef) viewRef->DrawOnImage([&draw](CDC& dc, CItemPainter&) { draw(dc); });
        };
        DragTransTo(*d, host, p.x, p.y);
    };
    hooks.finished = [this](bool ok) { DialogFinished(ok); };
    m_dialog->SetHooks(std::move(hooks));
    CSvView::TransformEditHooks edit;
    edit.dynamic = [this]() -> CTransCtl* {
        return m_dialog ? m_dialog->State().Dynamic() : nullptr;
    };
    edit.dragged = [this] {
        if (m_dialog) m_dialog->SetManualCentre();
    };
    edit.vertexValue = [this](float v) {
        if (m_dialog) m_dialog->ShowVertexValue(v);
    };
    view->SetTransformEditHooks(std::move(edit));
    m_dialog->show();
    if (auto* move = dynamic_cast<CMoveCtl*>(dynamic)) {
        FitDefaultPath(*move, *m_form);
        if (auto* t = dynamic_cast<CMoveCtl*>(templ)) FitDefaultPath(*t, *m_form);
    }
    view->DrawTransformMarker(*dynamic);
    dynamic->SetState(dynamic->State() | kMarkerState);
    // Focus leaving both the dialog and the view ends the mode.
    QObject::disconnect(m_focusWatch);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // No new focus widget, as when another program becomes active, does not end the mode.
        if (!m_dialog || !now) return;
        // Queued, so the focus is judged after the change is complete and the dialog is not taken
        // down inside the focus signal.
        QMetaObject::invokeMethod(
            this, [this] { EndPickMode(false); }, Qt::QueuedConnection);
    });
}

void CDynBlock::DialogFinished(bool ok) {
    if (!m_dialog) return;
    CTransDlgState& state = m_dialog->State();
    if (ok && m_view) {
        // The view's template of the mode takes the edited dynamic.
        if (CTransCtl* templ = m_view->GetEditedDynamic(0))
            if (CTransCtl* d = state.Dynamic()) templ->CopyFrom(*d);
        CheckCurrentDynamic();
        state.SaveCentre();
    }
    // This focus change may queue another EndPickMode, which then finds m_dialog empty and
    // returns.
    if (Bar()) Bar()->setFocus();
    EndPickMode(true);
}

// Ends the pick mode; without force only if the focus has left both the dialog and the view.
// Further calls do nothing once m_dialog is empty.
void CDynBlock::EndPickMode(bool force) {
    if (!m_dialog) return;
    if (!force) {
        const QWidget* focus = QApplication::focusWidget();
        if (Within(m_dialog.get(), focus) || Within(m_view.data(), focus)) return;
        // The focus may still be on its way (a window being activated).
        if (!focus && QApplication::activeWindow() == m_dialog.get()) return;
    }
    // Hiding the dialog moves the focus, so the watch is cut first.
    QObject::disconnect(m_focusWatch);
    // From here the hooks see no dialog. Deletion is left to the event loop, since this may run
    // inside the dialog's own finished hook.
    CTransDlg* dialog = m_dialog.release();
    dialog->State().CopyPointTo(dialog->State().Dynamic());
    dialog->hide();
    dialog->deleteLater();
    if (m_view) {
        // The hooks hold a pointer to this block and must not stay in the view.
        m_view->SetTransformEditHooks({});
        m_view->SetMouseMode(CSvView::kModeSelect);
        m_view->RedrawImage();
    }
}

void CDynBlock::ResetContents() {
    EndPickMode(true);
    // With no list, Fill and SetChecked leave the widget alone, while the check flags are kept for
    // the next build.
    m_list = nullptr;
}
