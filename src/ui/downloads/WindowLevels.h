#pragma once

// Main thread. The order of Ovara's own windows. The caption pill bypasses
// the window manager (override-redirect) and stays above every window, a
// focused full-screen one included; the window manager never stacks it, so
// the windows that belong over it are placed clear of the band it opens into
// at the top centre. The settings panel and over it the language download
// panel are always-on-top tool windows above ordinary ones; the download
// panel is transient for the settings panel, so the window manager keeps it
// over the settings when one is clicked or shown again, and they are raised
// bottom-up whenever one appears.

class QWidget;

namespace ovara::ui {

enum class WindowLevel { caption = 1, settings = 2, download = 3 };

// Gives a top-level window its place in the order.
void setWindowLevel(QWidget& window, WindowLevel level);

// Makes `window` transient for the nearest visible managed window below its
// level (none for the lowest), to be called before it is shown: window
// managers read the hint when a window is mapped.
void attachBelow(QWidget& window);

// Raises the visible windows above the caption pill's level, lowest first.
void raiseInLevelOrder();

}  // namespace ovara::ui
