#pragma once

#include <functional>
#include <string>
#include <vector>

#include "speech/SpeechModelPreloading.h"

// Main thread.
namespace ovara::fakes {

// A speech-model preparation the test plays the platform's part of.
class FakeSpeechModelPreloading final : public SpeechModelPreloading {
public:
    void preload(const std::string& locale, std::function<void()> onDownloadStart,
                 std::function<void()> onDownloadEnd) override {
        locales.push_back(locale);
        start = std::move(onDownloadStart);
        end = std::move(onDownloadEnd);
    }
    std::vector<std::string> locales;
    std::function<void()> start, end;
};

}  // namespace ovara::fakes
