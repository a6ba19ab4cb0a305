#pragma once

#include <QString>
#include <string>

namespace ovara::instance {

// Main thread. A folder for the one-instance lock and socket that nobody but
// this user can write to: an empty path, with what was wrong in `problem`,
// when there is none.
struct RuntimeFolder {
    RuntimeFolder(QString folder = {}, std::string why = {}) : path(std::move(folder)), problem(std::move(why)) {}
    QString path;
    std::string problem;
};

// `xdgRuntimeDir` when it is private, else `fallback` (made if missing) when
// it is: a folder, not a link, owned by this user and closed to everyone else.
RuntimeFolder privateRuntimeFolder(const QString& xdgRuntimeDir, const QString& fallback);

// $XDG_RUNTIME_DIR, else runtime-<user> in the temporary folder (where Qt
// puts its own fallback), checked as above.
RuntimeFolder defaultRuntimeFolder();

}  // namespace ovara::instance
