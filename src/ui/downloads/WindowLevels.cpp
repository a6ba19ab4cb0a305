// Main thread.
#include "ui/downloads/WindowLevels.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace ovara::ui {

namespace {

constexpr const char* kLevelProperty = "ovaraWindowLevel";

int levelOf(const QWidget& window) { return window.property(kLevelProperty).toInt(); }

// Visible windows with a level, lowest first.
std::vector<QWidget*> leveledWindows() {
    std::vector<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && levelOf(*widget) > 0) windows.push_back(widget);
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [](const QWidget* a, const QWidget* b) { return levelOf(*a) < levelOf(*b); });
    return windows;
}

// Restacks once a window of ours has been mapped: the window manager puts a
// newly mapped window on top of its layer, also a pill shown again.
class RestackOnShow final : public QObject {
public:
    explicit RestackOnShow(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Queued: the map request goes out after the show event, and our
        // raises must reach the window manager after it.
        if (event->type() == QEvent::Show) QTimer::singleShot(0, this, [] { raiseInLevelOrder(); });
        return false;
    }
};

}  // namespace

void setWindowLevel(QWidget& window, WindowLevel level) {
    const bool first = !window.property(kLevelProperty).isValid();
    window.setProperty(kLevelProperty, static_cast<int>(level));
    if (first) window.installEventFilter(new RestackOnShow(&window));  // owned by the window
}

void attachBelow(QWidget& window) {
    window.winId();  // the native window must exist to carry the hint
    QWindow* handle = window.windowHandle();
    if (!handle) return;
    QWindow* below = nullptr;
    const int level = levelOf(window);
    for (QWidget* other : leveledWindows()) {
        // Window managers take no hint about a window they do not manage.
        if (other->windowFlags().testFlag(Qt::BypassWindowManagerHint)) continue;
        if (other != &window && levelOf(*other) < level) below = other->windowHandle();
    }
    handle->setTransientParent(below);
}

void raiseInLevelOrder() {
    for (QWidget* window : leveledWindows()) {
        // The pill is the lowest: raising what belongs over it is enough, and
        // raising the pill itself would cover its open context menu.
        if (levelOf(*window) == static_cast<int>(WindowLevel::caption)) continue;
        // A window stepped down to the ordinary level stays where it is.
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) window->raise();
    }
}

}  // namespace ovara::ui
