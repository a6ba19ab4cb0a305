#include "runtime/MainThread.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace ovara::main_thread {

// On Linux the thread that started the process has the process's id as its
// thread id: no state to set up, and right from the first static initialiser.
bool isCurrent() {
    thread_local const bool onMainThread = ::gettid() == ::getpid();
    return onMainThread;
}

void calledOffMainThread(const char* function) {
    std::fprintf(stderr, "ovara: %s called off the main thread\n", function);
    std::abort();
}

}  // namespace ovara::main_thread
