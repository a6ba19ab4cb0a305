/*
 * Checks that format fills each %@ from its arguments left to right, leaves a bare % alone, and
 * keeps an unmatched %@ as written.
 */
#include <gtest/gtest.h>

#include "platform/Localizer.h"

using namespace ovara;

TEST(Localizer, SubstitutesPlaceholdersInOrderAndLeavesTheRest) {
    EnglishLocalizer l;
    EXPECT_EQ(l.format("Use %@ anywhere", std::string("⌥T")), "Use ⌥T anywhere");
    EXPECT_EQ(l.format("%@ to %@", "en", "pt-BR"), "en to pt-BR");
    EXPECT_EQ(l.format("100% sure %@", "x"), "100% sure x");
    EXPECT_EQ(l.format("missing %@ and %@", "one"), "missing one and %@");
}
