#pragma once

// Main thread. Window-manager hints Qt has no words for.

class QWindow;

namespace ovara::ui {

// Asks the window manager to leave the window out of taskbars and pagers
// (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER). Call while the window is
// created but not yet mapped; does nothing off X11.
void keepOutOfTaskbarAndPager(QWindow& window);

}  // namespace ovara::ui
