#pragma once

#include <atomic>
#include <string>
#include <string_view>

// Any thread. The core's logging, one category per subsystem. The composition
// root installs a sink once at start (Qt logging categories on Linux); until
// then, and in unit tests, warnings go to standard error and the rest is dropped.
namespace ovara::log {

enum class Category { app, audio, speech, translation, hotkey, net, ui, transcript };
enum class Level { debug, info, warning, critical };

// "ovara.audio" and so on: the names users enable with QT_LOGGING_RULES.
std::string_view categoryName(Category category);

class Sink {
public:
    virtual ~Sink() = default;
    virtual bool enabled(Category category, Level level) const = 0;
    virtual void write(Category category, Level level, std::string_view message) = 0;
};

// Installs the process's sink (nullptr restores the default). The sink must
// outlive every later log call; the composition root owns it for the whole run.
void installSink(Sink* sink);

bool enabled(Category category, Level level);
void write(Category category, Level level, std::string_view message);

inline void debug(Category c, std::string_view m) { write(c, Level::debug, m); }
inline void info(Category c, std::string_view m) { write(c, Level::info, m); }
inline void warning(Category c, std::string_view m) { write(c, Level::warning, m); }
inline void critical(Category c, std::string_view m) { write(c, Level::critical, m); }

// A value from outside (a preference, a file's contents) as it goes into a
// log line: in double quotes, with quotes, backslashes, control characters
// and bytes that are not UTF-8 escaped, cut after about `limit` bytes of the
// value with the size of the whole named, so no value can flood the log.
std::string quoted(std::string_view value, std::size_t limit = 80);

// A warning said once per flag: for failures that repeat (a retry that keeps
// failing, a bad value read on every start) where one line is enough.
inline void warnOnce(std::atomic<bool>& said, Category c, std::string_view m) {
    if (!said.exchange(true, std::memory_order_relaxed)) warning(c, m);
}

}  // namespace ovara::log
