#include "platform/ui/icons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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

QIcon IconOf(const QString& path) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        const QImage image = Render(path, size);
        if (image.isNull()) return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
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
