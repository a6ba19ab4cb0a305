#pragma once

// Main thread. An AppState and a frame driver on one virtual clock, for the
// overlay's views.

#include "app/AppStateFixture.h"
#include "UiTestSupport.h"

namespace ovara::ui::test {

class PillFixture : public ovara::testing::AppStateFixture {
protected:
    PillFixture() { application(); }

    FrameDriver frames{queue, kFrame};

    void advance(double s) { queue.advance(seconds(s)); }
};

}  // namespace ovara::ui::test
