#include <gtest/gtest.h>
#include "platform/VirtualMainQueue.h"
TEST(Placeholder, Builds) { ovara::VirtualMainQueue q; EXPECT_EQ(q.runUntilIdle(), 0u); }
