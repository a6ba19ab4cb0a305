#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "linux/net/Appcast.h"
#include "runtime/Executor.h"
#include "runtime/Lifetime.h"
#include "runtime/MainQueue.h"
#include "platform/PreferencesStore.h"
#include "platform/SoftwareUpdater.h"

namespace ovara::net {

// What the user sees of an update check. Main thread; each call ends with
// `dismissed` once the user is done with it (which ends the update cycle).
class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;
    // A newer release: offers its download page.
    virtual void showUpdateAvailable(const AppcastItem& update, const std::string& currentVersion,
                                     std::function<void()> dismissed) = 0;
    virtual void showUpToDate(const std::string& currentVersion, std::function<void()> dismissed) = 0;
    // No feed is configured: updates come from wherever Ovara was installed.
    virtual void showUpdatesNotConfigured(std::function<void()> dismissed) = 0;
    virtual void showCheckFailed(const std::string& reason, std::function<void()> dismissed) = 0;
};

// Software updates from an appcast feed. The feed address comes from the
// preferences ("updateFeedURL"); none is built in. Once started it checks the
// feed in the background and speaks up only when a newer release is out; a
// user-initiated check always answers. Main thread; the feed is fetched and
// read on a thread of its own.
class AppcastUpdater final : public SoftwareUpdater {
public:
    static constexpr const char* kFeedUrlKey = "updateFeedURL";

    struct Settings {
        std::optional<std::string> feedUrl;  // https (or http to this machine); others are ignored, and logged
        std::string currentVersion;
    };
    static Settings settings(const PreferencesStore& preferences, std::string currentVersion);

    AppcastUpdater(MainQueue& mainQueue, Settings settings, std::unique_ptr<UpdatePresenter> presenter,
                   bool startUpdater, SoftwareUpdaterDelegate* delegate);
    ~AppcastUpdater() override;

    void checkForUpdates() override;
    bool canCheckForUpdates() const override { return !checking_; }

private:
    void beginCycle(UpdateCheckKind kind);
    void feedArrived(UpdateCheckKind kind, const std::string& fetchError, const AppcastFeed& feed);
    void fail(UpdateCheckKind kind, int code, const std::string& reason);
    void endCycle(UpdateCheckKind kind, std::optional<Error> error);

    MainQueue& mainQueue_;
    const Settings settings_;
    std::unique_ptr<UpdatePresenter> presenter_;
    SoftwareUpdaterDelegate* delegate_;
    bool checking_ = false;
    std::atomic<bool> cancelled_{false};
    Lifetime lifetime_;
    SerialQueue fetcher_{"com.ovara.Updater"};  // last: stops before the rest goes
};

}  // namespace ovara::net
