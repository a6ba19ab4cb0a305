// Main thread.
#include "ui/common/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>

namespace ovara::ui {

namespace {

QScreen* screenOf(const QWidget& window) {
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

QRect freeArea(const QWidget& window) {
    QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

// Below this height under the band, a window rather overlaps it than shrinks further.
constexpr int kLeastHeightBelowBand = 200;

// The band of this size at the top centre of the window's screen.
QRect bandOf(const QWidget& window, QSize clear) {
    QScreen* screen = screenOf(window);
    if (!screen || clear.isEmpty()) return {};
    const QRect whole = screen->geometry();
    return {whole.center().x() + 1 - clear.width() / 2, whole.top(), clear.width(), clear.height()};
}

// The window manager's frame as far as it is known: nothing before mapping.
QMargins frameOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The top-left that keeps a frame of this size inside the area, as near `at` as can be.
QPoint inside(const QRect& area, QSize frame, QPoint at) {
    const int x = std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

// Keeps the framed window inside its screen's free area; a child of the
// window, so it ends with it.
class KeepInside final : public QObject {
public:
    KeepInside(QWidget& window, QSize wanted, QSize clear)
        : QObject(&window), window_(window), wanted_(wanted), clear_(clear) {
        setObjectName(QLatin1String(kName));
        window.installEventFilter(this);
    }
    // Found by name: a class without Q_OBJECT cannot be found by type.
    static constexpr const char* kName = "ovara-keep-inside";
    void setWanted(QSize wanted, QSize clear) {
        wanted_ = wanted;
        clear_ = clear;
    }

    void apply(bool centre) {
        const QRect area = freeArea(window_);
        if (area.isEmpty()) {
            window_.setFixedSize(wanted_);
            return;
        }
        const QRect band = usableBand(area);
        const QRect below = band.isEmpty() ? area : area.adjusted(0, band.bottom() + 1 - area.top(), 0, 0);
        const QMargins frame = frameOf(window_);
        const QSize size = wanted_.boundedTo(below.size().shrunkBy(frame));
        if (window_.size() != size || window_.minimumSize() != size || window_.maximumSize() != size) {
            window_.setFixedSize(size);
        }
        const QSize framed = size.grownBy(frame);
        QRect centred(QPoint(), framed);
        centred.moveCenter(area.center());
        const QPoint wanted = inside(area, framed, centre ? centred.topLeft() : window_.pos());
        const QPoint at = outOfBand(area, band, framed, wanted);
        if (at != window_.pos()) window_.move(at);
    }

protected:
    // The frame arrives some time after mapping, with a move or a resize.
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && window_.isVisible()) {
            const QRect area = freeArea(window_);
            const QRect frame = window_.frameGeometry();
            if (!area.contains(frame) || usableBand(area).intersects(frame)) apply(false);
        }
        return false;
    }

private:
    // The band to keep out of; none where too little of the screen is left below it.
    QRect usableBand(const QRect& area) const {
        const QRect band = bandOf(window_, clear_);
        const bool roomBelow = area.bottom() - band.bottom() >= kLeastHeightBelowBand;
        return band.intersects(area) && roomBelow ? band : QRect();
    }

    // The nearest top-left inside the area whose frame keeps out of the band:
    // below it, or beside it on a wide screen.
    static QPoint outOfBand(const QRect& area, const QRect& band, QSize frame, QPoint at) {
        if (band.isEmpty() || !band.intersects(QRect(at, frame))) return at;
        const QPoint tries[] = {inside(area, frame, {at.x(), band.bottom() + 1}),
                                inside(area, frame, {band.left() - frame.width(), at.y()}),
                                inside(area, frame, {band.right() + 1, at.y()})};
        std::optional<QPoint> best;
        for (const QPoint& to : tries) {
            if (band.intersects(QRect(to, frame))) continue;
            if (!best || (to - at).manhattanLength() < (*best - at).manhattanLength()) best = to;
        }
        return best.value_or(at);
    }

    QWidget& window_;
    QSize wanted_;
    QSize clear_;
};

}  // namespace

void fitOnScreen(QWidget& window, QSize wanted, QSize clear) {
    auto* keeper = static_cast<KeepInside*>(
        window.findChild<QObject*>(QLatin1String(KeepInside::kName), Qt::FindDirectChildrenOnly));
    if (keeper) {
        keeper->setWanted(wanted, clear);
    } else {
        keeper = std::make_unique<KeepInside>(window, wanted, clear).release();  // owned by the window
    }
    keeper->apply(true);
}

}  // namespace ovara::ui
