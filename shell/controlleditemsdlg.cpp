/*
 * Runs a modeless pick of forms on one screen view and hands the result to a callback. StartPick
 * opens the window, fills the choice with the current targets and puts the view in pick mode;
 * clicks then come through CSvView::PickControlledItem to Pick, which adds or removes a form.
 * m_chosen and m_trackers are parallel lists, so AddItem and RemoveItem change both at the same
 * index. Forms are held as bare pointers, and OnScreen is asked before one is touched. OK and
 * Flush call the callback before EndPick drops it; the three buttons all end in DestroyWindow.
 */
#include "shell/controlleditemsdlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "items/itempainter.h"
#include "items/objectctl.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/screen.h"
#include "shell/svview.h"

namespace {

// Searches both child lists and nested CObjectCtl forms, comparing addresses only. form is never
// dereferenced, so a pointer to a form already deleted can be asked about. The object itself does
// not count as contained.
bool Contains(const CObjectCtl& object, const CSkvItem* form) {
    for (const auto* list : {&object.StaticChildren(), &object.DynamicChildren()}) {
        for (const auto& child : *list) {
            if (child.get() == form) return true;
            if (const auto* inner = dynamic_cast<const CObjectCtl*>(child.get()))
                if (Contains(*inner, form)) return true;
        }
    }
    return false;
}

constexpr int kMinTracker = 8;

// The mark of a tracker reaches a little outside its form.
CRect TrackerBand(const CRect& r) {
    CRect band = r;
    // A form spanning 10 to 50 gives a band from 2 to 58.
    band.InflateRect(kMinTracker, kMinTracker);
    return band;
}

}  // namespace

CControlledItemsDlg::CControlledItemsDlg(CSvView& view) : m_view(view) {}

CControlledItemsDlg::~CControlledItemsDlg() {
    // The view is going: nothing is handed back.
    for (CSkvItem* form : m_chosen)
        if (OnScreen(form)) form->SetEditState(CSkvItem::kEditIdle);
    m_chosen.clear();
    m_trackers.clear();
    // m_window is a QPointer, so it is null here if the parent window has already deleted the
    // dialog, and deleting null does nothing.
    delete m_window.data();
}

bool CControlledItemsDlg::OnScreen(const CSkvItem* form) const {
    const CScreen* screen = m_view.Screen();
    return form && screen && Contains(screen->Root(), form);
}

bool CControlledItemsDlg::IsChosen(const CSkvItem* form) const {
    return std::find(m_chosen.begin(), m_chosen.end(), form) != m_chosen.end();
}

bool CControlledItemsDlg::IsPicking() const {
    // Judged by the view's mouse mode and not by m_window, so changing the mode alone makes this
    // false.
    return m_view.MouseMode() == CSvView::kModePick;
}

// ----- starting and ending -----

CControlledItemsDlg::PickRequest CControlledItemsDlg::ByItemIds(
    const CObjectCtl& root, const std::vector<int32_t>& current,
    std::function<void(const std::vector<int32_t>&)> done) {
    PickRequest request;
    // Only the direct dynamic children of root are matched, and the starting choice follows their
    // order, not that of current. An id without a form is dropped.
    for (const auto& form : root.DynamicChildren())
        if (auto* ctl = dynamic_cast<CCtl*>(form.get());
            ctl && std::find(current.begin(), current.end(), ctl->ItemId()) != current.end())
            request.current.push_back(ctl);
    // The kind is ignored: ids alone go back, in the order the forms were chosen.
    request.done = [done = std::move(done)](uint8_t, const std::vector<CSkvItem*>& chosen) {
        std::vector<int32_t> ids;
        for (const CSkvItem* form : chosen)
            if (auto* ctl = dynamic_cast<const CCtl*>(form)) ids.push_back(ctl->ItemId());
        done(ids);
    };
    return request;
}

void CControlledItemsDlg::TogglePick(PickRequest request) {
    if (IsPicking()) {
        // Ending this way works like Cancel: done is not called and the new request is discarded.
        m_view.SetMouseMode(CSvView::kModeSelect);
        DestroyWindow();
        return;
    }
    StartPick(std::move(request));
}

