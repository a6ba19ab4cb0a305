#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linux/pocketsphinx/PocketSphinxDecoder.h"

namespace ovara::pocketsphinx {

// Finds PocketSphinx models on disk. A model is a directory <root>/<name>
// holding the acoustic model <name>/, the language model <name>.lm.bin and a
// pronunciation dictionary (cmudict-<name>.dict, or any .dict). Its name
// starts with the language code it serves ("en-us" serves every English
// locale). Roots, first match wins:
//   1. the directories in $OVARA_SPEECH_MODELS (colon-separated),
//   2. $XDG_DATA_HOME/ovara/speech-models (~/.local/share/ovara/speech-models),
//   3. /usr/share/pocketsphinx/model (Debian's pocketsphinx-en-us).
class PocketSphinxModels {
public:
    static std::vector<std::string> defaultSearchPath();

    explicit PocketSphinxModels(std::vector<std::string> searchPath = defaultSearchPath());

    // The model for the locale's language, if one is installed.
    std::optional<PocketSphinxModel> modelFor(const std::string& locale) const;
    // One locale identifier per installed language ("en-US" for "en-us").
    std::vector<std::string> installedLocales() const;
    const std::vector<PocketSphinxModel>& models() const { return models_; }

private:
    std::vector<PocketSphinxModel> models_;
};

}  // namespace ovara::pocketsphinx
