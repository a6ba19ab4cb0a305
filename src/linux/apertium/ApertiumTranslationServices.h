#pragma once

#include <memory>
#include <optional>

#include "runtime/Executor.h"
#include "platform/TranslationServices.h"
#include "linux/apertium/ApertiumSession.h"

namespace ovara::apertium {

// Ovara's translation services on Apertium. Installed: the route's modes are
// on disk. Supported: a known Debian package would provide them.
class ApertiumTranslationServices final : public TranslationServices {
public:
    explicit ApertiumTranslationServices(ApertiumOptions options = {});

    TranslationSessionPtr makeSession(const TranslationSessionConfiguration& configuration) override;
    std::shared_ptr<ApertiumSession> makeApertiumSession(const TranslationSessionConfiguration& configuration);
    void prepareTranslation(const TranslationSessionConfiguration& configuration,
                            std::function<void(std::optional<Error>)> completion) override;
    void languageStatus(const std::string& source, const std::string& target,
                        std::optional<TranslationStrategy> strategy,
                        std::function<void(LanguageAvailabilityStatus)> completion) override;

    LanguageAvailabilityStatus status(const std::string& source, const std::string& target) const;
    // The installed route, if any (empty for the same language on both sides).
    std::optional<Route> installedRoute(const std::string& source, const std::string& target) const;
    // Debian packages that would make the pair installed.
    std::vector<std::string> missingPackages(const std::string& source, const std::string& target) const;

private:
    ApertiumOptions options_;
    std::optional<ApertiumPackageInstaller> installer_;
    // Ends replaced sessions away from the thread that drops them.
    std::shared_ptr<Executor> retirer_;
    // Runs installs one at a time; last, so it finishes before the rest goes.
    SerialQueue installs_{"com.ovara.Apertium.install"};
};

}  // namespace ovara::apertium
