// Runs on the PocketSphinx decode queue.
#include "linux/pocketsphinx/CepstralMeanFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "runtime/Log.h"

namespace ovara::pocketsphinx {

namespace fs = std::filesystem;

namespace {

void warnOnce(bool& said, const std::string& message) {
    if (said) return;
    said = true;
    log::warning(log::Category::speech, message);
}

}  // namespace

std::optional<std::vector<float>> parseCepstralMean(const std::string& text) {
    std::vector<float> mean;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(" \t\r\n");
        const auto last = item.find_last_not_of(" \t\r\n");
        if (first == std::string::npos) return std::nullopt;
        float value = 0;
        const char* begin = item.data() + first;
        const char* end = item.data() + last + 1;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
        mean.push_back(value);
    }
    if (mean.empty()) return std::nullopt;
    return mean;
}

std::string formatCepstralMean(const std::vector<float>& mean) {
    std::string text;
    char value[32];
    for (float v : mean) {
        std::snprintf(value, sizeof value, "%.3f", static_cast<double>(v));
        text += (text.empty() ? "" : ",") + std::string(value);
    }
    return text;
}

std::string CepstralMeanFile::defaultDirectory() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/ovara/speech";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ovara/speech";
    return {};
}

CepstralMeanFile::CepstralMeanFile(std::string directory) : directory_(std::move(directory)) {}

std::string CepstralMeanFile::pathFor(const PocketSphinxModel& model) const {
    return directory_.empty() ? std::string() : directory_ + "/" + model.name + ".cmn";
}

std::optional<std::vector<float>> CepstralMeanFile::load(const PocketSphinxModel& model) const {
    const std::string path = pathFor(model);
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return std::nullopt;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    auto mean = parseCepstralMean(text);
    if (!mean)
        warnOnce(saidUnreadable_, "the stored cepstral mean in " + path + " is unreadable; starting from the model's own");
    return mean;
}

void CepstralMeanFile::save(const PocketSphinxModel& model, const std::vector<float>& mean) {
    const std::string path = pathFor(model);
    if (path.empty() || mean.empty()) return;
    std::error_code ec;
    fs::create_directories(directory_, ec);
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << formatCepstralMean(mean) << '\n';
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            warnOnce(saidUnwritable_, "cannot write the cepstral mean to " + path + "; the next start adapts from scratch");
            return;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        warnOnce(saidUnwritable_,
                      "cannot replace " + path + ": " + ec.message() + "; the next start adapts from scratch");
    }
}

}  // namespace ovara::pocketsphinx
