#pragma once
// The channel-bound base of forms that show themselves through a child
// window of the window that shows them (buttons, video, trends) instead of
// drawing into it: the window text and font, the placement of the child
// window over the form's rectangle, showing and hiding it, its tooltip, and
// an image of the window for printing. The base never makes a window
// itself: each subclass makes its own in SetOwnerWnd, through the editor's
// child windows (IChildWindows), and names its window class.

#include <QString>
#include <memory>
#include <optional>

#include "items/childwindows.h"
#include "items/ctl.h"

class CWinCtl : public CCtl {
public:
    // The window font is the style bar's current font, zeroed without one.
    explicit CWinCtl(IItemContext* ctx = nullptr);
    // The child window goes with the form.
    ~CWinCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CWinCtl"; }
    LOGFONT* GetFontRecord() override { return &m_windowFont; }
    // Moved and sized with the form's new rectangle; selected.
    void FitToRect(const CRect& parent) override;
    // The view never shows a tooltip for a window form: the child window
    // under the cursor does (ChildWindowToolTip).
    bool GetToolTip(WindowId window, QString& text, int x, int y,
                    const CCtlGeometry* transform) override;
    // A window form takes no rotating dynamic, and no resizing by keyboard
    // or scaling dynamic (flag set).
    uint16_t CanRotate() const override { return 0; }
    bool CanResize(bool flag) const override { return !flag; }
    // No window here; every subclass makes its own.
    int SetOwnerWnd(WindowId window) override;
    // The system font back into the window, then the window destroyed.
    void DetachWnd() override;
    // Placement of the window, or its image on paper.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // Hidden state and the window's visibility only: no emulation test, no
    // repaint.
    void SetHidden(WindowId window, bool hide) override;
    // Never hit while emulation runs: the child window has the mouse.
    // Outside emulation the whole rectangle hits.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    // The channel-bound part, then the window placed over the form and shown.
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    // The window text (u32 length counting the NUL, 0 for none, then the
    // characters) and the window font, after the channel-bound part.
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // The second click of a new window form: its window is made in the view
    // it is drawn in; -1 (the view drops the form) when that fails.
    int SetEndPoint(int x, int y) override;
    // The channel-bound attributes of the normalised rectangle, "NAME" with
    // the window text when there is one, then the font attributes.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    WindowId GetChildHwnd() const override { return HasLiveWindow() ? m_childWindow : 0; }
    void RedrawInView(WindowId view, bool flag) override { SetHidden(view, flag); }

    // ----- operations of window forms -----
    // The window text into the window.
    virtual void ApplyWindowText();
    // A font made from the window font into the window.
    virtual void ApplyWindowFont();
    // What the child window reports; the subclasses react.
    enum class WindowEvent { Pressed, Released, Clicked, ClipStarted, ClipStopped };
    virtual void OnWindowEvent(WindowEvent event) { (void)event; }
    // The tooltip of the child window: the form's name while it has one and
    // is visible and the window exists.
    bool ChildWindowToolTip(QString& text) const;
    // The window's image at the form's place in dc.
    void PrintChildWindow(CDC* dc);

    const LOGFONT& WindowFont() const { return m_windowFont; }
    void SetWindowFont(const LOGFONT& font) { m_windowFont = font; }
    // Null: the form has no window text (as opposed to an empty one).
    const std::optional<QString>& WindowText() const { return m_windowText; }
    void SetWindowText(std::optional<QString> text) { m_windowText = std::move(text); }
    // The other form's window text, or none.
    void CopyCaption(const CWinCtl* other);

    WindowId ChildWindow() const { return m_childWindow; }
    bool HasLiveWindow() const;

protected:
    // The subclasses that have a window class say so in their constructor.
    void SetHasWindowObject() { m_hasWindowObject = true; }
    bool HasWindowObject() const { return m_hasWindowObject; }
    IChildWindows* Windows() const { return Context().ChildWindows(); }
    // The form's rectangle in the client coordinates of its owner window.
    std::optional<CRect> WindowRect() const;
    std::optional<CRect> WindowRectOf(const CRect& itemRect) const;
    void SetChildWindow(WindowId window) { m_childWindow = window; }
    // The common part of SetOwnerWnd: moves the window the form has in
    // that view (2), or makes a new one of style there (made set; the
    // caller sets it up and answers 1). Without a view or a window 0;
    // while the form is being drawn out its window waits (1).
    int OpenChildWindow(WindowId view, const ChildWindowStyle& style, bool& made);
    // When the window is in that view already it moves to the form: true.
    bool MoveWindowIn(WindowId view);

private:
    WindowId m_childWindow = 0;
    bool m_hasWindowObject = false;
    std::optional<QString> m_windowText;
    LOGFONT m_windowFont;
};
