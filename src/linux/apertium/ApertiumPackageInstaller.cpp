#include "linux/apertium/ApertiumPackageInstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "linux/apertium/ApertiumFolderTrust.h"
#include "linux/apertium/ApertiumProcess.h"

namespace ovara::apertium {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSystemData = "/usr/share/apertium/";
constexpr std::string_view kDownloadPrefix = ".download-";
constexpr std::string_view kModesPrefix = ".modes.";

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw std::runtime_error("the install was cancelled");
}

// The install lock of a folder, shared with every other Ovara process.
class InstallLock {
public:
    InstallLock(const fs::path& file, const std::stop_token& stop)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (!fd_.valid()) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
        // Polled rather than blocking so a cancelled install stops waiting.
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(errno));
            }
            throwIfStopped(stop);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    UniqueFd fd_;  // closing it releases the lock
};

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::string linkTarget(const fs::path& link) {
    std::error_code ec;
    auto target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

// Everything an interrupted or finished install left that no link points at.
// Only called with the lock held.
void removeLeftovers(const fs::path& root) noexcept {
    std::error_code ec;
    const std::string currentModes = linkTarget(root / "modes");
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (startsWith(name, kDownloadPrefix) || (startsWith(name, kModesPrefix) && name != currentModes)) {
            fs::remove_all(entry.path(), ec);
        }
    }
    std::set<std::string> used;
    for (const auto& entry : fs::directory_iterator(root / "packages", ec)) {
        if (entry.is_symlink(ec)) used.insert(linkTarget(entry.path()));
    }
    for (const auto& entry : fs::directory_iterator(root / "packages", ec)) {
        const std::string name = entry.path().filename().string();
        if (startsWith(name, ".") && !used.contains(name)) fs::remove_all(entry.path(), ec);
    }
}

// Points `link` at `target` (a name in the same folder) in one rename. A real
// folder of the older layout is removed first.
void replaceLink(const fs::path& link, const std::string& target) {
    const fs::path temporary = link.parent_path() / ("." + link.filename().string() + ".link-new");
    std::error_code ec;
    fs::remove(temporary, ec);
    fs::create_directory_symlink(target, temporary);
    if (!fs::is_symlink(fs::symlink_status(link, ec)) && fs::exists(link, ec)) fs::remove_all(link);
    fs::rename(temporary, link);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string replaceAll(std::string text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

fs::path findDeb(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".deb") return entry.path();
    }
    return {};
}

}  // namespace

ApertiumPackageInstaller::ApertiumPackageInstaller(std::string directory, StoppableDownloader download)
    : directory_(std::move(directory)), download_(std::move(download)) {}

ApertiumPackageInstaller::ApertiumPackageInstaller(std::string directory, Downloader download)
    : directory_(std::move(directory)),
      download_([download = std::move(download)](const std::string& package, const std::string& folder,
                                                 std::stop_token) { return download(package, folder); }) {}

std::string ApertiumPackageInstaller::modeDirectory() const { return (fs::path(directory_) / "modes").string(); }

std::string ApertiumPackageInstaller::defaultDirectory() {
    // Relative values are ignored, as the XDG base directory rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        return (fs::path(data) / "ovara/apertium").string();
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return (fs::path(home) / ".local/share/ovara/apertium").string();
    }
    return {};  // never a shared folder such as /tmp: others could plant modes there
}

ApertiumPackageInstaller::StoppableDownloader ApertiumPackageInstaller::aptGetDownload(
    std::chrono::seconds timeout, std::vector<std::string> aptOptions) {
    return [timeout, aptOptions = std::move(aptOptions)](const std::string& package, const std::string& folder,
                                                         std::stop_token stop) {
        Argv command{"apt-get"};
        command.insert(command.end(), aptOptions.begin(), aptOptions.end());
        command.insert(command.end(), {"download", package});
        return runForOutput(command, timeout, folder, std::move(stop)).has_value();
    };
}

void ApertiumPackageInstaller::install(const std::vector<std::string>& packages, std::stop_token stop) const {
    // Package names come from Ovara's own table; refuse anything else.
    for (const auto& package : packages) {
        if (package.empty() || package.front() == '.' ||
            package.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.+") != std::string::npos) {
            throw std::runtime_error("not a package name: " + package);
        }
    }
    const fs::path root(directory_);
    std::error_code ec;
    fs::create_directories(root / "packages", ec);
    if (ec) throw std::runtime_error("cannot create " + directory_ + ": " + ec.message());
    // Made by someone else first, or opened to others since: not ours to fill.
    if (auto reason = untrustedReason(directory_)) throw std::runtime_error(*reason);

    InstallLock lock(root / ".lock", stop);
    removeLeftovers(root);
    struct Tidy {
        const fs::path& root;
        ~Tidy() { removeLeftovers(root); }
    } tidy{root};

    std::string pattern = (root / (std::string(kDownloadPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a download folder in " + directory_);
    const fs::path scratch(pattern);
    const std::string id = pattern.substr(pattern.size() - 6);

    // Each package's tree, unpacked beside the installed ones but not yet linked.
    for (const auto& package : packages) {
        throwIfStopped(stop);
        const fs::path fetched = scratch / package;
        fs::create_directories(fetched);
        if (!download_(package, fetched.string(), stop)) {
            throwIfStopped(stop);
            throw std::runtime_error("could not download " + package);
        }
        const fs::path deb = findDeb(fetched);
        if (deb.empty()) throw std::runtime_error("the download of " + package + " holds no package");
        const fs::path unpacked = scratch / (package + ".tree");
        if (!runForOutput({"dpkg-deb", "-x", deb.string(), unpacked.string()}, std::chrono::seconds(120), {}, stop)) {
            throwIfStopped(stop);
            throw std::runtime_error("could not unpack " + deb.filename().string());
        }
        fs::rename(unpacked, root / "packages" / ("." + package + "." + id));
    }

    // The new mode folder: every mode installed so far plus the new ones.
    const std::string modesName = std::string(kModesPrefix) + id;
    const fs::path modes = root / modesName;
    fs::create_directory(modes);
    for (const auto& entry : fs::directory_iterator(modeDirectory(), ec)) {
        if (entry.path().extension() == ".mode") fs::copy_file(entry.path(), modes / entry.path().filename());
    }
    for (const auto& package : packages) {
        const fs::path tree = root / "packages" / ("." + package + "." + id);
        // Mode files hold their paths in single quotes; a quote in ours is
        // written the shell's way, so any folder name round-trips.
        const std::string data =
            replaceAll((root / "packages" / package / "usr/share/apertium").string() + "/", "'", "'\\''");
        int count = 0;
        for (const auto& entry : fs::directory_iterator(tree / "usr/share/apertium/modes", ec)) {
            if (entry.path().extension() != ".mode") continue;
            writeFile(modes / entry.path().filename(), replaceAll(readFile(entry.path()), kSystemData, data));
            ++count;
        }
        if (count == 0) throw std::runtime_error(package + " holds no Apertium modes");
    }

    throwIfStopped(stop);  // the last point where nothing has changed
    for (const auto& package : packages) replaceLink(root / "packages" / package, "." + package + "." + id);
    replaceLink(root / "modes", modesName);  // from here the packs are installed
}

}  // namespace ovara::apertium
