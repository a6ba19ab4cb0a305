#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>

#include "platform/LanguagePackDownloads.h"
#include "platform/TranslationServices.h"
#include "runtime/Executor.h"
#include "linux/apertium/ApertiumSession.h"

namespace ovara::apertium {

// Any thread; installs run one at a time on a thread of their own.
// Ovara's translation services on Apertium. Installed: the route's modes are
// on disk. Supported: a known Debian package would provide them. Apertium has
// one model per pair, so both strategies get the same answer and the same pack.
class ApertiumTranslationServices final : public TranslationServices, public LanguagePackDownloads {
public:
    explicit ApertiumTranslationServices(ApertiumOptions options = {});
    // Installs through `download` (e.g. apt-get with options of its own).
    ApertiumTranslationServices(ApertiumOptions options, ApertiumPackageInstaller::StoppableDownloader download);

    TranslationSessionPtr makeSession(const TranslationSessionConfiguration& configuration) override;
    std::shared_ptr<ApertiumSession> makeApertiumSession(const TranslationSessionConfiguration& configuration);
    void prepareTranslation(const TranslationSessionConfiguration& configuration,
                            std::function<void(std::optional<Error>)> completion) override;
    void languageStatus(const std::string& source, const std::string& target,
                        std::optional<TranslationStrategy> strategy,
                        std::function<void(LanguageAvailabilityStatus)> completion) override;
    // Installs the Debian packages the route needs into the install folder.
    void download(const TranslationSessionConfiguration& configuration, std::stop_token stop,
                  std::function<void(std::optional<Error>)> completion) override;

    LanguageAvailabilityStatus status(const std::string& source, const std::string& target) const;
    // The installed route, if any (empty for the same language on both sides).
    std::optional<Route> installedRoute(const std::string& source, const std::string& target) const;
    // Debian packages that would make the pair installed.
    std::vector<std::string> missingPackages(const std::string& source, const std::string& target) const;

private:
    // The installed modes, read again only when a mode folder changed: a
    // refresh of every language asks dozens of times in a row.
    std::vector<Mode> currentModes() const;

    ApertiumOptions options_;
    std::vector<Mode> knownModes_;  // what known packages could bring here, fixed at the start
    mutable std::mutex modesMutex_;
    mutable std::optional<std::vector<std::array<std::int64_t, 5>>> modesStamp_;
    mutable std::vector<Mode> modes_;
    std::optional<ApertiumPackageInstaller> installer_;
    // Ends replaced sessions away from the thread that drops them.
    std::shared_ptr<Executor> retirer_;
    // Runs installs one at a time; last, so it finishes before the rest goes.
    SerialQueue installs_{"com.ovara.Apertium.install"};
};

}  // namespace ovara::apertium
