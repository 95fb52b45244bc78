/*
 * Keeps child windows as plain entries in a map keyed by id, so form code can create, move, paint
 * and play them with no real window behind. Calls on an id look its entry up first; for an unknown
 * id they do nothing or answer with false or an empty image. An owner must be in ownerHeights
 * before CreateChildWindow gives it a child. Clip events go back to the form stored at creation: a
 * start is reported inside PlayChildClip, while a requested stop waits in the entry until
 * DeliverStops.
 */
#pragma once
// Child windows for window-form tests: each window a record of what the
// form asked of it, for tests to assert on and to change.

#include <map>

#include "items/childwindows.h"
#include "items/winctl.h"
#include "platform/gdi/cdc.h"

class FakeChildWindows : public IChildWindows {
public:
    struct Window {
        WindowId owner = 0;
        // Not owned. PlayChildClip and EndClip call through it, so the form has to outlive any
        // clip use of its entry.
        CWinCtl* form = nullptr;
        ChildWindowStyle style;
        CRect rect;
        bool shown = false;
        bool checked = false;
        // Set by FocusChildWindow and not cleared when another window gets the focus, so it tells
        // that focus was asked for at some time.
        bool focused = false;
        QString text;
        bool hasFont = false;
        QImage image;
        // Counts MoveChildWindow only. PlaceChildWindow also changes rect but leaves this alone,
        // which lets a test tell the two apart.
        int moves = 0;
        int invalidations = 0;
        // Animation windows: the clip open, plays asked for, stops waiting.
        QString clip;
        int plays = 0;
        int lastRepeat = 0;
        bool playing = false;
        int stopsAsked = 0;
        bool stopPending = false;
        // Sticky: once one stop asked for a rewind, later stops without it do not clear this.
        bool rewound = false;
    };

    // Owners that exist, with their client offset: an item rectangle lies
    // at (left - dx, height - top) as a screen view of that height shows it.
    std::map<WindowId, int> ownerHeights;
    std::map<WindowId, Window> windows;
    // Ids in the order of destruction. An id without an entry is not added, so destroying a window
    // twice lists it once.
    std::vector<WindowId> destroyed;
    bool failCreate = false;
    std::shared_ptr<const CPalette> palette;
    int grabs = 0;

    // Throws std::out_of_range for an unknown id, unlike the interface calls, so a wrong id in a
    // test shows at once.
    Window& At(WindowId id) { return windows.at(id); }

