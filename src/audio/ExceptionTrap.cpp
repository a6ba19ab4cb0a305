/*
 * Runs a block and turns an AudioEngineException it throws into a TrappedError, so an engine
 * failure comes back as a false return instead of unwinding the caller; any other exception
 * propagates.
 */
#include "audio/ExceptionTrap.h"

#include <algorithm>

#include "platform/AudioEngine.h"

namespace ovara {

bool ExceptionTrap::execute(const std::function<void()>& block, TrappedError* error) {
    try {
        block();
        return true;
    } catch (const AudioEngineException& exception) {
        if (error) {
            TrappedError trapped;
            trapped.error.domain = exception.name.value_or(kFallbackDomain);
            trapped.error.code = 0;
            trapped.error.localizedDescription = exception.reason.value_or(kFallbackDescription);
            trapped.exceptionName = exception.name;
            // Keeps at most kMaxCallStackSymbols entries: a 30-symbol stack keeps its first 12,
            // and a 5-symbol stack keeps all 5.
            const auto kept = std::min(exception.callStackSymbols.size(), kMaxCallStackSymbols);
            trapped.callStackSymbols.assign(exception.callStackSymbols.begin(),
                                            exception.callStackSymbols.begin() + static_cast<long>(kept));
            *error = std::move(trapped);
        }
        return false;
    }
}

}  // namespace ovara
