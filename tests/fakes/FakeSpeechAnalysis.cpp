/*
 * Implements fake speech analysis. The transcriber passes results to its subscriber when the test
 * calls emit. The analyzer drains an input stream into a buffer list and reports the end of its
 * analysis once. The services object records every transcriber locale and analyzer it makes. The
 * asset inventory scripts installation outcomes and traces each step in events. State reachable
 * from several threads sits behind each object's mutex. Callbacks are copied or moved out under
 * the lock and run after it is released, so a callback may call back into the same object.
 */
#include "fakes/FakeSpeechAnalysis.h"

#include <algorithm>

namespace ovara::fakes {

// The end callback is dropped, and a second subscribe replaces the first result callback.
void FakeSpeechTranscriber::subscribe(std::function<void(const TranscriptionResult&)> onResult,
                                      std::function<void(const std::optional<Error>&)>) {
    std::lock_guard lock(mutex_);
    onResult_ = std::move(onResult);
}

void FakeSpeechTranscriber::unsubscribe() {
    std::lock_guard lock(mutex_);
    onResult_ = nullptr;
}

bool FakeSpeechTranscriber::emit(const std::string& text, bool isFinal) {
    std::function<void(const TranscriptionResult&)> onResult;
    {
        std::lock_guard lock(mutex_);
        onResult = onResult_;
    }
    // Returning false lets a test tell that nobody is listening, for example after unsubscribe.
    if (!onResult) return false;
    onResult(TranscriptionResult{text, isFinal});
    return true;
}

bool FakeSpeechTranscriber::isSubscribed() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(onResult_);
}

void FakeSpeechAnalyzer::prepare(const std::optional<AudioFormat>& format) {
    // The throw comes before anything is stored, so a failed prepare leaves isPrepared false and
    // the earlier format unchanged.
    if (prepareError) throw ErrorException(*prepareError);
    std::lock_guard lock(mutex_);
    preparedFormat_ = format;
    prepared_ = true;
}

void FakeSpeechAnalyzer::analyze(std::shared_ptr<AnalyzerInputStream> input,
                                 std::function<void(const std::optional<Error>&)> done) {
    {
        std::lock_guard lock(mutex_);
        input_ = input;
        // done_ is stored before consumption starts, so an end of stream, a cancel or a fail
        // during consume finds it.
        done_ = std::move(done);
    }
    input->consume(
        [this](PcmBufferPtr buffer) {
            // The hook runs before the lock is taken, so it may call received() without
            // deadlocking, but the buffer it sees is not yet in that list.
            if (onReceive) onReceive(buffer);
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(buffer));
        },
        [this] {
            // This counts every end of stream, even after cancel has already reported the end.
            finishCount_.fetch_add(1);
            end(std::nullopt);
        });
    std::lock_guard lock(mutex_);
    // The stream is held only until consume returns.
    input_.reset();
}

void FakeSpeechAnalyzer::cancel() {
    cancelCount_.fetch_add(1);
    end(std::nullopt);
}

void FakeSpeechAnalyzer::fail(const Error& error) { end(error); }

void FakeSpeechAnalyzer::end(const std::optional<Error>& error) {
    std::function<void(const std::optional<Error>&)> done;
    {
        std::lock_guard lock(mutex_);
        // Taking done_ out and setting it to nullptr makes the end fire at most once across
        // finish, cancel and fail, and it makes isAnalysing false from then on.
        done = std::move(done_);
        done_ = nullptr;
    }
    if (done) done(error);
}

std::vector<PcmBufferPtr> FakeSpeechAnalyzer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::optional<AudioFormat> FakeSpeechAnalyzer::preparedFormat() const {
    std::lock_guard lock(mutex_);
    return preparedFormat_;
}

bool FakeSpeechAnalyzer::isPrepared() const {
    std::lock_guard lock(mutex_);
    return prepared_;
}

bool FakeSpeechAnalyzer::isAnalysing() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(done_);
}

std::shared_ptr<SpeechTranscriber> FakeSpeechAnalysisServices::makeTranscriber(const std::string& locale) {
    std::lock_guard lock(mutex_);
    transcriberLocales_.push_back(locale);
    return std::make_shared<FakeSpeechTranscriber>(locale);
}

std::shared_ptr<SpeechAnalyzer> FakeSpeechAnalysisServices::makeAnalyzer(
    std::shared_ptr<SpeechTranscriber> transcriber) {
    // The transcriber must come from makeTranscriber, because the cast is unchecked.
    auto analyzer =
        std::make_shared<FakeSpeechAnalyzer>(std::static_pointer_cast<FakeSpeechTranscriber>(std::move(transcriber)));
    std::lock_guard lock(mutex_);
    analyzers_.push_back(analyzer);
    return analyzer;
}

std::optional<AudioFormat> FakeSpeechAnalysisServices::bestAudioFormat(const SpeechTranscriber&) {
    // Every call is counted, and bestFormat is returned as set, nullopt included.
    bestFormatRequests_.fetch_add(1);
    return bestFormat;
}

std::shared_ptr<FakeSpeechAnalyzer> FakeSpeechAnalysisServices::lastAnalyzer() const {
    std::lock_guard lock(mutex_);
    return analyzers_.empty() ? nullptr : analyzers_.back();
}

std::vector<std::string> FakeSpeechAnalysisServices::transcriberLocales() const {
    std::lock_guard lock(mutex_);
    return transcriberLocales_;
}

bool FakeSpeechAssetInventory::release(const std::string& locale) {
    // Every call is logged, even for a locale that was never reserved; only the first matching
    // reservation is removed.
    events.push_back("release " + locale);
    released.push_back(locale);
    auto found = std::find(reserved.begin(), reserved.end(), locale);
    if (found == reserved.end()) return false;
    reserved.erase(found);
    return true;
}

namespace {

class FakeInstallation final : public AssetInstallationRequest {
public:
    FakeInstallation(FakeSpeechAssetInventory& inventory, std::string locale, bool fails)
        : inventory_(inventory), locale_(std::move(locale)), fails_(fails) {}
    void downloadAndInstall() override {
        // The download is logged before the failure check, so events shows the attempt even when
        // it throws; only a success reserves the locale.
        inventory_.events.push_back("download " + locale_);
        if (fails_) throw ErrorException(Error{"Assets", 1, "download failed"});
        inventory_.reserved.push_back(locale_);
    }

private:
    FakeSpeechAssetInventory& inventory_;
    std::string locale_;
    bool fails_;
};

}  // namespace

std::unique_ptr<AssetInstallationRequest> FakeSpeechAssetInventory::installationRequest(
    const SpeechTranscriber& transcriber) {
    // The request is logged before the outcome is chosen. nothingToInstall returns null, and
    // requestFails throws without creating a request.
    events.push_back("request " + transcriber.locale());
    switch (install) {
        case Install::nothingToInstall: return nullptr;
        case Install::requestFails: throw ErrorException(Error{"Assets", 2, "no request"});
        case Install::succeeds: return std::make_unique<FakeInstallation>(*this, transcriber.locale(), false);
        case Install::downloadFails: return std::make_unique<FakeInstallation>(*this, transcriber.locale(), true);
    }
    return nullptr;
}

}  // namespace ovara::fakes
