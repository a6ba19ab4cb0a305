// Main thread.
#include "ui/settings/DisabledFade.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <memory>

namespace ovara::ui {

namespace {

// Switches the widget's opacity effect on while the widget is disabled; a
// child of the widget, so it ends with it.
class Follower final : public QObject {
public:
    Follower(QWidget& widget, QGraphicsOpacityEffect& effect) : QObject(&widget), widget_(widget), effect_(effect) {
        widget.installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) apply();
        return false;
    }

private:
    void apply() { effect_.setEnabled(!widget_.isEnabled()); }

    QWidget& widget_;
    QGraphicsOpacityEffect& effect_;
};

}  // namespace

void fadeWhenDisabled(QWidget& widget) {
    auto effect = std::make_unique<QGraphicsOpacityEffect>();
    effect->setOpacity(kDisabledOpacity);
    QGraphicsOpacityEffect& kept = *effect;
    widget.setGraphicsEffect(effect.release());  // the widget owns its effect
    auto follower = std::make_unique<Follower>(widget, kept);
    follower.release();  // owned by the widget as its child
}

}  // namespace ovara::ui
