// Main thread.
#include "ui/common/WidgetBinding.h"

#include <memory>
#include <utility>

namespace ovara::ui {

WidgetBinding::WidgetBinding(QWidget& widget, MainQueue& queue)
    : QObject(&widget), binding_(RenderBinding::Deferred{}, queue, [w = &widget] { w->update(); }) {}

WidgetBinding::WidgetBinding(QWidget& widget, MainQueue& queue, std::function<void()> render)
    : QObject(&widget), binding_(queue, std::move(render)) {}

WidgetBinding& WidgetBinding::attach(QWidget& widget, MainQueue& queue, std::function<void()> render) {
    // The widget owns it from construction on, as its child.
    auto binding = std::make_unique<WidgetBinding>(widget, queue, std::move(render));
    return *binding.release();
}

}  // namespace ovara::ui
