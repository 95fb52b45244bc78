#pragma once
// The preview of a two-state alarm's state: the state's picture from its
// top-left corner, cut to the preview, or its text in the page's font, on
// the button face.

#include <QFrame>
#include <QImage>
#include <QString>

class CFramePreview : public QFrame {
public:
    explicit CFramePreview(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    void SetText(const QString& text);
    void Clear();
    const QImage& Picture() const { return m_picture; }
    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QString m_text;
};
