/*
 * Maps Apertium mode files to Ovara language directions and turns a mode's pipeline into argument
 * lists run without a shell. installedModes() scans folders and files that pass untrustedReason(),
 * keeping modes whose name splits into two different Ovara languages and whose programs are
 * present; findRoute() then picks a direct mode or a two-leg route through a pivot. knownModes()
 * gives the same shape from the package table for directions not installed. pipelineCommands()
 * asks apertium-wblank-mode for the pipeline and splitPipeline() parses it, refusing anything
 * beyond words, quotes and '|'.
 */
#include "linux/apertium/ApertiumModes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "linux/apertium/ApertiumFolderTrust.h"
#include "values/SupportedLanguage.h"

namespace ovara::apertium {

namespace {

// Built once on first call; lookups are exact, so an unlisted regional suffix gets no code.
const std::map<std::string, std::string>& languageNames() {
    // Apertium's names (ISO 639-1 and 639-3, with regional variants).
    static const std::map<std::string, std::string> names = {
        {"ara", "ar"}, {"ar", "ar"},     {"zho", "zh-Hans"}, {"cmn", "zh-Hans"}, {"zh", "zh-Hans"},
        {"nld", "nl"}, {"nl", "nl"},     {"eng", "en"},      {"en", "en"},       {"eng_US", "en"},
        {"en_US", "en"}, {"eng_GB", "en"}, {"en_GB", "en"},  {"fra", "fr"},      {"fr", "fr"},
        {"deu", "de"}, {"de", "de"},     {"hin", "hi"},      {"hi", "hi"},       {"ind", "id"},
        {"id", "id"},  {"ita", "it"},    {"it", "it"},       {"jpn", "ja"},      {"ja", "ja"},
        {"kor", "ko"}, {"ko", "ko"},     {"pol", "pl"},      {"pl", "pl"},       {"por_BR", "pt-BR"},
        {"por", "pt-BR"}, {"pt", "pt-BR"},
        {"pt_BR", "pt-BR"}, {"rus", "ru"}, {"ru", "ru"},     {"spa", "es"},      {"es", "es"},
        {"tha", "th"}, {"th", "th"},     {"tur", "tr"},      {"tr", "tr"},       {"ukr", "uk"},
        {"uk", "uk"},  {"vie", "vi"},    {"vi", "vi"},
    };
    return names;
}

// Splits "eng-spa" or "es-pt_BR" into its two language names.
std::optional<std::pair<std::string, std::string>> splitModeName(const std::string& name) {
    // Exactly one dash: "eng-spa" gives {"eng","spa"}, while "a-b-c" and "engspa" give none.
    auto dash = name.find('-');
    if (dash == std::string::npos || name.find('-', dash + 1) != std::string::npos) return std::nullopt;
    return std::pair{name.substr(0, dash), name.substr(dash + 1)};
}

// Plain variants before regional ones, so "spa-eng" wins over "spa-eng_US".
bool preferredName(const Mode& a, const Mode& b) {
    // Regional means an underscore anywhere in the whole name; ties fall back to plain string
    // order.
    bool aRegional = a.name.find('_') != std::string::npos;
    bool bRegional = b.name.find('_') != std::string::npos;
    if (aRegional != bRegional) return !aRegional;
    return a.name < b.name;
}

const Mode* direct(const std::vector<Mode>& modes, const std::string& source, const std::string& target) {
    const Mode* best = nullptr;
    for (const auto& m : modes) {
        // Several modes can share both ends ("spa-eng" and "spa-eng_US" both give es to en);
        // preferredName picks one whatever the vector order.
        if (m.source == source && m.target == target && (!best || preferredName(m, *best))) best = &m;
    }
    return best;
}

}  // namespace

std::optional<std::string> ovaraCode(const std::string& apertiumLanguage) {
    const auto& names = languageNames();
    auto it = names.find(apertiumLanguage);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// seen spans all folders, so a name found earlier shadows later ones; programs caches PATH lookups
// across every mode file.
std::vector<Mode> installedModes(const std::vector<std::string>& modeDirectories) {
    std::vector<Mode> modes;
    std::set<std::string> seen;
    std::map<std::string, bool> programs;
    for (const auto& directory : modeDirectories) {
        // A mode names the programs Ovara runs: only from folders no other user can change.
        if (untrustedReason(directory)) continue;
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
            if (entry.path().extension() == ".mode" && !untrustedReason(entry.path().string())) {
                files.push_back(entry.path());
            }
        }
        // Sorted so the result order does not follow directory listing order.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::string name = file.stem().string();
            auto sides = splitModeName(name);
            if (!sides || seen.contains(name)) continue;
            // Plain Portuguese output is European; Ovara's Portuguese is Brazil's.
            if (sides->second == "pt" || sides->second == "por") continue;
            auto source = ovaraCode(sides->first);
            auto target = ovaraCode(sides->second);
            // A mode between two variants of one language, as "eng_US-eng_GB" (both en), is
            // dropped.
            if (!source || !target || *source == *target) continue;
            if (missingProgram(file.string(), &programs)) continue;
            seen.insert(name);
            modes.push_back({name, file.string(), *source, *target});
        }
    }
    return modes;
}

