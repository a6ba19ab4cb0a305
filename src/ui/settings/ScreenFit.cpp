// Main thread.
#include "ui/settings/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace ovara::ui {

namespace {

QRect freeArea(const QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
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
    KeepInside(QWidget& window, QSize wanted) : QObject(&window), window_(window), wanted_(wanted) {
        setObjectName(QLatin1String(kName));
        window.installEventFilter(this);
    }
    // Found by name: a class without Q_OBJECT cannot be found by type.
    static constexpr const char* kName = "ovara-keep-inside";
    void setWanted(QSize wanted) { wanted_ = wanted; }

    void apply(bool centre) {
        const QRect area = freeArea(window_);
        if (area.isEmpty()) {
            window_.setFixedSize(wanted_);
            return;
        }
        const QMargins frame = frameOf(window_);
        const QSize size = wanted_.boundedTo(area.size().shrunkBy(frame));
        if (window_.size() != size || window_.minimumSize() != size || window_.maximumSize() != size) {
            window_.setFixedSize(size);
        }
        const QSize framed = size.grownBy(frame);
        QRect centred(QPoint(), framed);
        centred.moveCenter(area.center());
        const QPoint at = inside(area, framed, centre ? centred.topLeft() : window_.pos());
        if (at != window_.pos()) window_.move(at);
    }

protected:
    // The frame arrives some time after mapping, with a move or a resize.
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && window_.isVisible() &&
            !freeArea(window_).contains(window_.frameGeometry())) {
            apply(false);
        }
        return false;
    }

private:
    QWidget& window_;
    QSize wanted_;
};

}  // namespace

void fitOnScreen(QWidget& window, QSize wanted) {
    auto* keeper = static_cast<KeepInside*>(
        window.findChild<QObject*>(QLatin1String(KeepInside::kName), Qt::FindDirectChildrenOnly));
    if (keeper) {
        keeper->setWanted(wanted);
    } else {
        keeper = std::make_unique<KeepInside>(window, wanted).release();  // owned by the window
    }
    keeper->apply(true);
}

}  // namespace ovara::ui
