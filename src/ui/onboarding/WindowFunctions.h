#pragma once

// Main thread. Qt's window flags only hint at the title bar's buttons: a
// window without any of them still gets every one from X11 window managers.

class QWidget;

namespace ovara::ui {

// Asks the window manager to let the window only be moved: no close,
// minimise, maximise or resize, a title bar and a border. On X11 only; other
// platforms keep what the window flags say. Creates the native window.
void offerOnlyMoving(QWidget& window);

}  // namespace ovara::ui
