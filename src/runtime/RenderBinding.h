#pragma once

#include <functional>
#include <memory>

#include "runtime/MainQueue.h"
#include "runtime/Observable.h"

// Main thread only.
namespace ovara {

// How every view follows the state it shows.
//
// A view renders inside a tracking scope, so the binding learns which
// observable fields that render read. The first change to any of them posts
// one re-render through the main queue; writes that follow before it runs add
// nothing (many writes, one repaint). Each render re-arms the scope with what
// it read this time. Destroying the binding ends the scope, and a re-render
// already posted then does nothing, so a view's closure never outlives it.
//
//     RenderBinding caption(queue, [&] { label.setText(state.currentTranslation.get()); });
//
// Toolkits that paint on their own schedule use the deferred form: a change
// posts `requestRender` (such as QWidget::update), and the paint it brings
// runs its drawing through track(). ui/common/WidgetBinding.h does this for
// Qt widgets.
class RenderBinding {
public:
    // Renders now, and again after every change of what the last render read.
    RenderBinding(MainQueue& queue, std::function<void()> render);

    struct Deferred {};
    // Renders nothing itself: a change calls requestRender through the queue.
    RenderBinding(Deferred, MainQueue& queue, std::function<void()> requestRender);

    RenderBinding(RenderBinding&&) noexcept = default;
    RenderBinding& operator=(RenderBinding&&) noexcept = default;
    ~RenderBinding() = default;

    // Runs one render pass inside a fresh tracking scope, replacing the last.
    // (A moved-from binding may only be destroyed or assigned to.)
    // A re-render posted before it is dropped: this pass is up to date.
    void track(const std::function<void()>& pass);

    // A re-render is posted and has not run yet.
    bool isPending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ovara
