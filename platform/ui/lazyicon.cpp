#include "platform/ui/lazyicon.h"

#include <QIconEngine>
#include <QPainter>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace {

class LazyIconEngine final : public QIconEngine {
public:
    LazyIconEngine(std::function<QIcon()> make, bool mayBeNull)
        : m_shared(std::make_shared<Shared>(std::move(make), mayBeNull)) {}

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
    bool isNull() override {
        return m_shared->mayBeNull && m_shared->made.load(std::memory_order_acquire) &&
               m_shared->icon.isNull();
    }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    QIconEngine* clone() const override { return new LazyIconEngine(*this); }

private:
    // Shared by the copies of the engine that a QIcon makes.
    struct Shared {
        Shared(std::function<QIcon()> m, bool n) : make(std::move(m)), mayBeNull(n) {}
        std::function<QIcon()> make;
        const bool mayBeNull;
        std::once_flag once;
        std::atomic<bool> made{false};
        QIcon icon;
    };
    const QIcon& Icon() const {
        Shared& s = *m_shared;
        std::call_once(s.once, [&s] {
            s.icon = s.make();
            s.make = nullptr;
            s.made.store(true, std::memory_order_release);
        });
        return s.icon;
    }
    std::shared_ptr<Shared> m_shared;
};

}  // namespace

QIcon LazyIcon(std::function<QIcon()> make, bool mayBeNull) {
    return QIcon(new LazyIconEngine(std::move(make), mayBeNull));
}
