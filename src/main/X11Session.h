#pragma once

namespace ovara {

// Main thread, before the toolkit starts. Whether an X display can be opened
// (from $DISPLAY); Ovara's overlay and hotkeys need one.
bool x11DisplayReachable();

}  // namespace ovara
