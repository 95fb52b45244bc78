#include "platform/ui/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <mutex>

#include "platform/ui/lazyicon.h"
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
    // Drawn when first shown: most commands' icons never are in a session.
    if (QFile::exists(path)) icon = LazyIcon([path] { return RenderedIcon(path); }, false);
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
