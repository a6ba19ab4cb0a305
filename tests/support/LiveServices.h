#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ovara::testing {

// Real services (Xvfb, the private PulseAudio server, PocketSphinx and
// Apertium data) are started by scripts/test, which sets OVARA_TEST_SERVICES.
inline bool liveServicesAvailable() {
    const char* flag = std::getenv("OVARA_TEST_SERVICES");
    return flag && std::string(flag) == "1";
}

}  // namespace ovara::testing

// Skips the test, with a reason, when run outside scripts/test.
#define OVARA_REQUIRE_LIVE_SERVICES()                                                              \
    do {                                                                                           \
        if (!::ovara::testing::liveServicesAvailable())                                            \
            GTEST_SKIP() << "needs the real services that scripts/test starts (OVARA_TEST_SERVICES=1)"; \
    } while (0)
