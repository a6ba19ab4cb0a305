// Main thread.
#include "ui/settings/KeyboardGrab.h"

namespace ovara::ui {

KeyboardGrab::KeyboardGrab(QWidget& widget) : widget_(&widget) {
    widget.grabKeyboard();
}

KeyboardGrab::~KeyboardGrab() {
    // Releases only the grab this widget still holds.
    if (widget_) widget_->releaseKeyboard();
}

}  // namespace ovara::ui
