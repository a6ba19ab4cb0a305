#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "main/LinuxApplication.h"
#include "linux/qt/SettingsPreferencesStore.h"

namespace ovara::testing {

// Main thread. The shipped composition root with what a test must choose:
// a preferences file of its own (written before the app reads it), the main
// queue and the PulseAudio server. Removes its folder when done.
class ShippedApp {
public:
    using Preferences = std::initializer_list<std::pair<const char*, const char*>>;

    ShippedApp(MainQueue& queue, std::optional<std::string> pulseServer, Preferences preferences = {},
               AudioEngineFactory* microphoneEngines = nullptr)
        : folder_(makeFolder()) {
        const std::string file = folder_ + "/Ovara.json";
        {
            qt::SettingsPreferencesStore store(QString::fromStdString(file));
            for (const auto& [key, value] : preferences) store.setString(key, value);
        }
        app_ = std::make_unique<LinuxApplication>(LinuxApplicationOptions{.preferencesFile = file,
                                                                          .mainQueue = &queue,
                                                                          .pulseServer = std::move(pulseServer),
                                                                          .microphoneEngines = microphoneEngines});
    }
    ~ShippedApp() {
        app_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ShippedApp(const ShippedApp&) = delete;
    ShippedApp& operator=(const ShippedApp&) = delete;

    LinuxApplication& operator*() { return *app_; }
    LinuxApplication* operator->() { return app_.get(); }
    // Quits now: the application and every service go, in their order.
    void quit() { app_.reset(); }

private:
    static std::string makeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovara-app-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the app's preferences");
        return pattern;
    }

    std::string folder_;
    std::unique_ptr<LinuxApplication> app_;
};

}  // namespace ovara::testing