// Pivots follow language::allCases() order, skipping both ends; a route needs both legs, each
// chosen by direct()'s preference.
std::optional<Route> findRoute(const std::vector<Mode>& modes, const std::string& source, const std::string& target) {
    if (const Mode* m = direct(modes, source, target)) return Route{*m};
    for (SupportedLanguage language : language::allCases()) {
        std::string pivot(language::rawValue(language));
        if (pivot == source || pivot == target) continue;
        const Mode* first = direct(modes, source, pivot);
        const Mode* second = first ? direct(modes, pivot, target) : nullptr;
        if (first && second) return Route{*first, *second};
    }
    return std::nullopt;
}

const std::vector<KnownPackage>& knownPackages() {
    static const std::vector<KnownPackage> packages = {
        {"apertium-eng-spa", "eng-spa", "en", "es"},   {"apertium-eng-spa", "spa-eng", "es", "en"},
        {"apertium-es-pt", "es-pt_BR", "es", "pt-BR"}, {"apertium-es-pt", "pt-es", "pt-BR", "es"},
        {"apertium-fr-es", "fr-es", "fr", "es"},       {"apertium-fr-es", "es-fr", "es", "fr"},
        {"apertium-spa-ita", "spa-ita", "es", "it"},
        {"apertium-spa-ita", "ita-spa", "it", "es", "cg-proc", "cg3"},
        {"apertium-rus-ukr", "rus-ukr", "ru", "uk", "cg-proc", "cg3"},
        {"apertium-rus-ukr", "ukr-rus", "uk", "ru", "cg-proc", "cg3"},
    };
    return packages;
}

std::vector<Mode> knownModes() {
    std::vector<Mode> modes;
    for (const auto& p : knownPackages()) {
        // Only the extra program is looked up; path stays empty since no mode file exists yet.
        if (p.program && !programAvailable(p.program)) continue;
        modes.push_back({p.modeName, {}, p.source, p.target});
    }
    return modes;
}

