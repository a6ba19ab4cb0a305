/*
 * Answers whether Apertium can translate between two languages, installs the Debian packages a
 * route lacks, and makes sessions on the route it finds. The constructor settles the options once:
 * it drops mode folders that untrustedReason objects to, records what known packages could bring,
 * and appends the installer's mode folder when an install folder is usable. Every query goes
 * through currentModes, which rereads the mode folders only when their stat stamp changes, under a
 * mutex. Installs run one at a time on the installs_ queue, and every session shares retirer_ so
 * that dropped sessions end away from the caller's thread.
 */
#include "linux/apertium/ApertiumTranslationServices.h"

#include <sys/stat.h>

#include <algorithm>

#include "linux/apertium/ApertiumFolderTrust.h"
#include "runtime/Log.h"

namespace ovara::apertium {

ApertiumTranslationServices::ApertiumTranslationServices(ApertiumOptions options)
    : ApertiumTranslationServices(options, ApertiumPackageInstaller::aptGetDownload()) {}

ApertiumTranslationServices::ApertiumTranslationServices(ApertiumOptions options,
                                                         ApertiumPackageInstaller::StoppableDownloader download)
    : options_(std::move(options)), retirer_(std::make_shared<SerialQueue>("com.ovara.Apertium.retire")) {
    // Said once here; the mode search skips such folders silently from then on.
    std::erase_if(options_.modeDirectories, [](const std::string& folder) {
        // A folder for which a reason comes back is logged once and removed from modeDirectories,
        // so no later mode search sees it.
        auto reason = untrustedReason(folder);
        if (reason) log::warning(log::Category::translation, "Apertium modes not loaded: " + *reason);
        return reason.has_value();
    });
    // Filled before the install folder is appended and never changed afterwards; missingPackages
    // adds these to the installed modes to find routes an install could complete.
    knownModes_ = knownModes();
    for (const auto& known : knownPackages()) {
        // Only a log line: the package stays known, and missingPackages still lists it.
        if (known.program && !programAvailable(known.program)) {
            log::info(log::Category::translation, std::string("no translation from ") + known.source + " to " +
                                                      known.target + " here: it needs " + known.program +
                                                      " (Debian package " + known.programPackage + ")");
        }
    }
    if (!options_.installDirectory.empty()) {
        // Clearing the folder leaves installer_ empty below, so status never says supported and
        // download fails with the list of packages to install by hand.
        if (auto reason = untrustedReason(options_.installDirectory)) {
            log::warning(log::Category::translation, "translation packs are not installed: " + *reason);
            options_.installDirectory.clear();
        }
    }
    if (!options_.installDirectory.empty()) {
        // A test's plain downloader wins over the given one.
        if (options_.download) {
            installer_.emplace(options_.installDirectory, options_.download);
        } else {
            installer_.emplace(options_.installDirectory, std::move(download));
        }
        // Appended last, so a mode found in a system folder wins over the same name installed
        // here.
        options_.modeDirectories.push_back(installer_->modeDirectory());
    }
}

std::vector<Mode> ApertiumTranslationServices::currentModes() const {
    // What identifies each folder's contents now: a new mode file, an
    // install (the modes link then leads to a new folder) or a change of
    // permissions shows in it.
    std::vector<std::array<std::int64_t, 5>> stamp;
    for (const auto& folder : options_.modeDirectories) {
        struct stat info {};
        // A folder that cannot be stat'ed gets a fixed entry, so its appearing or vanishing
        // changes the stamp while its staying absent does not.
        if (::stat(folder.c_str(), &info) != 0) {
            stamp.push_back({-1, 0, 0, 0, 0});
            continue;
        }
        // Device, inode, modification and change times in nanoseconds, and mode bits; stat follows
        // a link, so a link moved to a new folder changes the device and inode.
        stamp.push_back({static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino),
                         info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
                         info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec, info.st_mode});
    }
    // The stamps are taken before locking; the compare and the reread happen under the lock, and a
    // copy is returned so callers never hold it.
    std::lock_guard lock(modesMutex_);
    if (!modesStamp_ || *modesStamp_ != stamp) {
        modes_ = installedModes(options_.modeDirectories);
        modesStamp_ = std::move(stamp);
    }
    return modes_;
}

std::optional<Route> ApertiumTranslationServices::installedRoute(const std::string& source,
                                                                 const std::string& target) const {
    // An empty route passes text through unchanged, so the same language on both sides counts as
    // installed.
    if (source == target) return Route{};
    return findRoute(currentModes(), source, target);
}

