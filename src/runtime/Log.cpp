#include "runtime/Log.h"

#include <cstdio>

namespace ovara::log {

namespace {

class StandardErrorSink final : public Sink {
public:
    bool enabled(Category, Level level) const override { return level >= Level::warning; }
    void write(Category category, Level level, std::string_view message) override {
        if (!enabled(category, level)) return;
        const std::string_view name = categoryName(category);
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                     static_cast<int>(message.size()), message.data());
    }
};

StandardErrorSink& fallbackSink() {
    static StandardErrorSink sink;
    return sink;
}

// The one process-wide logging hook, set by the composition root.
std::atomic<Sink*> installed{nullptr};

Sink& current() {
    Sink* sink = installed.load(std::memory_order_acquire);
    return sink ? *sink : fallbackSink();
}

}  // namespace

std::string_view categoryName(Category category) {
    switch (category) {
        case Category::app: return "ovara.app";
        case Category::audio: return "ovara.audio";
        case Category::speech: return "ovara.speech";
        case Category::translation: return "ovara.translation";
        case Category::hotkey: return "ovara.hotkey";
        case Category::net: return "ovara.net";
        case Category::ui: return "ovara.ui";
        case Category::transcript: return "ovara.transcript";
    }
    return "ovara";
}

void installSink(Sink* sink) { installed.store(sink, std::memory_order_release); }

bool enabled(Category category, Level level) { return current().enabled(category, level); }

void write(Category category, Level level, std::string_view message) {
    Sink& sink = current();
    if (sink.enabled(category, level)) sink.write(category, level, message);
}

}  // namespace ovara::log
