#pragma once
// A small floating tool window of the main frame that hosts one of the
// frame's panes (the project view, the style bar, the form table) while
// full screen is on. Its close box only hides it: the frame keeps it and
// shows it again.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class CBoatFrame : public QWidget {
    Q_OBJECT
public:
    CBoatFrame(const QString& caption, QWidget* frame);

    // Takes the window in (it becomes a child placed over the client
    // area); null lets the hosted window go without touching it.
    void SetHostedWindow(QWidget* window);
    QWidget* HostedWindow() const { return m_hosted; }
    // The hosted window at the client origin with the client size.
    void FitHostedWindow();
    // Run before the window hides on its close box (the style bar
    // finishes its pending changes there).
    void SetBeforeClose(std::function<void()> hook) { m_beforeClose = std::move(hook); }

    void OnSize(int cx, int cy);
    void OnClose();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> m_hosted;
    std::function<void()> m_beforeClose;
};

// Where a toolbar floats in full screen: at its last floating position,
// with an x off the display put to 0 and a y off the display (or no last
// position) put to the stacking position, which then grows by 20.
QPoint FullScreenFloatPosition(const std::optional<QPoint>& last, const QSize& display, int& stack);
