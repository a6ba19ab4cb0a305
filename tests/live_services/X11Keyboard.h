#pragma once

#include <string>

namespace ovara::testing {

// Moves a letter to a keycode that had no symbol, as a new keyboard layout
// would, and leaves its old keycode empty. Returns the new keycode, or 0 when
// the display has no free keycode. Kept apart from the tests for Xlib's macros.
int moveLetterToSpareKeycode(const std::string& displayName, char letter);

// Presses and releases a keycode with the left Alt key held, through XTEST,
// without looking the key up by name (xdotool would remap keys of its own).
bool pressWithAlt(const std::string& displayName, int keycode);

}  // namespace ovara::testing
