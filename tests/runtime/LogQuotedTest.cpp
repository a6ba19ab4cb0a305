// Main thread.
#include <gtest/gtest.h>

#include <string>

#include "runtime/Log.h"

using namespace ovara;

// Values from preferences and files reach the log escaped and bounded.
TEST(LogQuoted, EscapesWhatCouldForgeOrBreakALineAndCutsLongValues) {
    struct Case {
        std::string value;
        std::size_t limit;
        std::string logged;
    };
    const Case cases[] = {
        {"fr", 80, "\"fr\""},
        {"", 80, "\"\""},
        {"say \"hi\" \\ now", 80, R"("say \"hi\" \\ now")"},
        {"a\nwarning: forged\r\tb", 80, R"("a\nwarning: forged\r\tb")"},
        {std::string("nul\0bell\a\x1b[2J\x7f", 14), 80, R"("nul\x00bell\x07\x1b[2J\x7f")"},
        {"caf\xc3\xa9 \xf0\x9f\x87\xa9", 80, "\"caf\xc3\xa9 \xf0\x9f\x87\xa9\""},           // UTF-8 stays
        {"bad \xff\xc3 end \xed\xa0\x80", 80, R"("bad \xff\xc3 end \xed\xa0\x80")"},     // not UTF-8
        {"csi \xc2\x9b" "31m", 80, R"("csi \u009b31m")"},                                 // a C1 control
        {std::string(100000, 'x'), 10, "\"xxxxxxxxxx\"… (100000 bytes)"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 3, "\"\xc3\xa9\xc3\xa9\"… (6 bytes)"},               // never cuts a character
    };
    for (const auto& c : cases) EXPECT_EQ(log::quoted(c.value, c.limit), c.logged) << c.value.substr(0, 40);
}
