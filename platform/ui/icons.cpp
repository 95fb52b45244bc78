#include "platform/ui/icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>
#include <mutex>

#include "resources/skvresources.h"

namespace {

QImage Render(const QString& path, int size) {
    SkvInitResources();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QIcon RenderedIcon(const QString& path) {
    QIcon icon;
    SkvInitResources();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    for (int size : {16, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// An icon whose pictures are drawn when it is first shown: most commands'
// icons are never drawn in a session (menus not opened, toolbars hidden),
// and drawing them all made up a quarter of the start-up. Once drawn it is
// the icon of the four sizes, and answers as that icon does.
class LazySvgIconEngine : public QIconEngine {
public:
    explicit LazySvgIconEngine(const QString& path) : m_shared(std::make_shared<Shared>(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    // Our own pictures: one that exists draws (menus ask before showing).
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("LazySvgIconEngine"); }
    QIconEngine* clone() const override { return new LazySvgIconEngine(*this); }

private:
    // The drawn icon, shared by the copies of the engine that a QIcon makes.
    struct Shared {
        explicit Shared(const QString& p) : path(p) {}
        QString path;
        std::once_flag once;
        QIcon icon;
    };
    const QIcon& Icon() const {
        Shared& s = *m_shared;
        std::call_once(s.once, [&s] { s.icon = RenderedIcon(s.path); });
        return s.icon;
    }
    std::shared_ptr<Shared> m_shared;
};

// One icon per picture: the commands, the tree's items and the tool
// variants that show the same picture share it.
QIcon IconOf(const QString& path) {
    static std::mutex mutex;
    static QHash<QString, QIcon>* icons = new QHash<QString, QIcon>;
    std::lock_guard lock(mutex);
    const auto it = icons->constFind(path);
    if (it != icons->constEnd()) return *it;
    SkvInitResources();
    QIcon icon;
    if (QFile::exists(path)) icon = QIcon(new LazySvgIconEngine(path));
    icons->insert(path, icon);
    return icon;
}

QString BitmapPath(uint32_t id) {
    return QStringLiteral(":/bitmaps/%1.svg").arg(id);
}

}  // namespace

QString IconPath(const QString& name) {
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

bool HasIcon(const QString& name) {
    SkvInitResources();
    return QFile::exists(IconPath(name));
}

QImage RenderIcon(const QString& name, int size) {
    return Render(IconPath(name), size);
}

QIcon LoadCommandIcon(const QString& name) {
    return IconOf(IconPath(name));
}

bool HasBitmap(uint32_t id) {
    SkvInitResources();
    return QFile::exists(BitmapPath(id));
}

QImage RenderBitmap(uint32_t id, int size) {
    return Render(BitmapPath(id), size);
}

QIcon LoadBitmapIcon(uint32_t id) {
    return IconOf(BitmapPath(id));
}

QCursor LoadResourceCursor(uint32_t id) {
    const QImage image = Render(QStringLiteral(":/cursors/%1.svg").arg(id), 32);
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    // The hot spot is the middle of the picture for both cursors.
    return QCursor(QPixmap::fromImage(image), 16, 16);
}
