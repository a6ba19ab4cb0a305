// Main thread.
#include "ui/overlay/OverlayDesktop.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace ovara::ui {

namespace {

// One of our windows that takes the mouse lies under the point: the press is
// the local monitor's, not the global one's.
bool overOurInputWindow(QPointF at) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->flags().testFlag(Qt::WindowTransparentForInput) &&
            window->geometry().contains(at.toPoint())) {
            return true;
        }
    }
    return false;
}

}  // namespace

OverlayMouseMonitor::OverlayMouseMonitor(DesktopPressMonitor& desktop) : desktop_(desktop) {
    qApp->installEventFilter(this);
    desktop_.setLeftPressHandler([this](const DesktopPress& press) { desktopPressed(press); });
}

OverlayMouseMonitor::~OverlayMouseMonitor() {
    desktop_.setLeftPressHandler(nullptr);
    if (qApp) qApp->removeEventFilter(this);
}

void OverlayMouseMonitor::desktopPressed(const DesktopPress& press) {
    // Our window took this very press already: a release may since have
    // collapsed the pill and let the mouse through where it was.
    if (lastLocalPressTime_ == press.serverTime) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const ScreenPoint at{press.at.x / ratio, press.at.y / ratio};
    // Or it is on its way to one of our windows.
    if (!global_ || overOurInputWindow(QPointF(at.x, at.y))) return;
    pointer_ = at;
    global_(press.serverTime);
}

void OverlayMouseMonitor::setGlobalLeftDownHandler(std::function<void(std::uint32_t pressTime)> handler) {
    global_ = std::move(handler);
}
void OverlayMouseMonitor::setLocalLeftDownHandler(std::function<bool()> handler) { local_ = std::move(handler); }

bool OverlayMouseMonitor::eventFilter(QObject* watched, QEvent* event) {
    // Every press reaches the filter once per window, before any widget sees it.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType()) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    // X server milliseconds, as the desktop press carries them.
    lastLocalPressTime_ = static_cast<std::uint32_t>(press->timestamp());
    if (!local_) return false;
    const QPointF at = press->globalPosition();
    pointer_ = {at.x(), at.y()};
    return local_();
}

QtScreenMonitor::QtScreenMonitor() {
    auto* app = qGuiApp;
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { changed(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { changed(); });
}

void QtScreenMonitor::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { changed(); });
}

void QtScreenMonitor::changed() {
    if (handler_) handler_();
}

std::optional<ScreenRect> QtScreenMonitor::mainScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QRect g = screen->geometry();
    return ScreenRect{static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
                      static_cast<double>(g.height())};
}

}  // namespace ovara::ui
