// Any one thread.
#include "linux/x11/ApplicationSwitches.h"

namespace ovara::x11 {

bool ApplicationSwitches::activated(const std::string& application, bool ours) {
    if (ours) {
        // Once for the coming forward; moving between Ovara's windows is none.
        const bool news = !oursInFront_;
        oursInFront_ = true;
        return news;
    }
    oursInFront_ = false;
    if (application == lastOther_) return false;
    lastOther_ = application;
    return true;
}

}  // namespace ovara::x11
