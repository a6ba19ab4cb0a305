/*
 * Wraps one PocketSphinx decoder: load() joins the model's paths and the tuning pairs into
 * arguments, parses them into a configuration and initialises the decoder from it. An utterance
 * flag guards start, process and end, and every end through endUtterance() calls the registered
 * handler. Hint words absent from the dictionary are added when they are hyphenated compounds of
 * known words, their phones joined from the parts. The cepstral mean is read and replaced through
 * the decoder's live normalisation state.
 */
#include "linux/pocketsphinx/PocketSphinxDecoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <sstream>

#include "runtime/Error.h"
#include "runtime/Log.h"

namespace ovara::pocketsphinx {

namespace {

// Frees the configuration on every way out of load(), throws included.
struct ConfigDeleter {
    void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};

// The cast to unsigned char keeps std::tolower away from negative char values, which it does not
// accept.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Empty pieces are dropped, so "a--b" and "-a-b-" both give {"a", "b"}.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

void silenceSphinxLog() {
    // Sphinxbase logs to one FILE for the whole process. "-logfn" would
    // replace it, closing the old one, at every ps_init, under the feet of a
    // decoder logging on another thread; off once, it is only ever read.
    static std::once_flag silenced;
    // call_once makes concurrent first loads on different threads switch the log off exactly once.
    std::call_once(silenced, [] { err_set_logfp(nullptr); });
}

void PocketSphinxDecoder::Deleter::operator()(ps_decoder_s* ps) const { ps_free(ps); }

std::unique_ptr<PocketSphinxDecoder> PocketSphinxDecoder::load(const PocketSphinxModel& model,
                                                               const std::vector<std::string>& tuning) {
    silenceSphinxLog();
    // argv points into the strings of args, which therefore stays alive through parsing. The
    // tuning pairs follow the model paths; arguments the library does not accept leave config
    // null, giving error 1.
    std::vector<std::string> args = {"-hmm", model.acousticModel, "-lm", model.languageModel,
                                     "-dict", model.dictionary};
    args.insert(args.end(), tuning.begin(), tuning.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::unique_ptr<cmd_ln_t, ConfigDeleter> config(
        cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE));
    if (!config) throw ErrorException(Error{"PocketSphinx", 1, "The speech model settings are not valid."});
    std::unique_ptr<ps_decoder_s, Deleter> ps(ps_init(config.get()));
    if (!ps)
        throw ErrorException(Error{"PocketSphinx", 2, "The speech model in " + model.acousticModel + " could not be loaded."});
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<PocketSphinxDecoder>(new PocketSphinxDecoder(model, std::move(ps)));
}

PocketSphinxDecoder::PocketSphinxDecoder(PocketSphinxModel model, std::unique_ptr<ps_decoder_s, Deleter> ps)
    : model_(std::move(model)), ps_(std::move(ps)) {}

PocketSphinxDecoder::~PocketSphinxDecoder() {
    // Calls ps_end_utt directly, so onUtteranceEnd_ does not run here.
    if (inUtterance_) ps_end_utt(ps_.get());
}

std::string PocketSphinxDecoder::pronunciation(const std::string& word) const {
    // The returned phone string belongs to us and is freed with ckd_free. An unknown word gives
    // the empty string, which every caller treats as unknown.
    char* phones = ps_lookup_word(ps_.get(), word.c_str());
    if (!phones) return {};
    std::string result(phones);
    ckd_free(phones);
    return result;
}

// Example: "Well-Known" is lowercased; if "well-known" is not in the dictionary, it is true only
// when both "well" and "known" are. An unknown word without a hyphen is false.
bool PocketSphinxDecoder::canPronounce(const std::string& word) const {
    const std::string w = lowercase(word);
    if (!pronunciation(w).empty()) return true;
    auto parts = split(w, '-');
    if (parts.size() < 2) return false;
    return std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return !pronunciation(p).empty(); });
}

