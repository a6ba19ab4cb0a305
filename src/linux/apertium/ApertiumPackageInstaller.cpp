#include "linux/apertium/ApertiumPackageInstaller.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "linux/apertium/ApertiumProcess.h"

namespace ovara::apertium {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSystemData = "/usr/share/apertium/";

// A folder removed with everything in it when the object goes.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
    return text.str();
}

void writeFileAtomically(const fs::path& path, const std::string& text) {
    fs::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

std::string replaceAll(std::string text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

ApertiumPackageInstaller::ApertiumPackageInstaller(std::string directory, Downloader download)
    : directory_(std::move(directory)), download_(std::move(download)) {}

std::string ApertiumPackageInstaller::modeDirectory() const { return (fs::path(directory_) / "modes").string(); }

std::string ApertiumPackageInstaller::defaultDirectory() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return (fs::path(data) / "ovara/apertium").string();
    if (const char* home = std::getenv("HOME"); home && *home) {
        return (fs::path(home) / ".local/share/ovara/apertium").string();
    }
    return (fs::temp_directory_path() / "ovara-apertium").string();
}

ApertiumPackageInstaller::Downloader ApertiumPackageInstaller::aptGetDownload(std::chrono::seconds timeout) {
    return [timeout](const std::string& package, const std::string& folder) {
        return runForOutput({"apt-get", "download", package}, timeout, folder).has_value();
    };
}

void ApertiumPackageInstaller::install(const std::string& package) const {
    // Package names come from Ovara's own table; refuse anything else.
    if (package.empty() || package.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.+") != std::string::npos) {
        throw std::runtime_error("not a package name: " + package);
    }
    std::error_code ec;
    fs::create_directories(fs::path(directory_) / "packages", ec);
    fs::create_directories(modeDirectory(), ec);
    if (ec) throw std::runtime_error("cannot create " + directory_ + ": " + ec.message());

    std::string pattern = (fs::path(directory_) / ".download-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a download folder in " + directory_);
    ScratchFolder download{pattern};

    if (!download_(package, download.path.string())) throw std::runtime_error("could not download " + package);
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(download.path)) {
        if (entry.path().extension() == ".deb") deb = entry.path();
    }
    if (deb.empty()) throw std::runtime_error("the download of " + package + " holds no package");

    fs::path unpacked = fs::path(directory_) / "packages" / package;
    fs::path staging = download.path / "unpacked";
    if (!runForOutput({"dpkg-deb", "-x", deb.string(), staging.string()}, std::chrono::seconds(120))) {
        throw std::runtime_error("could not unpack " + deb.filename().string());
    }
    fs::remove_all(unpacked, ec);
    fs::rename(staging, unpacked);

    const std::string data = (unpacked / "usr/share/apertium").string() + "/";
    int modes = 0;
    for (const auto& entry : fs::directory_iterator(unpacked / "usr/share/apertium/modes", ec)) {
        if (entry.path().extension() != ".mode") continue;
        writeFileAtomically(fs::path(modeDirectory()) / entry.path().filename(),
                            replaceAll(readFile(entry.path()), kSystemData, data));
        ++modes;
    }
    if (modes == 0) throw std::runtime_error(package + " holds no Apertium modes");
}

}  // namespace ovara::apertium
