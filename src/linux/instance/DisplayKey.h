#pragma once

#include <string>

namespace ovara::instance {

// Any thread. What names an X display in file names: ":0", ":0.1",
// "unix:0" and "unix/:0" are one display, the local server 0, and give
// "0"; "host:0" gives "host_0". The screen number is dropped (the screens
// of a display are one server), and the local and unix forms meet since
// they are one connection. "localhost:0" stays apart from ":0": it is a TCP
// connection, which may reach another server on this machine (ssh's
// forwarded displays do). A name that does not parse is kept as it is,
// made safe for a file name and marked, so that it meets no display that
// does ("host_0" is not "host:0"); no two names give one key.
std::string displayKey(const std::string& display);

}  // namespace ovara::instance