// Each hint is lowercased and split at spaces. For a compound such as "ice-cream", with "ice" as
// "AY S" and "cream" as "K R IY M", the phones become "AY S K R IY M"; one unknown part drops the
// token. Repeated tokens are queued once.
std::vector<std::string> PocketSphinxDecoder::addHintWords(const std::vector<std::string>& hints) {
    std::vector<std::pair<std::string, std::string>> toAdd;
    for (const auto& hint : hints)
        for (const auto& token : split(lowercase(hint), ' ')) {
            if (!pronunciation(token).empty()) continue;  // already known
            auto parts = split(token, '-');
            if (parts.size() < 2) continue;
            std::string phones;
            for (const auto& p : parts) {
                const std::string ph = pronunciation(p);
                if (ph.empty()) {
                    phones.clear();
                    break;
                }
                phones += (phones.empty() ? "" : " ") + ph;
            }
            if (!phones.empty() && std::none_of(toAdd.begin(), toAdd.end(), [&](auto& a) { return a.first == token; }))
                toAdd.emplace_back(token, phones);
        }
    std::vector<std::string> added;
    // Words can only be added between utterances.
    if (toAdd.empty() || inUtterance_) return added;
    for (std::size_t i = 0; i < toAdd.size(); ++i) {
        // Only the last word passes TRUE to ps_add_word, so the search is updated once for the
        // whole batch rather than once per word.
        const bool last = i + 1 == toAdd.size();
        if (ps_add_word(ps_.get(), toAdd[i].first.c_str(), toAdd[i].second.c_str(), last ? TRUE : FALSE) >= 0)
            added.push_back(toAdd[i].first);
        else
            log::warning(log::Category::speech, "PocketSphinx did not take the hint word \"" + toAdd[i].first + "\"");
    }
    return added;
}

bool PocketSphinxDecoder::startUtterance() {
    // An utterance still open is ended first, so its end handler runs before the new one begins.
    // After a failed start, process() drops all audio.
    if (inUtterance_) endUtterance();
    inUtterance_ = ps_start_utt(ps_.get()) >= 0;
    if (!inUtterance_)
        log::warnOnce(saidStartFailed_, log::Category::speech,
                      "PocketSphinx could not start an utterance with " + model_.name + "; audio is dropped");
    return inUtterance_;
}

bool PocketSphinxDecoder::process(const std::int16_t* samples, std::size_t count) {
    if (!inUtterance_) return false;
    // With both flags FALSE, the search runs on every block and the samples are taken as part of a
    // stream.
    if (ps_process_raw(ps_.get(), samples, count, FALSE, FALSE) >= 0) return true;
    log::warnOnce(saidProcessFailed_, log::Category::speech,
                  "PocketSphinx rejected " + std::to_string(count) + " samples; they are dropped");
    return false;
}

// Outside an utterance the library is not asked.
bool PocketSphinxDecoder::inSpeech() const { return inUtterance_ && ps_get_in_speech(ps_.get()) != 0; }

std::string PocketSphinxDecoder::hypothesis() const {
    int32 score = 0;
    // The score is fetched and ignored; no hypothesis gives the empty string.
    const char* hyp = ps_get_hyp(ps_.get(), &score);
    return hyp ? std::string(hyp) : std::string();
}

void PocketSphinxDecoder::endUtterance() {
    if (!inUtterance_) return;
    if (ps_end_utt(ps_.get()) < 0) log::warning(log::Category::speech, "PocketSphinx could not end an utterance");
    // The flag is cleared, and the handler runs, even when ps_end_utt fails.
    inUtterance_ = false;
    if (onUtteranceEnd_) onUtteranceEnd_(*this);
}

std::vector<float> PocketSphinxDecoder::cepstralMean() const {
    feat_t* features = ps_get_feat(ps_.get());
    // Without normalisation state, or with a vector length of zero or less, the result is empty;
    // otherwise it holds one value per coefficient, converted element by element to float.
    if (!features || !features->cmn_struct || features->cmn_struct->veclen <= 0) return {};
    std::vector<mfcc_t> mean(static_cast<std::size_t>(features->cmn_struct->veclen));
    cmn_live_get(features->cmn_struct, mean.data());
    return std::vector<float>(mean.begin(), mean.end());
}

bool PocketSphinxDecoder::setCepstralMean(const std::vector<float>& mean) {
    feat_t* features = ps_get_feat(ps_.get());
    if (!features || !features->cmn_struct) return false;
    // A mean of another length than the model's vector (one stored for a different model, say) or
    // holding NaN or infinity is refused with false, so the caller can log it; ranges are not
    // checked here.
    if (mean.size() != static_cast<std::size_t>(features->cmn_struct->veclen)) return false;
    if (!std::all_of(mean.begin(), mean.end(), [](float v) { return std::isfinite(v); })) return false;
    std::vector<mfcc_t> values(mean.begin(), mean.end());
    cmn_live_set(features->cmn_struct, values.data());
    return true;
}

}  // namespace ovara::pocketsphinx
