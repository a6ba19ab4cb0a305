#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Error.h"

namespace ovara {

// The error made from a caught audio-engine exception, with the details that
// do not fit Error.
struct TrappedError {
    Error error;                                 // domain = name, code 0, description = reason
    std::optional<std::string> exceptionName;    // only when the exception had one
    std::vector<std::string> callStackSymbols;   // first 12 at most; empty when it had none
};

// Runs engine calls that report failure by throwing AudioEngineException and
// turns such an exception into an ordinary error.
class ExceptionTrap {
public:
    static inline const std::string kFallbackDomain = "AudioEngineException";
    static inline const std::string kFallbackDescription = "The audio engine raised an exception.";
    static constexpr std::size_t kMaxCallStackSymbols = 12;

    // True when the block ran to its end. Otherwise stores the error in
    // `error` (when given) and returns false. Other exceptions pass through.
    static bool execute(const std::function<void()>& block, TrappedError* error);
};

}  // namespace ovara
