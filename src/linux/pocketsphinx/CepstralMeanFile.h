#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linux/pocketsphinx/PocketSphinxDecoder.h"

namespace ovara::pocketsphinx {

// Keeps a decoder's cepstral mean between runs, one small text file per model
// in the user's data folder ($XDG_DATA_HOME/ovara/speech/<model>.cmn). Without
// it every new process starts from the model's generic mean and its first
// sentence is recognised worse. Used on the decode queue only.
class CepstralMeanFile {
public:
    static std::string defaultDirectory();

    explicit CepstralMeanFile(std::string directory = defaultDirectory());

    // The stored mean; nothing when there is none or it cannot be trusted:
    // only a small regular file of plausible values is read, anything else
    // (a FIFO, a huge file, values no audio gives) is logged once and ignored.
    std::optional<std::vector<float>> load(const PocketSphinxModel& model) const;
    // Replaces the stored mean atomically; a failure is logged once.
    void save(const PocketSphinxModel& model, const std::vector<float>& mean);

    std::string pathFor(const PocketSphinxModel& model) const;

private:
    std::string directory_;
    mutable bool saidUnreadable_ = false;
    bool saidUnwritable_ = false;
};

// "41.00,-5.29,..." as PocketSphinx's -cmninit writes it; nothing unless every
// value is a finite number within what 16-bit audio can produce.
std::optional<std::vector<float>> parseCepstralMean(const std::string& text);
std::string formatCepstralMean(const std::vector<float>& mean);

}  // namespace ovara::pocketsphinx
