#include <gtest/gtest.h>

#include "linux/net/WebAddress.h"

using namespace ovara;
using net::checkWebAddress;

namespace {

TEST(WebAddress, HttpsAnywhereAndPlainHttpOnlyToThisMachine) {
    struct Case {
        const char* text;
        const char* fetched;  // what is fetched instead; nullptr when refused
    };
    const Case cases[] = {
        {"https://updates.example.org/appcast.xml", "https://updates.example.org/appcast.xml"},
        {"HTTPS://Updates.Example.ORG/x", "https://updates.example.org/x"},  // case of scheme and host
        {"https://user@example.org/x", nullptr},                             // credentials do not belong here
        // This machine, in each of its names.
        {"http://localhost/e", "http://localhost/e"},
        {"http://LocalHost:8080/e", "http://localhost:8080/e"},
        {"http://localhost./e", "http://localhost/e"},  // trailing dot: still this machine
        {"http://127.0.0.1", "http://127.0.0.1"},
        {"http://127.0.0.1:8080/appcast.xml", "http://127.0.0.1:8080/appcast.xml"},
        {"http://127.255.3.4/", "http://127.255.3.4/"},  // all of 127.0.0.0/8
        {"http://127.1/", "http://127.0.0.1/"},          // short forms, as curl would read them
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://[::1]:9/e", "http://[::1]:9/e"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        {"http://localhost/e#@example.org", "http://localhost/e#@example.org"},  // a fragment is not a host
        // Another machine over plain http.
        {"http://updates.example.org/appcast.xml", nullptr},
        {"http://localhost:80@example.com/", nullptr},  // the host is example.com
        {"http://localhost@example.org/x", nullptr},
        {"http://user:secret@localhost/x", nullptr},
        {"http://localhost\\@example.com/", nullptr},
        {"http://localhost.example.com/", nullptr},
        {"http://127.0.0.1.example.org/x", nullptr},
        {"http://localhostile.org/", nullptr},
        {"http://foo.localhost/", nullptr},
        {"http://128.0.0.1/", nullptr},
        {"http://[::2]/", nullptr},
        {"http://[::1%25lo]/", nullptr},
        {"http://local%68ost/", nullptr},
        // Ports that are not.
        {"http://localhost:99999/", nullptr},
        {"http://localhost:65536/", nullptr},
        {"http://localhost:-1/", nullptr},
        {"http://localhost:abc/", nullptr},
        {"https://example.org:0/", nullptr},
        // No host.
        {"https://", nullptr},
        {"https:///x", nullptr},
        {"https:example.org", nullptr},
        {"http://:8080/", nullptr},
        // Other schemes and no URL at all.
        {"file:///etc/passwd", nullptr},
        {"ftp://example.org/x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"HTTPS//x", nullptr},
        {"localhost:8080", nullptr},
        {" http://localhost/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto checked = checkWebAddress(c.text);
        EXPECT_EQ(checked.ok(), c.fetched != nullptr) << c.text << ": " << checked.refusal;
        EXPECT_EQ(checked.url, c.fetched ? c.fetched : "") << c.text;
    }
}

}  // namespace