void CControlledItemsDlg::StartPick(PickRequest request) {
    if (!m_view.Screen()) return;
    // A window already open is reused, which keeps the tool saved when it was made; saving again
    // could record kNoTool instead.
    if (!m_window) CreateWindow();
    m_window->show();
    m_window->raise();
    ClearChosen();
    m_targetKind = request.targetKind;
    m_singleForm = request.singleForm;
    m_done = std::move(request.done);
    SetItems(request.current);
    m_view.SetMouseMode(CSvView::kModePick);
}

void CControlledItemsDlg::CreateWindow() {
    // Read before the tool is cleared, or EndPick would have nothing to restore.
    m_savedTool = m_hooks.currentTool ? m_hooks.currentTool() : kNoTool;
    if (m_hooks.setTool) m_hooks.setTool(kNoTool);
    if (m_hooks.enableStyleBar) m_hooks.enableStyleBar(false);

    auto* window = new QDialog(m_view.window());
    window->setObjectName(QStringLiteral("CControlledItemsDlg"));
    window->setWindowTitle(UiText(u"Select Controlled Items"));
    window->setModal(false);
    auto* ok = new QPushButton(UiText(u"OK"), window);
    auto* cancel = new QPushButton(UiText(u"Cancel"), window);
    auto* flush = new QPushButton(UiText(u"Flush"), window);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    flush->setObjectName(QStringLiteral("flush"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, window, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, window, [this] { OnCancel(); });
    QObject::connect(flush, &QPushButton::clicked, window, [this] { OnFlush(); });
    // Escape and the close box cancel.
    QObject::connect(window, &QDialog::rejected, window, [this] { OnCancel(); });
    auto* layout = new QHBoxLayout(window);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    layout->addWidget(flush);
    m_window = window;
}

void CControlledItemsDlg::DestroyWindow() {
    if (!m_window) return;
    QDialog* window = m_window;
    // Cleared before hide and EndPick so that a nested call returns at the test above.
    m_window = nullptr;
    // From inside one of its own buttons: it goes once the click is over.
    window->hide();
    window->deleteLater();
    if (m_hooks.enableStyleBar) m_hooks.enableStyleBar(true);
    EndPick();
}

void CControlledItemsDlg::EndPick() {
    // Restored once: the saved tool is reset, so the second EndPick, made by DestroyWindow after
    // OK or Cancel, leaves the tool alone.
    if (m_savedTool != kNoTool && m_hooks.setTool) m_hooks.setTool(m_savedTool);
    m_savedTool = kNoTool;
    ClearAll();
    m_done = nullptr;
}

void CControlledItemsDlg::Hand(const std::vector<CSkvItem*>& forms) {
    if (!m_done) return;
    std::vector<CSkvItem*> alive;
    for (CSkvItem* f : forms)
        if (OnScreen(f)) alive.push_back(f);
    // The callback may start another pick; it gets its own copy.
    auto done = m_done;
    done(m_targetKind, alive);
}

void CControlledItemsDlg::OnOK() {
    // Comes first, because EndPick empties m_chosen and m_done.
    Hand(m_chosen);
    EndPick();
    DestroyWindow();
}

void CControlledItemsDlg::OnFlush() {
    // ClearAll leaves m_done in place, so the empty list can still be handed over; DestroyWindow
    // then drops it through EndPick.
    ClearAll();
    Hand({});
    DestroyWindow();
}

void CControlledItemsDlg::OnCancel() {
    EndPick();
    DestroyWindow();
}

// ----- the choice -----

void CControlledItemsDlg::ClearAll() {
    for (const CRect& r : m_trackers) m_view.InvalidateScreenRect(TrackerBand(r));
    m_trackers.clear();
    ClearChosen();
    m_view.SetMouseMode(CSvView::kModeSelect);
}

void CControlledItemsDlg::ClearChosen() {
    for (CSkvItem* form : m_chosen)
        if (OnScreen(form)) form->SetEditState(CSkvItem::kEditIdle);
    m_chosen.clear();
}

bool CControlledItemsDlg::AddItem(CSkvItem* form) {
    if (!OnScreen(form)) return false;
    if (form->IsStatic()) {
        Beep();
        return false;
    }
    form->SetEditState(CSkvItem::kEditSelected);
    m_chosen.push_back(form);
    const CRect r = form->ItemRect().Normalized();
    // Copied at this moment, so drawing and later repaints need no access to the form, even if it
    // has been deleted.
    m_trackers.push_back(r);
    m_view.InvalidateScreenRect(TrackerBand(r));
    return true;
}

void CControlledItemsDlg::RemoveItem(CSkvItem* form) {
    if (!OnScreen(form)) return;
    // Comes before the search: a form selected in the view but not chosen here is merely
    // deselected.
    form->SetEditState(CSkvItem::kEditIdle);
    const auto it = std::find(m_chosen.begin(), m_chosen.end(), form);
    if (it == m_chosen.end()) return;
    const size_t at = size_t(it - m_chosen.begin());
    m_chosen.erase(it);
    if (at < m_trackers.size()) {
        m_view.InvalidateScreenRect(TrackerBand(m_trackers[at]));
        m_trackers.erase(m_trackers.begin() + std::ptrdiff_t(at));
    }
}

void CControlledItemsDlg::SetItems(const std::vector<CSkvItem*>& forms) {
    // Choices and trackers stay in step: both start again.
    for (const CRect& r : m_trackers) m_view.InvalidateScreenRect(TrackerBand(r));
    m_trackers.clear();
    ClearChosen();
    for (CSkvItem* form : forms)
        if (!IsChosen(form)) AddItem(form);
}

bool CControlledItemsDlg::Pick(CSkvItem* hit) {
    if (!OnScreen(hit)) return false;
    if (hit->EditState() == CSkvItem::kEditSelected || IsChosen(hit)) {
        RemoveItem(hit);
        return true;
    }
    if (m_singleForm && !m_chosen.empty()) {
        const QString text = Text(kStrOnlyOneControl, "Only 1 control can be rebinded!");
        const QString caption = Text(kStrNotice, "Notice");
        if (m_prompts) m_prompts->Message(text, caption, PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    return AddItem(hit);
}

bool CControlledItemsDlg::DrawTrackers(QPainter& painter, const ScreenMapping& map) const {
    if (m_trackers.empty()) return false;
    painter.save();
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    for (const CRect& r : m_trackers) {
        // Outside the form, as the selection tracker is, and never smaller
        // than 8 x 8 so that a tiny form's mark stays visible.
        QRect c = map.ScreenToClient(r).adjusted(-2, -2, 1, 1);
        // A form 3 pixels wide gives 6 after the adjustment above; the left edge moves out by 1 to
        // make 7 and setWidth adds the last one on the right, giving 8. The height goes the same
        // way.
        if (c.width() < kMinTracker) c.adjust(-(kMinTracker - c.width()) / 2, 0, 0, 0);
        if (c.width() < kMinTracker) c.setWidth(kMinTracker);
        if (c.height() < kMinTracker) c.adjust(0, -(kMinTracker - c.height()) / 2, 0, 0);
        if (c.height() < kMinTracker) c.setHeight(kMinTracker);
        painter.drawRect(c);
    }
    painter.restore();
    return true;
}

void CControlledItemsDlg::Beep() {
    if (m_prompts)
        m_prompts->Beep();
    else
        QApplication::beep();
}

QString CControlledItemsDlg::Text(uint32_t id, const char* english) const {
    const QString text = m_strings ? m_strings->Text(id) : QString();
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

// ----- the view's side -----

CControlledItemsDlg& CSvView::ControlledItems() {
    // Made on first use, so PickControlledItem can find none and then refuses the click.
    if (!m_controlled) m_controlled = std::make_unique<CControlledItemsDlg>(*this);
    return *m_controlled;
}

bool CSvView::PickControlledItem(CPoint screenPoint) {
    CObjectCtl* root = Root();
    if (!m_controlled || !root) return false;
    m_painter.SetViewWindow(m_id);
    CSkvItem* hit = root->HitTest(screenPoint.x, screenPoint.y, false, nullptr);
    return hit && m_controlled->Pick(hit);
}
