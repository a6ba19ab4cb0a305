#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AnalyzerInputStream.h"
#include "platform/AudioBuffer.h"
#include "runtime/Error.h"

namespace ovara {

// The speech analyzer as Ovara's platform offers it: a transcriber module
// for one locale, an analyzer that feeds it from an input stream, and the
// inventory of installed speech assets.

struct TranscriptionResult {
    std::string text;  // plain characters of the whole current result
    bool isFinal = false;
};

// Always configured with volatile and fast results and audio time ranges.
class SpeechTranscriber {
public:
    virtual ~SpeechTranscriber() = default;
    virtual const std::string& locale() const = 0;
    // The result sequence. onResult runs on the platform's thread for every
    // volatile and final result; onEnd runs once when the sequence ends, with
    // the error that ended it, if any. A second subscription replaces the first.
    virtual void subscribe(std::function<void(const TranscriptionResult&)> onResult,
                           std::function<void(const std::optional<Error>&)> onEnd) = 0;
    virtual void unsubscribe() = 0;
};

class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;
    // Blocks until the analyzer is ready for audio in `format`; throws
    // ErrorException when it cannot be.
    virtual void prepare(const std::optional<AudioFormat>& format) = 0;
    // Consumes the stream until it is finished or the analysis is cancelled,
    // then calls done (on any thread) with the error that ended it, if any.
    virtual void analyze(std::shared_ptr<AnalyzerInputStream> input,
                         std::function<void(const std::optional<Error>&)> done) = 0;
    // Ends the analysis; done is then called with nothing.
    virtual void cancel() = 0;
};

class SpeechAnalysisServices {
public:
    virtual ~SpeechAnalysisServices() = default;
    virtual std::vector<std::string> supportedLocales() = 0;
    virtual std::vector<std::string> installedLocales() = 0;
    virtual std::shared_ptr<SpeechTranscriber> makeTranscriber(const std::string& locale) = 0;
    virtual std::shared_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) = 0;
    // May block (it can load a model). Nothing when no format suits the transcriber.
    virtual std::optional<AudioFormat> bestAudioFormat(const SpeechTranscriber& transcriber) = 0;
};

// Downloads and installs the assets of a transcriber. Blocks; throws
// ErrorException on failure.
class AssetInstallationRequest {
public:
    virtual ~AssetInstallationRequest() = default;
    virtual void downloadAndInstall() = 0;
};

// The application's reservations of speech locales.
class SpeechAssetInventory {
public:
    virtual ~SpeechAssetInventory() = default;
    virtual std::vector<std::string> reservedLocales() = 0;
    // Returns whether the locale was reserved.
    virtual bool release(const std::string& locale) = 0;
    // Nothing when everything the transcriber needs is installed; throws
    // ErrorException when no request can be made. May block.
    virtual std::unique_ptr<AssetInstallationRequest> installationRequest(const SpeechTranscriber& transcriber) = 0;
};

}  // namespace ovara
