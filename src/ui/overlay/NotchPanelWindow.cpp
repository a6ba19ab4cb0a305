// Main thread.
#include "ui/overlay/NotchPanelWindow.h"

#include <QWindow>
#include <cmath>

#include "ui/overlay/NotchPanelController.h"
#include "ui/overlay/PillView.h"
#include "ui/overlay/X11PanelState.h"

namespace ovara::ui {

NotchPanelWindow::NotchPanelWindow(PillView* pill, std::function<bool()> hasCompositor)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                  Qt::WindowTransparentForInput),
      pill_(pill),
      hasCompositor_(std::move(hasCompositor)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Ovara"));
    const QSize size(static_cast<int>(NotchPanelController::kPanelWidth),
                     static_cast<int>(NotchPanelController::kPanelHeight));
    setFixedSize(size);
    pill_->setParent(this);
    pill_->setGeometry(QRect(QPoint(0, 0), size));
    connect(pill_, &PillView::outlineChanged, this, [this] { reshape(); });
    reshape();
}

void NotchPanelWindow::setIgnoresMouse(bool ignores) {
    ignoresMouse_ = ignores;
    // On the native window, so the panel is not re-created (and hidden) as
    // QWidget::setWindowFlag would do.
    if (QWindow* window = windowHandle()) {
        window->setFlag(Qt::WindowTransparentForInput, ignores);
    } else {
        setWindowFlag(Qt::WindowTransparentForInput, ignores);
    }
}

void NotchPanelWindow::setAlpha(double alpha) {
    alpha_ = alpha;
    if (hasCompositor_ && hasCompositor_()) {
        setWindowOpacity(alpha);
        return;
    }
    // Without a compositor opacity shows as nothing at all: hide instead.
    setVisible(alpha > 0.0);
}

void NotchPanelWindow::setFrame(ScreenRect frame) {
    setGeometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
}

void NotchPanelWindow::showEvent(QShowEvent* event) {
    // Sent before the window is mapped, when the window manager reads its state.
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle()) {
        keepOutOfTaskbarAndPager(*window);
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
    inputShapeSeen_ = false;
    setIgnoresMouse(ignoresMouse_);
    reshape();
}

bool NotchPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    // A window manager that frames the panel (openbox) copies its input shape
    // to the frame only when the shape changes after the panel is managed;
    // the frame would otherwise swallow the clicks meant for the windows
    // below. Once the panel is on screen, the shape is set again.
    auto* window = qobject_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && window && window->isExposed() && !inputShapeSeen_) {
        inputShapeSeen_ = true;
        if (ignoresMouse_) {
            window->setFlag(Qt::WindowTransparentForInput, false);
            window->setFlag(Qt::WindowTransparentForInput, true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotchPanelWindow::reshape() {
    if (hasCompositor_ && hasCompositor_()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    // Transparency would show black: the window takes the pill's outline.
    setMask(QRegion(pill_->outline().toFillPolygon().toPolygon()));
}

}  // namespace ovara::ui
