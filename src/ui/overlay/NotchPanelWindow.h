#pragma once

// Main thread. The caption overlay's window: frameless, never focused, above
// other windows, out of the taskbar, 620 × 170, hosting the pill view. With
// a compositor it is translucent; without one it is shaped to the pill and
// hidden where it would otherwise turn transparent.

#include <QWidget>
#include <functional>

#include "platform/OverlayPanel.h"

namespace ovara::ui {

class PillView;

class NotchPanelWindow final : public QWidget, public OverlayPanel {
    Q_OBJECT
public:
    // Takes the pill view as its only child.
    NotchPanelWindow(PillView* pill, std::function<bool()> hasCompositor);

    void setIgnoresMouse(bool ignores) override;
    void setAlpha(double alpha) override;
    void setFrame(ScreenRect frame) override;

    bool ignoresMouse() const { return ignoresMouse_; }
    double alpha() const { return alpha_; }
    PillView& pill() const { return *pill_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reshape();

    PillView* pill_;  // child
    std::function<bool()> hasCompositor_;
    bool ignoresMouse_ = true;
    bool inputShapeSeen_ = false;  // by the window manager, since the last show
    double alpha_ = 1.0;
};

}  // namespace ovara::ui
