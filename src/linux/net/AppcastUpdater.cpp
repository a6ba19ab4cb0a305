#include "linux/net/AppcastUpdater.h"

#include "platform/WebAddress.h"
#include "linux/net/CurlRequest.h"

namespace ovara::net {

namespace {
AppcastUpdater::Settings withUsableFeed(AppcastUpdater::Settings settings) {
    if (settings.feedUrl && !isWebAddress(*settings.feedUrl)) settings.feedUrl.reset();
    return settings;
}
}  // namespace

AppcastUpdater::Settings AppcastUpdater::settings(const PreferencesStore& preferences, std::string currentVersion) {
    Settings settings;
    settings.currentVersion = std::move(currentVersion);
    if (auto feed = preferences.stringValue(kFeedUrlKey); feed && isWebAddress(*feed)) settings.feedUrl = std::move(*feed);
    return settings;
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
        HttpResponse response = httpGet(url, limits);
        // `this` is used only on the main queue, after checking it still exists.
        mainQueue_.post([this, kind, weak, response = std::move(response)] {
            if (weak.expired()) return;
            feedArrived(kind, response.ok(), response.ok() ? response.body : response.error);
        });
    });
}

void AppcastUpdater::feedArrived(UpdateCheckKind kind, bool fetched, const std::string& bodyOrError) {
    const bool user = kind == UpdateCheckKind::userInitiated;
    auto finish = [this, kind](std::optional<Error> error) {
        return lifetime_.weakly([this, kind, error] { endCycle(kind, error); });
    };
    if (!fetched) {
        Error error{"AppcastUpdater", 1, "The update feed could not be read: " + bodyOrError};
        if (user) {
            presenter_->showCheckFailed(bodyOrError, finish(error));
        } else {
            endCycle(kind, error);
        }
        return;
    }
    const auto items = parseAppcast(bodyOrError);
    if (items.empty()) {
        Error error{"AppcastUpdater", 2, "The update feed lists no releases."};
        if (user) {
            presenter_->showCheckFailed(error.localizedDescription, finish(error));
        } else {
            endCycle(kind, error);
        }
        return;
    }
    if (auto update = newestUpdate(items, settings_.currentVersion)) {
        presenter_->showUpdateAvailable(*update, settings_.currentVersion, finish(std::nullopt));
    } else if (user) {
        presenter_->showUpToDate(settings_.currentVersion, finish(std::nullopt));
    } else {
        endCycle(kind, std::nullopt);
    }
}

void AppcastUpdater::endCycle(UpdateCheckKind kind, std::optional<Error> error) {
    checking_ = false;
    if (delegate_) delegate_->updateCycleFinished(kind, error);
}

}  // namespace ovara::net
