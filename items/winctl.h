#pragma once
// The channel-bound base of forms that host a child window (buttons, video,
// trends): the window font and the hosted window.

#include <memory>

#include "items/ctl.h"

class CWinCtl : public CCtl {
public:
    // The window font is the style bar's current font, zeroed without one.
    explicit CWinCtl(IItemContext* ctx = nullptr);
    ~CWinCtl() override;

    const char* GetRuntimeClass() const override { return "CWinCtl"; }
    LOGFONT* GetFontRecord() override { return &m_windowFont; }
    // A window form is resized only when the flag is clear.
    bool CanResize(bool flag) const override { return !flag; }
    uint16_t CanRotate() const override { return 0; }
    WindowId GetChildHwnd() const override { return m_childWindow; }
    std::unique_ptr<CSkvItem> Clone() const override;

    const LOGFONT& WindowFont() const { return m_windowFont; }
    void SetWindowFont(const LOGFONT& font) { m_windowFont = font; }
    // The hosted window, 0 while there is none.
    void SetChildWindow(WindowId window) { m_childWindow = window; }
    const QString& WindowString() const { return m_windowString; }
    void SetWindowString(const QString& text) { m_windowString = text; }

private:
    WindowId m_childWindow = 0;
    QString m_windowString;
    LOGFONT m_windowFont;
};
