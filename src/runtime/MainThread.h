#pragma once

// Any thread. Code bound to the main thread (observation, view bindings, the
// session state's operations) says so with OVARA_ASSERT_MAIN_THREAD(); debug
// and sanitizer builds then stop at the first call from another thread, with
// its name, instead of racing quietly. Release builds compile it out.
namespace ovara::main_thread {

// The thread that started the process.
bool isCurrent();
// Says where the call came from and aborts.
[[noreturn]] void calledOffMainThread(const char* function);

}  // namespace ovara::main_thread

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OVARA_CHECKS_THREADS 1
#define OVARA_ASSERT_MAIN_THREAD()                                                                 \
    do {                                                                                           \
        if (!::ovara::main_thread::isCurrent()) ::ovara::main_thread::calledOffMainThread(__func__); \
    } while (0)
#else
#define OVARA_CHECKS_THREADS 0
#define OVARA_ASSERT_MAIN_THREAD() \
    do {                           \
    } while (0)
#endif
