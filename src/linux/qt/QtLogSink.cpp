/*
 * Routes the core's log lines to one Qt logging category for each log::Category. The sink
 * registers itself with the core's logging for its lifetime; enabled answers from the category's
 * own switch for the given level, and write trims the message and hands it to the matching qC*
 * macro.
 */
#include "linux/qt/QtLogSink.h"

#include <QLoggingCategory>
#include <QString>
#include <algorithm>

namespace ovara::qt {

namespace {

// QtWarningMsg as the default threshold leaves debug and info off until logging rules turn them
// on.
Q_LOGGING_CATEGORY(appCategory, "ovara.app", QtWarningMsg)
Q_LOGGING_CATEGORY(audioCategory, "ovara.audio", QtWarningMsg)
Q_LOGGING_CATEGORY(speechCategory, "ovara.speech", QtWarningMsg)
Q_LOGGING_CATEGORY(translationCategory, "ovara.translation", QtWarningMsg)
Q_LOGGING_CATEGORY(hotkeyCategory, "ovara.hotkey", QtWarningMsg)
Q_LOGGING_CATEGORY(netCategory, "ovara.net", QtWarningMsg)
Q_LOGGING_CATEGORY(uiCategory, "ovara.ui", QtWarningMsg)
// What the user said and its translation: off unless asked for, since the
// texts stay on this machine.
Q_LOGGING_CATEGORY(transcriptCategory, "ovara.transcript", QtWarningMsg)

const QLoggingCategory& categoryFor(log::Category category) {
    switch (category) {
        case log::Category::app: return appCategory();
        case log::Category::audio: return audioCategory();
        case log::Category::speech: return speechCategory();
        case log::Category::translation: return translationCategory();
        case log::Category::hotkey: return hotkeyCategory();
        case log::Category::net: return netCategory();
        case log::Category::ui: return uiCategory();
        case log::Category::transcript: return transcriptCategory();
    }
    // Reached only for a value outside the enum; such lines go to the app category.
    return appCategory();
}

// Values are cut where they are quoted; this keeps any one line from
// flooding the journal whatever a caller passed.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

QtLogSink::QtLogSink() { log::installSink(this); }

// Uninstalling on destruction keeps the core from writing to a destroyed sink.
QtLogSink::~QtLogSink() { log::installSink(nullptr); }

bool QtLogSink::enabled(log::Category category, log::Level level) const {
    const QLoggingCategory& c = categoryFor(category);
    switch (level) {
        case log::Level::debug: return c.isDebugEnabled();
        case log::Level::info: return c.isInfoEnabled();
        case log::Level::warning: return c.isWarningEnabled();
        case log::Level::critical: return c.isCriticalEnabled();
    }
    // A level outside the enum counts as disabled.
    return false;
}

void QtLogSink::write(log::Category category, log::Level level, std::string_view message) {
    const QLoggingCategory& c = categoryFor(category);
    // The message is cut to kLongestLine bytes before decoding; a cut inside a multi-byte UTF-8
    // sequence can leave a replacement character at the end.
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(std::min(message.size(), kLongestLine)));
    // The full size is appended: a 10000-byte message becomes its first 4096 bytes followed by "…
    // (10000 bytes)".
    if (message.size() > kLongestLine) text += QStringLiteral("… (%1 bytes)").arg(message.size());
    switch (level) {
        // noquote keeps QDebug from wrapping the text in quotes and escaping it.
        case log::Level::debug: qCDebug(c).noquote() << text; break;
        case log::Level::info: qCInfo(c).noquote() << text; break;
        case log::Level::warning: qCWarning(c).noquote() << text; break;
        case log::Level::critical: qCCritical(c).noquote() << text; break;
    }
}

}  // namespace ovara::qt
