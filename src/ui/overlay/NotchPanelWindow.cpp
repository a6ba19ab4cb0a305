// Main thread.
#include "ui/overlay/NotchPanelWindow.h"

#include <QTransform>
#include <QWindow>
#include <cmath>
#include <vector>

#include "ui/overlay/NotchPanelController.h"
#include "ui/overlay/PillView.h"

namespace ovara::ui {

NotchPanelWindow::NotchPanelWindow(PillView* pill, DesktopWindows& desktop)
    // A plain window, not a tool window: Qt raises a tool window before
    // mapping it, and xcompmgr gives a window restacked while unmapped a
    // shadow of its whole rectangle, kept until it is unmapped.
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                  Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput),
      pill_(pill),
      desktop_(desktop) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Ovara"));
    const QSize size(static_cast<int>(NotchPanelController::kPanelWidth),
                     static_cast<int>(NotchPanelController::kPanelHeight));
    setFixedSize(size);
    pill_->setParent(this);
    pill_->setGeometry(QRect(QPoint(0, 0), size));
    connect(pill_, &PillView::outlineChanged, this, [this] { reshape(); });
    compositorWatch_ = desktop_.observeCompositor([this] { compositorChanged(); });
    reshape();
}

void NotchPanelWindow::setIgnoresMouse(bool ignores) {
    ignoresMouse_ = ignores;
    applyInput();
}

bool NotchPanelWindow::letsInputThrough() const {
    // An invisible window must not take the clicks meant for what shows below it.
    return ignoresMouse_ || alpha_ < kInvisibleAlpha;
}

void NotchPanelWindow::applyInput() {
    const bool through = letsInputThrough();
    // On the native window, so the panel is not re-created (and hidden) as
    // QWidget::setWindowFlag would do.
    if (QWindow* window = windowHandle()) {
        if (window->flags().testFlag(Qt::WindowTransparentForInput) != through) {
            window->setFlag(Qt::WindowTransparentForInput, through);
            // Qt writes its own window type with the flags, and its own input
            // region: none, or the whole window.
            desktop_.markAsOverlay(winId());
            inputRegion_.reset();
        }
    } else {
        setWindowFlag(Qt::WindowTransparentForInput, through);
    }
    applyInputRegion();
}

void NotchPanelWindow::applyInputRegion() {
    // Only the pill takes the mouse: beside and below it, its shadow included,
    // clicks reach the window below. Letting input through, Qt's empty region stands.
    if (letsInputThrough() || !windowHandle()) return;
    const qreal ratio = devicePixelRatioF();
    const QRegion region(QTransform::fromScale(ratio, ratio).map(pill_->outline()).toFillPolygon().toPolygon());
    // Frames of the content's animations leave the outline as it was.
    if (inputRegion_ == region) return;
    inputRegion_ = region;
    std::vector<WindowPixelRect> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    for (const QRect& r : region) rects.push_back({r.x(), r.y(), r.width(), r.height()});
    desktop_.setInputRegion(winId(), rects);
}

void NotchPanelWindow::setAlpha(double alpha) {
    alpha_ = alpha;
    applyAlpha();
}

void NotchPanelWindow::setVisible(bool visible) {
    shown_ = visible;
    QWidget::setVisible(onScreen());
}

bool NotchPanelWindow::onScreen() const {
    // Without a compositor opacity shows as nothing at all: hidden at 0.
    return shown_ && (alpha_ > 0.0 || desktop_.compositorRunning());
}

void NotchPanelWindow::applyAlpha() {
    setWindowOpacity(desktop_.compositorRunning() ? alpha_ : 1.0);
    if (onScreen() != isVisible()) QWidget::setVisible(onScreen());
    applyInput();
}

void NotchPanelWindow::setFrame(ScreenRect frame) {
    setGeometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
}

void NotchPanelWindow::showEvent(QShowEvent* event) {
    // Sent before the window is mapped, when its hints are read.
    QWidget::showEvent(event);
    desktop_.markAsOverlay(winId());
    inputRegion_.reset();  // a window made anew has Qt's input region
    applyInput();
    reshape();
}

void NotchPanelWindow::compositorChanged() {
    reshape();
    applyAlpha();
    // Without the compositor the panel's transparent pixels would show black
    // until drawn again; with it the shadow the mask cut off is drawn anew.
    update();
}

void NotchPanelWindow::reshape() {
    applyInputRegion();
    if (desktop_.compositorRunning()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    // Transparency would show black: the window takes the pill's outline.
    setMask(QRegion(pill_->outline().toFillPolygon().toPolygon()));
}

}  // namespace ovara::ui
