#include "linux/apertium/ApertiumFolderTrust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace ovara::apertium {

namespace fs = std::filesystem;

namespace {

// Whether `gid` is this user's private group: named like the user, no other
// members (Debian gives every user one, and a umask of 002 with it).
bool isOwnPrivateGroup(gid_t gid) {
    if (gid != ::getegid()) return false;
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* userFound = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size() / 2, &userFound) != 0 || !userFound) return false;
    group entry{};
    group* groupFound = nullptr;
    char* groupBuffer = buffer.data() + buffer.size() / 2;
    if (::getgrgid_r(gid, &entry, groupBuffer, buffer.size() / 2, &groupFound) != 0 || !groupFound) return false;
    const bool otherMembers = groupFound->gr_mem && groupFound->gr_mem[0] &&
                              (std::string(groupFound->gr_mem[0]) != userFound->pw_name || groupFound->gr_mem[1]);
    return std::string(groupFound->gr_name) == userFound->pw_name && !otherMembers;
}

std::optional<std::string> judge(const fs::path& path, bool above) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return path.string() + " cannot be read";
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) return path.string() + " belongs to another user";
    const bool sticky = (info.st_mode & S_ISVTX) != 0;
    if ((info.st_mode & S_IWOTH) && !(above && sticky)) return path.string() + " can be written by every user";
    if ((info.st_mode & S_IWGRP) && !(above && sticky) && !isOwnPrivateGroup(info.st_gid)) {
        return path.string() + " can be written by its group";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> untrustedReason(const std::string& path) {
    std::error_code ec;
    fs::path current = fs::absolute(path, ec);
    if (ec) return path + " cannot be resolved";
    // Judged where it really is: links resolved, the missing tail left out.
    // A folder still to be made is ours once made (whoever makes it first
    // owns it, and that is judged again when it is used), so the folder it
    // will be made in counts as one above it.
    const bool missing = !fs::exists(current, ec);
    while (!fs::exists(current, ec) && current.has_relative_path()) current = current.parent_path();
    current = fs::canonical(current, ec);
    if (ec) return path + " cannot be resolved";
    if (auto reason = judge(current, missing)) return reason;
    while (current.has_relative_path()) {
        current = current.parent_path();
        if (auto reason = judge(current, true)) return reason;
    }
    return std::nullopt;
}

}  // namespace ovara::apertium
