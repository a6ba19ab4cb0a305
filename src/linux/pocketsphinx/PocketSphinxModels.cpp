/*
 * Scans each search-path root for model directories and keeps one model per language code: the
 * first found in path order. modelIn derives every file path from the directory name. It requires
 * the acoustic model directory and the binary language model, and falls back to any .dict file
 * when the named dictionary is missing. Filesystem errors go into error_code values, so an
 * unreadable root or entry is skipped rather than thrown. Both locale lookup and the
 * installed-locale list work through the language code.
 */
#include "linux/pocketsphinx/PocketSphinxModels.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "values/LocaleIdentifier.h"

namespace ovara::pocketsphinx {

namespace fs = std::filesystem;

namespace {

// For a directory named en-us, the paths are en-us/en-us, en-us/en-us.lm.bin and
// en-us/cmudict-en-us.dict. A name that does not parse as a language code is no model.
std::optional<PocketSphinxModel> modelIn(const fs::path& dir) {
    std::error_code ec;
    const std::string name = dir.filename().string();
    auto code = locale_id::languageCode(name);
    if (!code) return std::nullopt;
    PocketSphinxModel model{name, *code, (dir / name).string(), (dir / (name + ".lm.bin")).string(),
                            (dir / ("cmudict-" + name + ".dict")).string()};
    // A check that fails with an error returns false, so the directory is rejected.
    if (!fs::is_directory(model.acousticModel, ec) || !fs::is_regular_file(model.languageModel, ec)) return std::nullopt;
    if (!fs::is_regular_file(model.dictionary, ec)) {
        model.dictionary.clear();
        // The first .dict the iterator yields wins; directory iteration order is unspecified.
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() == ".dict") {
                model.dictionary = entry.path().string();
                break;
            }
        if (model.dictionary.empty()) return std::nullopt;
    }
    return model;
}

std::string localeName(const PocketSphinxModel& model) {
    std::string locale = model.name;
    // Everything after the first '-' or '_' is upper-cased: "en-us" gives "en-US" and "pt_br"
    // gives "pt-BR".
    auto dash = locale.find_first_of("-_");
    if (dash == std::string::npos) return locale;
    locale[dash] = '-';
    for (std::size_t i = dash + 1; i < locale.size(); ++i)
        locale[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i])));
    return locale;
}

}  // namespace

std::vector<std::string> PocketSphinxModels::defaultSearchPath() {
    std::vector<std::string> path;
    // Colon-separated, with empty segments skipped: "a::b" gives a and b. These roots come first.
    if (const char* extra = std::getenv("OVARA_SPEECH_MODELS")) {
        std::istringstream in(extra);
        std::string dir;
        while (std::getline(in, dir, ':'))
            if (!dir.empty()) path.push_back(dir);
    }
    // XDG_DATA_HOME is used when set and non-empty; HOME is used otherwise, never both.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        path.push_back(std::string(data) + "/ovara/speech-models");
    else if (const char* home = std::getenv("HOME"); home && *home)
        path.push_back(std::string(home) + "/.local/share/ovara/speech-models");
    // The system directory is always searched, and always last.
    path.push_back("/usr/share/pocketsphinx/model");
    return path;
}

PocketSphinxModels::PocketSphinxModels(std::vector<std::string> searchPath) {
    for (const auto& root : searchPath) {
        std::error_code ec;
        // A root that is missing or unreadable leaves ec set and the loop empty.
        for (const auto& entry : fs::directory_iterator(root, ec)) {
            if (!entry.is_directory(ec)) continue;
            auto model = modelIn(entry.path());
            if (!model) continue;
            bool known = false;
            // An earlier root, or an earlier entry in one root, shadows any later model for the
            // same language.
            for (const auto& m : models_) known = known || m.languageCode == model->languageCode;
            if (!known) models_.push_back(*model);
        }
    }
}

std::optional<PocketSphinxModel> PocketSphinxModels::modelFor(const std::string& locale) const {
    // The locale is reduced to its language code, so "en-GB" finds an "en-us" model.
    auto code = locale_id::languageCode(locale);
    if (!code) return std::nullopt;
    for (const auto& m : models_)
        if (m.languageCode == *code) return m;
    return std::nullopt;
}

std::vector<std::string> PocketSphinxModels::installedLocales() const {
    std::vector<std::string> locales;
    for (const auto& m : models_) locales.push_back(localeName(m));
    return locales;
}

}  // namespace ovara::pocketsphinx
