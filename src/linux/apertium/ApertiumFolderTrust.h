#pragma once

// Any thread (reads the file system only).
#include <optional>
#include <string>

namespace ovara::apertium {

// Why a folder (or a file) is not safe to take program names and data from,
// or none when only this user and root can change it: it and every folder
// above it belong to one of them, and no other user can write to them (a
// sticky folder such as /tmp is fine above it; group write only for the
// user's private group). A path that does not exist yet is judged by the
// folders above it that do.
std::optional<std::string> untrustedReason(const std::string& path);

}  // namespace ovara::apertium