// Searches like a shell: a name with '/' is tested directly, else each PATH entry, an empty one
// meaning the current folder, with "/usr/bin:/bin" when PATH is unset. Example: PATH "/a::/b"
// tries /a/x, ./x, /b/x.
bool programAvailable(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// An unreadable file gives empty text, which splitPipeline() refuses as an empty command, so it
// reports nothing missing.
std::optional<std::string> missingProgram(const std::string& modePath, std::map<std::string, bool>* seen) {
    std::ifstream in(modePath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Argv> commands;
    try {
        commands = splitPipeline(text);
    } catch (const std::exception&) {
        return std::nullopt;  // judged when the session reads it, with the reason
    }
    for (const auto& command : commands) {
        // splitPipeline() throws rather than return an empty command, so every command has a
        // front().
        const std::string& program = command.front();
        auto known = seen ? seen->find(program) : std::map<std::string, bool>::iterator();
        // A cached answer is reused; otherwise PATH is searched and the answer stored, missing
        // programs included.
        const bool available = seen && known != seen->end() ? known->second : programAvailable(program);
        if (seen) (*seen)[program] = available;
        if (!available) return program;
    }
    return std::nullopt;
}

// Backslash escapes one character, single quotes keep text literally, double quotes only without
// $, ` or backslash; blanks end words and '|' opens a command. Example: "lt-proc -z '$x' | cg-proc
// $1" gives {lt-proc,-z,$x} and {cg-proc,-n}.
std::vector<Argv> splitPipeline(const std::string& pipeline) {
    std::vector<Argv> commands(1);
    std::string word;
    bool inWord = false;
    bool variable = false;  // an unquoted '$' in the word
    auto endWord = [&] {
        if (!inWord) return;
        if (variable && word == "$1") {
            // Generation without unknown-word marks, as "apertium -u" asks:
            // a mark glued to a word ("31.*ª") cannot be told from text.
            commands.back().push_back("-n");
        } else if (variable && word == "$2") {
            // the tagger's option: left out
        } else if (variable) {
            throw std::runtime_error("unexpected variable in mode: " + word);
        } else {
            commands.back().push_back(word);
        }
        word.clear();
        inWord = false;
        variable = false;
    };
    for (std::size_t i = 0; i < pipeline.size(); ++i) {
        char c = pipeline[i];
        // A backslash before a newline or at the very end is no escape; it falls through to the
        // syntax check, which refuses it.
        if (c == '\\' && i + 1 < pipeline.size() && pipeline[i + 1] != '\n') {
            word.push_back(pipeline[++i]);  // as in "'o'\\''brien'"
            inWord = true;
        } else if (c == '\'') {
            auto close = pipeline.find('\'', i + 1);
            if (close == std::string::npos) throw std::runtime_error("unbalanced quote in mode");
            // Quoted and plain pieces next to each other join one word, since inWord stays set
            // until a blank or '|'.
            word.append(pipeline, i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '"') {
            auto close = pipeline.find('"', i + 1);
            if (close == std::string::npos) throw std::runtime_error("unbalanced quote in mode");
            std::string quoted = pipeline.substr(i + 1, close - i - 1);
            if (quoted.find_first_of("$`\\") != std::string::npos) throw std::runtime_error("unsupported quoting in mode");
            word += quoted;
            inWord = true;
            i = close;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            endWord();
        } else if (c == '|') {
            endWord();
            // endWord() runs first, so a '|' at the start or right after another '|' is refused.
            if (commands.back().empty()) throw std::runtime_error("empty command in mode");
            commands.emplace_back();
        } else if (std::string_view(";&<>`(){}\\*?").find(c) != std::string_view::npos) {
            throw std::runtime_error(std::string("unsupported shell syntax in mode: ") + c);
        } else {
            if (c == '$') variable = true;
            word.push_back(c);
            inWord = true;
        }
    }
    endWord();
    // Empty input or a trailing '|' leaves the last command empty and is refused.
    if (commands.back().empty()) throw std::runtime_error("empty command in mode");
    return commands;
}

std::vector<Argv> pipelineCommands(const std::string& modePath, std::chrono::milliseconds timeout,
                                   std::stop_token stop) {
    auto pipeline = runForOutput({"apertium-wblank-mode", "-z", modePath}, timeout, {}, std::move(stop));
    // No output, or output of blanks only, counts as a mode that cannot be read.
    if (!pipeline || pipeline->find_first_not_of(" \n\t") == std::string::npos) {
        throw std::runtime_error("cannot read the mode " + modePath);
    }
    return splitPipeline(*pipeline);
}

}  // namespace ovara::apertium
