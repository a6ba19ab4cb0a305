#pragma once

#include "runtime/Log.h"

namespace ovara::qt {

// Any thread. Sends the core's log lines to Qt logging categories named
// "ovara.<subsystem>": warnings on by default, info and debug off, each
// switched with QT_LOGGING_RULES (e.g. "ovara.transcript.info=true").
// Installs itself for its lifetime.
class QtLogSink final : public log::Sink {
public:
    QtLogSink();
    ~QtLogSink() override;
    QtLogSink(const QtLogSink&) = delete;
    QtLogSink& operator=(const QtLogSink&) = delete;

    bool enabled(log::Category category, log::Level level) const override;
    void write(log::Category category, log::Level level, std::string_view message) override;
};

}  // namespace ovara::qt
