/*
 * Checks isWebAddress: https to any host is accepted, plain http only for loopback hosts, and
 * other schemes, malformed text and the empty string are rejected.
 */
#include <gtest/gtest.h>

#include "platform/WebAddress.h"

using namespace ovara;

namespace {

TEST(WebAddress, HttpsAnywhereAndPlainHttpOnlyToThisMachine) {
    for (const char* url : {"https://updates.example.org/appcast.xml", "http://127.0.0.1:8080/appcast.xml",
                            "http://localhost/e", "http://[::1]:9/e", "http://127.0.0.1"}) {
        EXPECT_TRUE(isWebAddress(url)) << url;
    }
    // These rejections show the loopback test matches the whole host, not a prefix, a suffix or a
    // user-info part.
    for (const char* url : {"http://updates.example.org/appcast.xml", "http://127.0.0.1.example.org/x",
                            "http://localhost@example.org/x", "http://localhostile.org/", "file:///etc/passwd",
                            "ftp://example.org/x", "https://", "HTTPS//x", "", "javascript:alert(1)"}) {
        EXPECT_FALSE(isWebAddress(url)) << url;
    }
}

}  // namespace
