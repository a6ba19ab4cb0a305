#pragma once

// Main thread. Opens a window whole on its screen. At QT_SCALE_FACTOR=2 on a
// 1080-line screen there are 540 points: a 640-point window would open with
// its title bar above the screen and its bottom cut off. Here the window is
// as large as it asks, at most the screen's free area, centred; once the
// window manager has framed it, a frame that sticks out shrinks the window
// and moves it back inside. Its content scrolls where it came out smaller.
// A window can also keep out of a band at the top centre (where the open
// pill shows, above every window): below it where the screen has room.

#include <QSize>

class QWidget;

namespace ovara::ui {

// Sizes and centres the window before it is shown, and keeps it inside its
// screen, and out of a `clear` band at the top centre, from then on.
void fitOnScreen(QWidget& window, QSize wanted, QSize clear = {});

}  // namespace ovara::ui