    WindowId CreateChildWindow(WindowId owner, CWinCtl& form, const ChildWindowStyle& style,
                               const CRect& rect) override {
        // 0 is the failure answer. Ids start at 100, so a real window is not mistaken for it.
        if (failCreate || !ownerHeights.count(owner)) return 0;
        // Ids are not reused after a window is destroyed, so an old id kept by a form finds
        // nothing.
        const WindowId id = m_next++;
        Window& w = windows[id];
        w.owner = owner;
        w.form = &form;
        w.style = style;
        w.rect = rect;
        return id;
    }
    void DestroyChildWindow(WindowId id) override {
        if (windows.erase(id)) destroyed.push_back(id);
    }
    bool ChildWindowExists(WindowId id) const override { return windows.count(id) != 0; }
    std::optional<CRect> OwnerClientRect(WindowId owner, const CRect& itemRect) const override {
        const auto it = ownerHeights.find(owner);
        if (it == ownerHeights.end()) return std::nullopt;
        // Normalizing first keeps top at or above bottom after the flip. With an owner height of
        // 200, the item (10, 30, 40, 50) becomes (10, 150, 40, 170).
        const CRect r = itemRect.Normalized();
        return CRect(r.left, it->second - r.bottom, r.right, it->second - r.top);
    }
    void MoveChildWindow(WindowId id, CPoint p) override {
        if (auto* w = Find(id)) {
            // The size is taken from the old rectangle; only the corner changes.
            w->rect = CRect(p.x, p.y, p.x + w->rect.Width(), p.y + w->rect.Height());
            ++w->moves;
        }
    }
    void PlaceChildWindow(WindowId id, const CRect& rect) override {
        if (auto* w = Find(id)) w->rect = rect;
    }
    void ShowChildWindow(WindowId id, bool show) override {
        if (auto* w = Find(id)) w->shown = show;
    }
    bool IsChildWindowVisible(WindowId id) const override {
        const auto it = windows.find(id);
        return it != windows.end() && it->second.shown;
    }
    void InvalidateChildWindow(WindowId id) override {
        if (auto* w = Find(id)) ++w->invalidations;
    }
    void SetChildWindowText(WindowId id, const QString& text) override {
        if (auto* w = Find(id)) w->text = text;
    }
    void SetChildWindowFont(WindowId id, const LOGFONT* font) override {
        if (auto* w = Find(id)) w->hasFont = font != nullptr;
    }
    void SetChildWindowImage(WindowId id, const QImage& image) override {
        if (auto* w = Find(id)) w->image = image;
    }
    QImage ChildWindowImage(WindowId id) const override {
        const auto it = windows.find(id);
        return it == windows.end() ? QImage() : it->second.image;
    }
    void SetChildWindowChecked(WindowId id, bool checked) override {
        if (auto* w = Find(id)) w->checked = checked;
    }
    bool IsChildWindowChecked(WindowId id) const override {
        const auto it = windows.find(id);
        return it != windows.end() && it->second.checked;
    }
    void FocusChildWindow(WindowId id) override {
        if (auto* w = Find(id)) w->focused = true;
    }
    // The window as its face: a picture that tells top from bottom.
    QImage GrabChildWindow(WindowId id) override {
        // Counted before the lookup, so a grab of an unknown id counts too.
        ++grabs;
        const Window* w = Find(id);
        if (!w) return QImage();
        // At least one pixel each way: an empty rectangle would give a null image, with no row to
        // paint.
        QImage image(std::max(1, w->rect.Width()), std::max(1, w->rect.Height()),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, 0, Qt::red);
        return image;
    }
    std::shared_ptr<const CPalette> OwnerPalette(WindowId) const override { return palette; }

    // Clips open unless failClips says why not.
    QString failClips;
    bool OpenChildClip(WindowId id, const QString& path, QString* error) override {
        Window* w = Find(id);
        if (!w) return false;
        // The old clip is closed before the new one is tried, so a refusal leaves no clip open. An
        // empty path just closes, and succeeds even when failClips is set. No ClipStopped event is
        // sent from here.
        w->clip.clear();
        w->playing = false;
        if (!path.isEmpty() && !failClips.isEmpty()) {
            if (error) *error = failClips;
            return false;
        }
        w->clip = path;
        return true;
    }
    void PlayChildClip(WindowId id, int repeat) override {
        Window* w = Find(id);
        if (!w || w->clip.isEmpty()) return;
        ++w->plays;
        w->lastRepeat = repeat;
        w->playing = true;
        // Sent last and within the call, so the form's handler already sees the window playing.
        w->form->OnWindowEvent(CWinCtl::WindowEvent::ClipStarted);
    }
    // Posted, as the editor's are: DeliverStops hands them over.
    void StopChildClip(WindowId id, bool rewind) override {
        Window* w = Find(id);
        if (!w) return;
        // Several requests before delivery give one ClipStopped event, while stopsAsked counts
        // each of them.
        ++w->stopsAsked;
        w->stopPending = true;
        w->rewound = w->rewound || rewind;
    }
    // The form's handler runs inside this loop, so it must not destroy the window being visited:
    // erasing its entry would invalidate the iterator.
    void DeliverStops() {
        for (auto& [id, w] : windows)
            if (w.stopPending) {
                // Cleared before the event, so a stop requested by the handler stays pending
                // instead of being wiped. When nothing plays, the request is dropped without an
                // event.
                w.stopPending = false;
                if (w.playing) EndClip(id);
            }
    }
    // The clip ends by itself.
    void EndClip(WindowId id) {
        Window* w = Find(id);
        if (!w || !w->playing) return;
        // Cleared before the event, so a handler that starts the clip again keeps its new state.
        w->playing = false;
        w->form->OnWindowEvent(CWinCtl::WindowEvent::ClipStopped);
    }

private:
    // The pointer stays valid until that entry is erased; adding other windows does not move it.
    Window* Find(WindowId id) {
        const auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }
    const Window* Find(WindowId id) const {
        const auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }
    WindowId m_next = 100;
};
