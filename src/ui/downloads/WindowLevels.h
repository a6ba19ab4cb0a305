#pragma once

// Main thread. The order of Ovara's own windows above ordinary ones: the
// caption pill, over it the settings panel, over that the language download
// panel. All three stay above ordinary windows (always-on-top tool windows);
// among themselves each is transient for the next one down, so the window
// manager keeps them in order when one is clicked or shown again, and they
// are raised bottom-up whenever one appears.

class QWidget;

namespace ovara::ui {

enum class WindowLevel { caption = 1, settings = 2, download = 3 };

// Gives a top-level window its place in the order.
void setWindowLevel(QWidget& window, WindowLevel level);

// Makes `window` transient for the nearest visible window below its level
// (none for the lowest), to be called before it is shown: window managers
// read the hint when a window is mapped.
void attachBelow(QWidget& window);

// Raises the visible windows above the caption pill's level, lowest first.
void raiseInLevelOrder();

}  // namespace ovara::ui
