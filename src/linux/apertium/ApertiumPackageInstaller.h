#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Installs run on a background thread; several threads and processes may
// install into one folder at once (they take turns through a lock file).
namespace ovara::apertium {

// Installs Debian's Apertium pair packages for this user, without root: each
// package is downloaded and unpacked under `directory`/packages/<name>, and
// its mode files go to `directory`/modes with their data paths pointing into
// the unpacked tree.
//
// An install is all or nothing: `modes` is a link to a complete folder of
// mode files that is replaced in one rename, so a pack counts as installed
// only once everything it needs is on disk. An interrupted install leaves
// leftovers that are not installed and are cleared by the next install.
class ApertiumPackageInstaller {
public:
    // Puts the package's .deb into the given folder; false on failure.
    using Downloader = std::function<bool(const std::string& package, const std::string& folder)>;
    // The same, ended early (false) when a stop is requested.
    using StoppableDownloader =
        std::function<bool(const std::string& package, const std::string& folder, std::stop_token stop)>;

    ApertiumPackageInstaller(std::string directory, StoppableDownloader download);
    ApertiumPackageInstaller(std::string directory, Downloader download);

    // Where the installed mode files are found.
    std::string modeDirectory() const;
    // Installs the packages together. Throws std::runtime_error with a
    // readable reason; a stop request ends it with nothing installed.
    void install(const std::vector<std::string>& packages, std::stop_token stop = {}) const;

    // `apt-get download <package>` run in the folder, with extra apt
    // options (e.g. {"-o", "Acquire::http::Proxy=http://127.0.0.1:9"}).
    static StoppableDownloader aptGetDownload(std::chrono::seconds timeout = std::chrono::seconds(180),
                                              std::vector<std::string> aptOptions = {});
    // $XDG_DATA_HOME/ovara/apertium, else ~/.local/share/ovara/apertium;
    // empty without a home.
    static std::string defaultDirectory();

private:
    std::string directory_;
    StoppableDownloader download_;
};

}  // namespace ovara::apertium
