#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "runtime/Error.h"

namespace ovara {

// How the platform should trade quality for speed.
enum class TranslationStrategy { highFidelity, lowLatency };

// What a translation session is made for. Languages are Ovara's language
// codes ("en", "pt-BR").
struct TranslationSessionConfiguration {
    std::string source;
    std::string target;
    std::optional<TranslationStrategy> preferredStrategy;

    friend bool operator==(const TranslationSessionConfiguration&, const TranslationSessionConfiguration&) = default;
};

// Either the translated text or why there is none.
using TranslationOutcome = std::variant<std::string, Error>;

// A session that translates from its configuration's source to its target.
// Thread-safe; translate() returns at once and calls the completion exactly
// once, on a thread of the session's choosing.
class TranslationSession {
public:
    virtual ~TranslationSession() = default;
    virtual const TranslationSessionConfiguration& configuration() const = 0;
    virtual void translate(const std::string& text, std::function<void(TranslationOutcome)> completion) = 0;
};
using TranslationSessionPtr = std::shared_ptr<TranslationSession>;

// What the platform says about a directed pair.
enum class LanguageAvailabilityStatus { installed, supported, unsupported };

// The platform's on-device translation. Completions may run on any thread.
class TranslationServices {
public:
    virtual ~TranslationServices() = default;

    // A session for the configuration. The session prepares itself in the
    // background; requests made meanwhile wait for it.
    virtual TranslationSessionPtr makeSession(const TranslationSessionConfiguration& configuration) = 0;

    // Downloads what the pair needs; the completion gets the error, if any.
    virtual void prepareTranslation(const TranslationSessionConfiguration& configuration,
                                    std::function<void(std::optional<Error>)> completion) = 0;

    // Whether source -> target is installed, could be installed, or neither.
    virtual void languageStatus(const std::string& source, const std::string& target,
                                std::optional<TranslationStrategy> strategy,
                                std::function<void(LanguageAvailabilityStatus)> completion) = 0;
};

}  // namespace ovara
