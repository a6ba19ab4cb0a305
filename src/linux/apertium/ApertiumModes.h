#pragma once

#include <chrono>
#include <optional>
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
// clash), skipping names that are not a pair of Ovara languages.
std::vector<Mode> installedModes(const std::vector<std::string>& modeDirectories);

// The route from source to target: a direct mode, else one pivot through
// another language. Prefers direct, then the first pivot in language order.
std::optional<Route> findRoute(const std::vector<Mode>& modes, const std::string& source, const std::string& target);

// Debian packages known to provide Ovara's directions, with the directions.
struct KnownPackage {
    const char* package;
    const char* modeName;
    const char* source;
    const char* target;
};
const std::vector<KnownPackage>& knownPackages();
// The known modes (as if every known package were installed), for routes
// that could be installed.
std::vector<Mode> knownModes();

// The commands of a mode's null-flushing pipeline, as argument lists. Asks
// `apertium-wblank-mode -z` for the pipeline and splits it without a shell;
// anything beyond plain commands joined by '|' is refused. Throws
// std::runtime_error.
std::vector<Argv> pipelineCommands(const std::string& modePath, std::chrono::milliseconds timeout);
// The splitting step alone: "$1" becomes "-g" (unknown words marked), "$2"
// (the tagger's option) is left out.
std::vector<Argv> splitPipeline(const std::string& pipeline);

}  // namespace ovara::apertium
