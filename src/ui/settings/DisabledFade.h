#pragma once

// Main thread. Stock controls (menus, buttons) drawn at 30 % opacity while
// disabled, on top of the style's own greying, as the settings' switches are.

class QWidget;

namespace ovara::ui {

inline constexpr double kDisabledOpacity = 0.3;

// From now on the widget fades while it is disabled and shows fully when
// enabled again. Takes the widget's graphics effect slot.
void fadeWhenDisabled(QWidget& widget);

}  // namespace ovara::ui
