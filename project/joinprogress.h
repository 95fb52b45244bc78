#pragma once
// The progress window of a long join: it appears once a node's merge has
// run for a while, names the node, and its Cancel button stops the join
// between two screens. While it shows, the window it belongs to takes no
// input.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstdint>

class QProgressDialog;
class QWidget;

class CJoinProgress {
public:
    // delayMs: how long a merge runs before the window appears.
    CJoinProgress(QWidget* parent, QString caption, QString cancelText, int delayMs);
    ~CJoinProgress();
    CJoinProgress(const CJoinProgress&) = delete;
    CJoinProgress& operator=(const CJoinProgress&) = delete;

    // Starts the progress of one node's merge, told with the text.
    void Begin(const QString& text);
    // done of total; false once Cancel was pressed.
    bool Advance(uint64_t done, uint64_t total);
    bool Cancelled() const { return m_cancelled; }
    // Hides the window until the next Begin.
    void End();

private:
    QWidget* m_parent;
    QString m_caption;
    QString m_cancelText;
    int m_delayMs;
    QString m_text;
    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_started;
    QElapsedTimer m_pumped;
    bool m_cancelled = false;
};
