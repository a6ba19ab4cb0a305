#pragma once

// Main thread. Binds a Qt widget to the observable state it shows, on the
// pattern of runtime/RenderBinding.h.
//
// Custom-painted widgets hold a binding and draw through it:
//
//     class Pill : public QWidget {
//         void paintEvent(QPaintEvent*) override {
//             binding_.paint([&] { QPainter p(this); p.drawText(rect(), state_.currentTranslation.get()); });
//         }
//         WidgetBinding binding_{*this, queue_};
//     };
//
// Every field the paint read is tracked; the first change posts one update()
// through the main queue however many writes follow, and the next paint
// re-arms. Stock widgets use the render form instead, attached to the widget:
//
//     WidgetBinding::attach(*label, queue, [&] { label->setText(...get()...); });
//
// Either way the binding is a child of its widget and ends with it: a later
// write, or an update already posted, touches nothing.

#include <QObject>
#include <QWidget>
#include <functional>

#include "runtime/MainQueue.h"
#include "runtime/RenderBinding.h"

namespace ovara::ui {

class WidgetBinding final : public QObject {
public:
    // Paint form: call paint() from the widget's paintEvent.
    WidgetBinding(QWidget& widget, MainQueue& queue);
    // Render form: render runs now and again after each change of what it read.
    WidgetBinding(QWidget& widget, MainQueue& queue, std::function<void()> render);

    // A render-form binding owned by the widget, for widgets one does not subclass.
    static WidgetBinding& attach(QWidget& widget, MainQueue& queue, std::function<void()> render);

    // Runs the widget's drawing inside the tracking scope.
    void paint(const std::function<void()>& draw) { binding_.track(draw); }
    // A repaint or re-render is posted and has not run yet.
    bool isPending() const { return binding_.isPending(); }

private:
    RenderBinding binding_;
};

}  // namespace ovara::ui
