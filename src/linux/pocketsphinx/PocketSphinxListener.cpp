/*
 * Turns captured float audio into 16 kHz mono 16-bit samples and drives the engine's shared
 * decoder with them. Audio in any other format goes through a soxr converter first. Each feed
 * claims the decoder, starting a fresh utterance when another listener held it or none was open.
 * It then reports interim text while the detector hears speech, a final text when speech stops,
 * and a no-speech signal once enough silent audio has passed. The last quarter second fed is kept
 * for whoever listens next, and finish() ends the open utterance.
 */
#include "linux/pocketsphinx/PocketSphinxListener.h"

#include <algorithm>
#include <cmath>

#include "runtime/Log.h"

namespace ovara::pocketsphinx {

namespace {

// The rate the int16 feed() assumes; the no-speech timeout is also multiplied by it to get a
// sample count.
constexpr double kDecoderRate = 16000;
// 4000 samples at 16000 Hz is 0.25 s, the window recentSamples() returns.
constexpr std::size_t kRecentSamples = 4000;

}  // namespace

PocketSphinxListener::PocketSphinxListener(PocketSphinxEngine& engine, PocketSphinxModel model, Options options,
                                           Handlers handlers)
    : engine_(engine), model_(std::move(model)), options_(options), handlers_(std::move(handlers)) {}

PocketSphinxListener::~PocketSphinxListener() {
    // Only a listener whose begin() got a decoder has anything to hand back to the engine.
    if (decoder_) engine_.release(*decoder_, this);
}

void PocketSphinxListener::begin(const std::vector<std::string>& hintWords) {
    // When the load throws, decoder_ keeps its old value (null at first), so feed() and finish()
    // do nothing.
    decoder_ = &engine_.decoder(model_);
    if (!hintWords.empty()) {
        // The claim result is ignored here; feed() claims again and checks inUtterance() before
        // decoding.
        engine_.claim(*decoder_, this);  // words are added between utterances
        decoder_->addHintWords(hintWords);
    }
}

bool PocketSphinxListener::convert(const PcmBuffer& buffer) {
    // saidUnusable_ limits the warning to once per listener.
    if (!audio_format::isUsable(buffer)) {
        log::warnOnce(saidUnusable_, log::Category::speech, "a captured buffer with no usable float audio was dropped");
        return false;
    }
    const auto& format = buffer.format();
    const std::uint32_t frames = buffer.frameLength();
    const float* mono = buffer.data();
    std::size_t count = frames;
    // Audio already at 16 kHz, mono and not interleaved is read in place; anything else is
    // resampled.
    if (format.sampleRate != kDecoderRate || format.channelCount != 1 || format.interleaved) {
        // The converter is rebuilt only when the input format changes, so resampler state carries
        // across buffers of one format.
        if (!converter_ || converter_->inputFormat() != format) {
            converter_ = resampling::SoxrAudioConverter::make(format, AudioFormat::monoFloat(kDecoderRate));
            if (!converter_) return dropUnconvertible(format);
        }
        // An empty capacity means the output size cannot be computed for these rates, and the
        // buffer is dropped.
        auto capacity = audio_format::outputCapacity(format.sampleRate, kDecoderRate, frames);
        if (!capacity) return dropUnconvertible(format);
        resampled_.resize(*capacity);
        auto written = converter_->convert(buffer, resampled_.data(), *capacity);
        if (!written) return dropUnconvertible(format);
        mono = resampled_.data();
        // The converter may write fewer frames than the capacity; only those are used.
        count = *written;
    }
    samples_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Clamp, then scale and round: 0.5 gives 16383.5, which lrint rounds to 16384 under the
        // default rounding; 1.5 clamps to 1.0 and gives 32767.
        const float v = std::clamp(mono[i], -1.0f, 1.0f) * 32767.0f;
        samples_[i] = static_cast<std::int16_t>(std::lrint(v));
    }
    return true;
}

// Returns false so each caller can drop the buffer with a single return.
bool PocketSphinxListener::dropUnconvertible(const AudioFormat& format) {
    log::warnOnce(saidUnconvertible_, log::Category::speech,
                  "audio at " + std::to_string(format.sampleRate) + " Hz with " + std::to_string(format.channelCount) +
                      " channels cannot be converted for the recogniser; it is dropped");
    return false;
}

void PocketSphinxListener::feed(const PcmBuffer& buffer) {
    // A resampler may emit no frames yet for a short buffer; nothing is decoded then.
    if (!convert(buffer) || samples_.empty()) return;
    feed(samples_.data(), samples_.size());
}

void PocketSphinxListener::feed(const std::int16_t* samples, std::size_t count) {
    // decoder_ stays null until begin() has loaded the decoder.
    if (!decoder_ || count == 0) return;
    // The claim comes first, so a listener that had to take the decoder over always restarts. The
    // speech flag and the last interim are reset, so text from an earlier utterance is never
    // compared or finalised.
    if (!engine_.claim(*decoder_, this) || !decoder_->inUtterance()) {
        decoder_->startUtterance();
        heardSpeech_ = false;
        lastInterim_.clear();
    }
    decoder_->process(samples, count);
    // recent_ is a sliding window: append, then keep only the newest 4000 samples.
    recent_.insert(recent_.end(), samples, samples + count);
    if (recent_.size() > kRecentSamples)
        recent_.erase(recent_.begin(), recent_.end() - static_cast<std::ptrdiff_t>(kRecentSamples));
    if (decoder_->inSpeech()) {
        heardSpeech_ = true;
        samplesWithoutSpeech_ = 0;
        if (!options_.reportInterim) return;
        std::string text = decoder_->hypothesis();
        // Only a changed, non-empty hypothesis goes out as interim text.
        if (!text.empty() && text != lastInterim_) {
            lastInterim_ = text;
            if (handlers_.interim) handlers_.interim(text);
        }
        return;
    }
    // Speech was heard and the detector no longer hears any. The utterance ends and the final text
    // is read. The next utterance opens at once, so the audio that follows keeps decoding.
    if (heardSpeech_) {
        // The detector has ended the utterance.
        decoder_->endUtterance();
        std::string text = decoder_->hypothesis();
        decoder_->startUtterance();
        heardSpeech_ = false;
        lastInterim_.clear();
        // An empty final falls through and these samples count as silence; a non-empty one returns
        // so they do not.
        if (!text.empty()) {
            if (handlers_.final) handlers_.final(text);
            return;
        }
    }
    // With a timeout of 5 s the threshold is 80000 samples; the counter resets after firing, so
    // noSpeech repeats every further 5 s of silence.
    samplesWithoutSpeech_ += count;
    if (options_.noSpeechTimeout > 0 &&
        static_cast<double>(samplesWithoutSpeech_) >= options_.noSpeechTimeout * kDecoderRate) {
        samplesWithoutSpeech_ = 0;
        if (handlers_.noSpeech) handlers_.noSpeech();
    }
}

void PocketSphinxListener::finish() {
    // When claim had to take the decoder over, the utterance in it is not this listener's, so
    // nothing is ended or reported.
    if (!decoder_ || !engine_.claim(*decoder_, this)) return;
    decoder_->endUtterance();
    // A final is read only when speech was heard since the utterance started, so a silent tail
    // reports nothing.
    std::string text = heardSpeech_ ? decoder_->hypothesis() : std::string();
    heardSpeech_ = false;
    lastInterim_.clear();
    if (!text.empty() && handlers_.final) handlers_.final(text);
}

}  // namespace ovara::pocketsphinx
