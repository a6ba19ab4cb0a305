#pragma once

// Main thread.
#include <QIcon>

namespace ovara {

// The icon the windows carry: the theme's, as installed with the menu entry,
// or the same artwork compiled into the program when the theme lacks it.
QIcon applicationIcon();

}  // namespace ovara
