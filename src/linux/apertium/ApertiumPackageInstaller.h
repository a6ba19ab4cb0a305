#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovara::apertium {

// Installs Debian's Apertium pair packages for this user, without root:
// the package is downloaded, unpacked under `directory`/packages/<name>, and
// its mode files are copied to `directory`/modes with their data paths
// pointing into the unpacked tree.
class ApertiumPackageInstaller {
public:
    // Puts the package's .deb into the given folder; false on failure.
    using Downloader = std::function<bool(const std::string& package, const std::string& folder)>;

    ApertiumPackageInstaller(std::string directory, Downloader download);

    // Where the installed mode files go.
    std::string modeDirectory() const;
    // Throws std::runtime_error with a readable reason.
    void install(const std::string& package) const;

    // `apt-get download <package>` run in the folder.
    static Downloader aptGetDownload(std::chrono::seconds timeout = std::chrono::seconds(180));
    // $XDG_DATA_HOME/ovara/apertium, else ~/.local/share/ovara/apertium.
    static std::string defaultDirectory();

private:
    std::string directory_;
    Downloader download_;
};

}  // namespace ovara::apertium
