#include "linux/net/AppcastUpdater.h"

#include "linux/net/CurlRequest.h"
#include "linux/net/WebAddress.h"
#include "runtime/Log.h"

namespace ovara::net {

namespace {
// A feed that breaks the address rule counts as none: updates then come from
// wherever Ovara was installed, which the user is told when they ask.
AppcastUpdater::Settings withUsableFeed(AppcastUpdater::Settings settings) {
    if (!settings.feedUrl) return settings;
    CheckedAddress checked = checkWebAddress(*settings.feedUrl);
    if (checked.ok()) {
        settings.feedUrl = std::move(checked.url);
    } else {
        log::warning(log::Category::net, "update feed " + log::quoted(*settings.feedUrl) + " not used: " + checked.refusal);
        settings.feedUrl.reset();
    }
    return settings;
}
}  // namespace

AppcastUpdater::Settings AppcastUpdater::settings(const PreferencesStore& preferences, std::string currentVersion) {
    return withUsableFeed({preferences.stringValue(kFeedUrlKey), std::move(currentVersion)});
}

AppcastUpdater::AppcastUpdater(MainQueue& mainQueue, Settings settings, std::unique_ptr<UpdatePresenter> presenter,
                               bool startUpdater, SoftwareUpdaterDelegate* delegate)
    : mainQueue_(mainQueue),
      settings_(withUsableFeed(std::move(settings))),
      presenter_(std::move(presenter)),
      delegate_(delegate) {
    // Started without a feed there is nothing to look at on our own.
    if (startUpdater && settings_.feedUrl) beginCycle(UpdateCheckKind::background);
}

AppcastUpdater::~AppcastUpdater() {
    cancelled_ = true;  // a fetch in flight gives up; fetcher_ then joins
}

void AppcastUpdater::checkForUpdates() {
    if (checking_) return;
    if (!settings_.feedUrl) {
        checking_ = true;
        presenter_->showUpdatesNotConfigured(lifetime_.weakly([this] { endCycle(UpdateCheckKind::userInitiated, {}); }));
        return;
    }
    beginCycle(UpdateCheckKind::userInitiated);
}

void AppcastUpdater::beginCycle(UpdateCheckKind kind) {
    checking_ = true;
    fetcher_.execute([this, kind, url = *settings_.feedUrl, weak = lifetime_.token()] {
        HttpLimits limits;
        limits.connectTimeout = std::chrono::milliseconds(5000);
        limits.totalTimeout = std::chrono::milliseconds(20000);
        limits.maxBodyBytes = 4 << 20;
        limits.cancel = &cancelled_;
        const HttpResponse response = httpGet(url, limits);
        // Read here too: a large feed takes a while, and the main thread has better things to do.
        AppcastFeed feed = response.ok() ? parseAppcast(response.body) : AppcastFeed{};
        // `this` is used only on the main queue, after checking it still exists.
        mainQueue_.post([this, kind, weak, fetchError = response.error, feed = std::move(feed)] {
            if (weak.expired()) return;
            feedArrived(kind, fetchError, feed);
        });
    });
}

void AppcastUpdater::feedArrived(UpdateCheckKind kind, const std::string& fetchError, const AppcastFeed& feed) {
    if (!fetchError.empty()) return fail(kind, 1, "The update feed could not be read: " + fetchError);
    if (!feed.error.empty()) return fail(kind, 3, "The update feed is damaged: " + feed.error);
    if (feed.items.empty()) return fail(kind, 2, "The update feed lists no releases.");

    auto finish = lifetime_.weakly([this, kind] { endCycle(kind, std::nullopt); });
    if (auto update = newestUpdate(feed.items, settings_.currentVersion)) {
        presenter_->showUpdateAvailable(*update, settings_.currentVersion, std::move(finish));
    } else if (kind == UpdateCheckKind::userInitiated) {
        presenter_->showUpToDate(settings_.currentVersion, std::move(finish));
    } else {
        endCycle(kind, std::nullopt);
    }
}

// The user hears of a failure they asked about; a background check only logs it.
void AppcastUpdater::fail(UpdateCheckKind kind, int code, const std::string& reason) {
    log::warning(log::Category::net, "update check failed: " + reason);
    Error error{"AppcastUpdater", code, reason};
    if (kind == UpdateCheckKind::userInitiated) {
        presenter_->showCheckFailed(reason, lifetime_.weakly([this, kind, error] { endCycle(kind, error); }));
    } else {
        endCycle(kind, error);
    }
}

void AppcastUpdater::endCycle(UpdateCheckKind kind, std::optional<Error> error) {
    checking_ = false;
    if (delegate_) delegate_->updateCycleFinished(kind, error);
}

}  // namespace ovara::net
