#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/PreferencesStore.h"
#include "platform/SpeechAnalysisServices.h"
#include "linux/pocketsphinx/PocketSphinxEngine.h"

namespace ovara::pocketsphinx {

// The speech analyzer on PocketSphinx. The supported and installed locales
// are the models on disk; the best format is 16 kHz mono float. Analysis is
// continuous: every utterance that voice-activity detection ends becomes a
// final result, with volatile results while it is spoken.
class PocketSphinxAnalysisServices final : public SpeechAnalysisServices {
public:
    explicit PocketSphinxAnalysisServices(PocketSphinxEngine& engine) : engine_(engine) {}

    std::vector<std::string> supportedLocales() override;
    std::vector<std::string> installedLocales() override;
    // Also starts loading the locale's model.
    std::shared_ptr<SpeechTranscriber> makeTranscriber(const std::string& locale) override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechTranscriber> transcriber) override;
    // Waits for the locale's model to load, so a preload warms it up.
    std::optional<AudioFormat> bestAudioFormat(const SpeechTranscriber& transcriber) override;

private:
    PocketSphinxEngine& engine_;
};

// Reservations of speech locales, kept in the preferences store. Models are
// installed by hand (see PocketSphinxModels); a locale without one has
// nothing to download it from.
class PocketSphinxAssetInventory final : public SpeechAssetInventory {
public:
    static constexpr const char* kReservedLocalesKey = "speechReservedLocales";

    PocketSphinxAssetInventory(const PocketSphinxModels& models, PreferencesStore& preferences)
        : models_(models), preferences_(preferences) {}

    std::vector<std::string> reservedLocales() override;
    bool release(const std::string& locale) override;
    // Nothing to install (and the locale is reserved) when its model is
    // there; otherwise a request whose download fails with a clear error.
    std::unique_ptr<AssetInstallationRequest> installationRequest(const SpeechTranscriber& transcriber) override;

private:
    void store(const std::vector<std::string>& locales);

    const PocketSphinxModels& models_;
    PreferencesStore& preferences_;
};

}  // namespace ovara::pocketsphinx