LanguageAvailabilityStatus ApertiumTranslationServices::status(const std::string& source,
                                                               const std::string& target) const {
    // Installed is checked first, so a pair that is on disk is never reported as supported.
    if (installedRoute(source, target)) return LanguageAvailabilityStatus::installed;
    // Without a folder of its own to install into, nothing more can come.
    return !installer_ || missingPackages(source, target).empty() ? LanguageAvailabilityStatus::unsupported
                                                                  : LanguageAvailabilityStatus::supported;
}

std::vector<std::string> ApertiumTranslationServices::missingPackages(const std::string& source,
                                                                      const std::string& target) const {
    std::vector<Mode> modes = currentModes();
    // Already routable with what is installed: nothing is missing.
    if (findRoute(modes, source, target)) return {};
    for (const Mode& known : knownModes_) modes.push_back(known);
    auto route = findRoute(modes, source, target);
    // Still no route with every known package added: the empty list that status reads as
    // unsupported.
    if (!route) return {};
    std::vector<std::string> packages;
    for (const Mode& leg : *route) {
        // Legs taken from knownModes_ have an empty path; for example a two-leg route whose second
        // leg is known only adds that leg's packages, each package listed once.
        if (!leg.path.empty()) continue;  // installed already
        for (const auto& p : knownPackages()) {
            if (leg.name == p.modeName && std::find(packages.begin(), packages.end(), p.package) == packages.end()) {
                packages.push_back(p.package);
            }
        }
    }
    return packages;
}

std::shared_ptr<ApertiumSession> ApertiumTranslationServices::makeApertiumSession(
    const TranslationSessionConfiguration& configuration) {
    // The route may be none; the session is still made with it, and each session gets its own copy
    // of the options.
    return std::make_shared<ApertiumSession>(configuration, installedRoute(configuration.source, configuration.target),
                                             options_, retirer_);
}

TranslationSessionPtr ApertiumTranslationServices::makeSession(const TranslationSessionConfiguration& configuration) {
    return makeApertiumSession(configuration);
}

void ApertiumTranslationServices::prepareTranslation(const TranslationSessionConfiguration& configuration,
                                                     std::function<void(std::optional<Error>)> completion) {
    // A default stop_token can never be asked to stop, so this install always runs to its end.
    download(configuration, {}, std::move(completion));
}

void ApertiumTranslationServices::download(const TranslationSessionConfiguration& configuration, std::stop_token stop,
                                           std::function<void(std::optional<Error>)> completion) {
    if (installedRoute(configuration.source, configuration.target)) {
        // Already installed: completion runs at once, on the caller's thread.
        completion(std::nullopt);
        return;
    }
    auto packages = missingPackages(configuration.source, configuration.target);
    if (packages.empty() || !installer_) {
        std::string list;
        for (const auto& p : packages) list += (list.empty() ? "" : " ") + p;
        // With no package known the pair cannot be had at all; with packages but no installer, the
        // message lists them separated by spaces.
        completion(Error{kApertiumErrorDomain, kNotInstalled,
                         packages.empty() ? "Apertium has no translation from " + configuration.source + " to " +
                                                configuration.target + "."
                                          : "Install the Debian packages: " + list + "."});
        return;
    }
    // Captures this; installs_ is declared last, so it is destroyed before the members the task
    // uses. Completion runs on the install thread.
    installs_.execute([this, configuration, packages, stop = std::move(stop), completion = std::move(completion)] {
        // An install that ran before this one may have brought the route.
        if (installedRoute(configuration.source, configuration.target)) {
            completion(std::nullopt);
            return;
        }
        try {
            // The stop token reaches the installer; an exception's message becomes the error text,
            // and success is reported without reading the modes again.
            installer_->install(packages, stop);
        } catch (const std::exception& e) {
            completion(Error{kApertiumErrorDomain, kNotInstalled, e.what()});
            return;
        }
        completion(std::nullopt);
    });
}

// The strategy is ignored and completion runs before this returns.
void ApertiumTranslationServices::languageStatus(const std::string& source, const std::string& target,
                                                 std::optional<TranslationStrategy> /*strategy*/,
                                                 std::function<void(LanguageAvailabilityStatus)> completion) {
    // Apertium has one strategy; the answer is the same for both.
    completion(status(source, target));
}

}  // namespace ovara::apertium
