#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "linux/apertium/ApertiumProcess.h"

namespace ovara::apertium {

// One installed translation direction: a mode file and the Ovara language
// codes at its two ends.
struct Mode {
    std::string name;  // "eng-spa", "es-pt_BR"
    std::string path;  // the .mode file
    std::string source;
    std::string target;
};

// The modes a translation runs through: one, or two through a pivot.
using Route = std::vector<Mode>;

// The Ovara language code of an Apertium language name ("eng", "pt_BR"), or
// none for languages Ovara does not offer. Mode names mix two- and
// three-letter codes; Portuguese input of either variant is Ovara's
// Portuguese, but only a "pt_BR" target produces it.
std::optional<std::string> ovaraCode(const std::string& apertiumLanguage);

// The installed modes in the given folders (earlier folders win on a name
// clash), skipping names that are not a pair of Ovara languages, folders and
// files other users can change, and modes whose programs are missing.
std::vector<Mode> installedModes(const std::vector<std::string>& modeDirectories);

// The route from source to target: a direct mode, else one pivot through
// another language. Prefers direct, then the first pivot in language order.
std::optional<Route> findRoute(const std::vector<Mode>& modes, const std::string& source, const std::string& target);

// Debian packages known to provide Ovara's directions, with the directions.
// Every route Debian 12 offers from or to English is here; the other pairs
// of the archive join no language Ovara lists to English.
struct KnownPackage {
    const char* package;
    const char* modeName;
    const char* source;
    const char* target;
    // A program the direction runs beyond Apertium's own, and its package
    // (cg-proc of cg3), or null.
    const char* program = nullptr;
    const char* programPackage = nullptr;
};
const std::vector<KnownPackage>& knownPackages();
// The known modes (as if every known package were installed), for routes
// that could be installed; a direction whose extra program is missing here
// cannot work and is left out.
std::vector<Mode> knownModes();

// Whether a program of that name is on PATH (or is that executable file).
bool programAvailable(const std::string& program);
// The first program the mode file runs that is not on this system, if any.
// `seen`, when given, remembers the programs already looked up.
std::optional<std::string> missingProgram(const std::string& modePath, std::map<std::string, bool>* seen = nullptr);

// The commands of a mode's null-flushing pipeline, as argument lists. Asks
// `apertium-wblank-mode -z` for the pipeline and splits it without a shell;
// anything beyond plain commands joined by '|' is refused. Throws
// std::runtime_error, also at once when `stop` is requested.
std::vector<Argv> pipelineCommands(const std::string& modePath, std::chrono::milliseconds timeout,
                                   std::stop_token stop = {});
// The splitting step alone: "$1" becomes "-n" (generation leaves unknown
// words unmarked), "$2" (the tagger's option) is left out.
std::vector<Argv> splitPipeline(const std::string& pipeline);

}  // namespace ovara::apertium
