// Runs on the PocketSphinx decode queue.
#include "linux/pocketsphinx/CepstralMeanFile.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/FileReplacement.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

namespace ovara::pocketsphinx {

namespace fs = std::filesystem;

namespace {

void warnOnce(bool& said, const std::string& message) {
    if (said) return;
    said = true;
    log::warning(log::Category::speech, message);
}

}  // namespace

namespace {

// What 16-bit audio can move the mean to. The model starts from c0 = 41;
// digital near-silence takes c0 down to about 7 and full-scale noise up to
// about 99, and the other coefficients stay within ±25 for speech and noise
// and reach ±121 only for pure tones. Anything past these bounds was not
// written by a decoder and would leave recognition deaf until it adapted.
constexpr float kEnergyLow = -40.0f, kEnergyHigh = 125.0f;
constexpr float kCoefficientBound = 150.0f;

bool plausible(std::size_t index, float value) {
    if (index == 0) return value >= kEnergyLow && value <= kEnergyHigh;
    return std::fabs(value) <= kCoefficientBound;
}

// Thirteen values as written are under 150 bytes; room for spaces and more coefficients.
constexpr off_t kLargestFile = 4096;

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
        if (ec != std::errc{} || ptr != end || !std::isfinite(value) || !plausible(mean.size(), value))
            return std::nullopt;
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
    if (path.empty()) return std::nullopt;
    auto refuse = [&](const std::string& why) -> std::optional<std::vector<float>> {
        warnOnce(saidUnreadable_, "the stored cepstral mean in " + path + " " + why + "; starting from the model's own");
        return std::nullopt;
    };
    // Non-blocking: a FIFO or device put there must not hold the start.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        return refuse(std::string("cannot be opened (") + std::strerror(error) + ")");
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse("is not a regular file");
    if (info.st_size > kLargestFile) return refuse("is too large (" + std::to_string(info.st_size) + " bytes)");
    std::string text(static_cast<std::size_t>(kLargestFile), '\0');
    const ssize_t n = ::read(fd.get(), text.data(), text.size());
    if (n < 0) return refuse(std::string("cannot be read (") + std::strerror(errno) + ")");
    text.resize(static_cast<std::size_t>(n));
    text = text.substr(0, text.find('\n'));
    auto mean = parseCepstralMean(text);
    if (!mean) return refuse("is not a list of plausible values: " + log::quoted(text));
    return mean;
}

void CepstralMeanFile::save(const PocketSphinxModel& model, const std::vector<float>& mean) {
    const std::string path = pathFor(model);
    if (path.empty() || mean.empty()) return;
    std::error_code ec;
    fs::create_directories(directory_, ec);
    // Rebuilt by the next utterance if lost, so not worth a sync on the decode queue.
    if (auto failure = files::replaceFile(path, formatCepstralMean(mean) + "\n", files::Durability::cached))
        warnOnce(saidUnwritable_, "cannot save the cepstral mean (" + *failure + "); the next start adapts from scratch");
}

}  // namespace ovara::pocketsphinx
