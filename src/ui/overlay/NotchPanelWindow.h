#pragma once

// Main thread. The caption overlay's window: frameless, never focused, out of
// the window manager's hands (so above full-screen windows and on every
// workspace) with an overlay's hints, 620 × 170, hosting the pill view. While
// it takes the mouse it takes it only on the pill's outline. With a
// compositor it is translucent and lets input through while invisible;
// without one it is shaped to the pill and hidden where it would otherwise
// turn transparent. It changes over at once when a compositor starts or quits.

#include <QRegion>
#include <QWidget>
#include <optional>

#include "platform/DesktopWindows.h"
#include "platform/OverlayPanel.h"
#include "runtime/Observable.h"

namespace ovara::ui {

class PillView;

class NotchPanelWindow final : public QWidget, public OverlayPanel {
    Q_OBJECT
public:
    // Takes the pill view as its only child.
    NotchPanelWindow(PillView* pill, DesktopWindows& desktop);

    void setIgnoresMouse(bool ignores) override;
    void setAlpha(double alpha) override;
    void setFrame(ScreenRect frame) override;
    // The owner's show and hide. While the alpha is 0 without a compositor
    // the window stays off screen, and comes on once either changes.
    void setVisible(bool visible) override;

    // As the controller asked; input may pass for invisibility as well.
    bool ignoresMouse() const { return ignoresMouse_; }
    // Whether input passes through the window now.
    bool letsInputThrough() const;
    double alpha() const { return alpha_; }
    PillView& pill() const { return *pill_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyInput();
    void applyInputRegion();
    bool onScreen() const;
    void applyAlpha();
    void reshape();
    void compositorChanged();

    PillView* pill_;  // child
    DesktopWindows& desktop_;
    bool ignoresMouse_ = true;
    double alpha_ = 1.0;
    // Shown by its owner, whether or not on screen now.
    bool shown_ = false;
    // The input region last given to the window, in its device pixels; none
    // once Qt has written its own.
    std::optional<QRegion> inputRegion_;
    Subscription compositorWatch_;
};

}  // namespace ovara::ui
