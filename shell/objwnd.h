#pragma once
// The local window of a windowed Object: a framed child window of a screen
// view (caption bar with the Object's caption, greyed Close, minimise
// button when the options give one) whose client area shows the Object's
// children on the Object's background, drawn into its own image with the
// same mapping rules as the view. CObjWndHost makes and names these windows
// for the Objects (ILocalWindows).

#include <QPointer>
#include <functional>
#include <map>

#include "items/hoverform.h"
#include "items/localwindows.h"
#include "platform/ui/framedwindow.h"
#include "shell/formtooltip.h"

class CItemPainter;
class CObjectCtl;
class CSvView;

class CObjWnd : public CFramedChildWindow {
    Q_OBJECT
public:
    // A child of view's viewport, hidden until shown.
    CObjWnd(WindowId id, CSvView& view, CObjectCtl& object, CItemPainter& painter);

    WindowId Id() const { return m_id; }
    CObjectCtl& Object() const { return m_object; }
    CSvView* View() const { return m_view.data(); }

    // The Object's style without scroll bars, its caption, and the window
    // over the Object's item rectangle as the view shows it.
    void InitialUpdate();
    // The window's top-left corner at that of a screen rectangle of the
    // view; the size stays.
    void PlaceAt(const CRect& itemRect);
    // PlaceAt the Object's item rectangle (after the view scrolled).
    void PlaceOverObject();
    // Where the view shows a screen rectangle, in its viewport's pixels.
    QRect ShownRect(const CRect& itemRect) const;
    // A point of the widget in the children's coordinates (y up, origin the
    // margin away from the client area's lower left corner); nullopt
    // outside the client area.
    std::optional<CPoint> ChildPoint(QPoint pos) const;
    // Outside emulation the window lets the mouse through to the view, which
    // selects and moves the Object as a whole.
    void SetInputEnabled(bool on);
    bool InputEnabled() const { return m_inputEnabled; }
    // The Object has let the window go: it draws nothing more.
    void Detach() {
        m_detached = true;
        m_hover.Forget();
        m_formTip.Hide(this);
    }
    // Its own tooltip and mouse record, driven as the screen view drives
    // those of its own.
    CFormTooltip& FormTooltip() { return m_formTip; }
    CHoverForm& HoverRecord() { return m_hover; }

protected:
    void DrawClient(QImage& image) override;
    // Minimise and restore are noted in the Object; maximise is ignored.
    void OnSysCommand(uint32_t command) override;
    // In emulation the client area's clicks go to the Object's children.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Ctrl+Tab in emulation steps the focus to a neighbouring window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    WindowId m_id;
    QPointer<CSvView> m_view;
    CObjectCtl& m_object;
    CItemPainter& m_painter;
    bool m_inputEnabled = true;
    bool m_detached = false;
    bool m_clickInClient = false;
    CFormTooltip m_formTip;
    CHoverForm m_hover;
};

class CObjWndHost final : public ILocalWindows {
public:
    static constexpr WindowId kFirstId = 0x20000;

    CObjWndHost(CItemPainter& painter, std::function<CSvView*(WindowId)> findView)
        : m_painter(painter), m_findView(std::move(findView)) {}
    ~CObjWndHost() override;

    CObjWnd* Find(WindowId id) const;
    // The windows that still exist, in the order they were made.
    std::vector<CObjWnd*> Windows() const;

    WindowId CreateLocalWindow(WindowId view, CObjectCtl& object) override;
    void DestroyLocalWindow(WindowId window) override;
    void UpdateLocalWindow(WindowId window) override;
    void MoveLocalWindow(WindowId window, const CRect& itemRect) override;
    void ShowLocalWindow(WindowId window, LocalWindowShow how) override;
    void RaiseLocalWindow(WindowId window) override;
    void EnableLocalWindow(WindowId window, bool on) override;
    bool IsLocalWindowVisible(WindowId window) const override;
    std::optional<CSize> LocalWindowClientSize(WindowId window) const override;
    WindowId LocalWindowParent(WindowId window) const override;

private:
    CItemPainter& m_painter;
    std::function<CSvView*(WindowId)> m_findView;
    std::map<WindowId, QPointer<CObjWnd>> m_windows;
    WindowId m_nextId = kFirstId;
};
