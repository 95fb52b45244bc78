#pragma once
// The child windows of window forms: widgets over a form in the window that
// shows it (a screen view's viewport, or an Object's local window), made
// and named by CChildWndHost for the forms (IChildWindows). The push
// button is a widget of our own: a raised button face showing the form's
// face image, going down while pressed or checked.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <functional>
#include <unordered_map>

#include "items/childwindows.h"

class CAnimateWnd;
class CObjWnd;
class CObjWndHost;
class CSvView;
class CTrendFrameWnd;

class CPushButtonWnd : public QAbstractButton {
    Q_OBJECT
public:
    CPushButtonWnd(WindowId id, WindowId owner, QWidget* parent, CWinCtl& form, bool latching);

    WindowId Id() const { return m_id; }
    WindowId Owner() const { return m_owner; }
    // The form has let the window go: it reports nothing more.
    void Detach() { m_form = nullptr; }
    void SetFace(const QImage& face);
    const QImage& Face() const { return m_face; }
    // The widget whose mouse events the form's view handles.
    void SetMouseTarget(QWidget* target) { m_mouseTarget = target; }
    // Whether the view of the window shows form tooltips now.
    void SetTooltipsWanted(std::function<bool()> wanted) { m_tooltipsWanted = std::move(wanted); }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Outside emulation keys go on to the view, which edits with them.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool Emulating() const;
    // The event posted to the view at the same place, with the same keys.
    void Forward(QMouseEvent* event);

    WindowId m_id;
    WindowId m_owner;
    CWinCtl* m_form;  // observed; the form destroys its window before it goes
    QImage m_face;
    QPointer<QWidget> m_mouseTarget;
    std::function<bool()> m_tooltipsWanted;
};

class CChildWndHost final : public IChildWindows {
public:
    static constexpr WindowId kFirstId = 0x30000;

    CChildWndHost(std::function<CSvView*(WindowId)> findView, CObjWndHost* localWindows)
        : m_findView(std::move(findView)), m_localWindows(localWindows) {}
    ~CChildWndHost() override;

    CPushButtonWnd* Find(WindowId id) const;
    CTrendFrameWnd* FindTrend(WindowId id) const;
    CAnimateWnd* FindAnimation(WindowId id) const;
    // The window of any class.
    QWidget* FindWindow(WindowId id) const;

    WindowId CreateChildWindow(WindowId owner, CWinCtl& form, const ChildWindowStyle& style,
                               const CRect& rect) override;
    void DestroyChildWindow(WindowId window) override;
    bool ChildWindowExists(WindowId window) const override { return FindWindow(window) != nullptr; }
    std::optional<CRect> OwnerClientRect(WindowId owner, const CRect& itemRect) const override;
    void MoveChildWindow(WindowId window, CPoint topLeft) override;
    void PlaceChildWindow(WindowId window, const CRect& rect) override;
    void ShowChildWindow(WindowId window, bool show) override;
    bool IsChildWindowVisible(WindowId window) const override;
    void InvalidateChildWindow(WindowId window) override;
    void SetChildWindowText(WindowId window, const QString& text) override;
    void SetChildWindowFont(WindowId window, const LOGFONT* font) override;
    void SetChildWindowImage(WindowId window, const QImage& image) override;
    QImage ChildWindowImage(WindowId window) const override;
    void SetChildWindowChecked(WindowId window, bool checked) override;
    bool IsChildWindowChecked(WindowId window) const override;
    void FocusChildWindow(WindowId window) override;
    QImage GrabChildWindow(WindowId window) override;
    std::shared_ptr<const CPalette> OwnerPalette(WindowId owner) const override;
    bool OpenChildClip(WindowId window, const QString& path, QString* error) override;
    void PlayChildClip(WindowId window, int repeat) override;
    void StopChildClip(WindowId window, bool rewind) override;

private:
    CSvView* View(WindowId id) const { return m_findView ? m_findView(id) : nullptr; }
    CObjWnd* LocalWindow(WindowId id) const;

    std::function<CSvView*(WindowId)> m_findView;
    CObjWndHost* m_localWindows;
    // Push buttons, trend frames and animation windows, found by their id.
    std::unordered_map<WindowId, QPointer<QWidget>> m_windows;
    WindowId m_nextId = kFirstId;
};
