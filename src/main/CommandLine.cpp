// Main thread, before the application exists.
#include "main/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include "linux/instance/RequestProtocol.h"

namespace ovara {
namespace {

using instance::kSourceRequest;
using instance::kToggleRequest;

// Compares the name with each source's raw value, ignoring case, so any capitalisation of a raw
// value matches. With no match it returns nullopt, and parse turns that into an error.
std::optional<AudioSource> sourceNamed(const QString& name) {
    for (auto source : audio_source::kAllCases) {
        const auto raw = audio_source::rawValue(source);
        if (name.compare(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())), Qt::CaseInsensitive) == 0)
            return source;
    }
    return std::nullopt;
}

}  // namespace

// Checks run in a fixed order and return at the first that applies: a parse error, a stray
// positional argument, --help, --version, and only then toggle and source. So `--help --source x`
// prints the help and never reports the bad source.
CommandLine CommandLine::parse(const std::vector<std::string>& arguments, const std::string& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Live captions of what you hear, translated as it is said.");
    // Our own help and version: Qt's would offer its toolkit options, which this parse does not take.
    const QCommandLineOption help(QStringList{"h", "help"}, "Show this help.");
    const QCommandLineOption versionOption(QStringList{"v", "version"}, "Show the version.");
    parser.addOption(help);
    parser.addOption(versionOption);
    const QCommandLineOption toggle("toggle",
                                    "Start or stop listening in the running Ovara, as the hotkey does; "
                                    "with none running, start Ovara listening.");
    const QCommandLineOption source("source", "Listen to the microphone, system audio or both (not saved).",
                                    "mic|system|both");
    parser.addOption(toggle);
    parser.addOption(source);

    QStringList list;
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    CommandLine line;
    if (!parser.parse(list)) {
        line.error = parser.errorText().toStdString();
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.error = "Unexpected argument '" + parser.positionalArguments().first().toStdString() + "'.";
        return line;
    }
    if (parser.isSet(help)) {
        line.print = parser.helpText().replace("<executable_name>", "ovara").toStdString();
        return line;
    }
    if (parser.isSet(versionOption)) {
        line.print = "Ovara " + version + "\n";
        return line;
    }
    line.toggle = parser.isSet(toggle);
    if (parser.isSet(source)) {
        line.source = sourceNamed(parser.value(source));
        line.sourceTyped = parser.value(source).toStdString();
        // A bad name still leaves toggle and sourceTyped filled in; only the error field tells the
        // caller to stop.
        if (!line.source) line.error = "--source takes mic, system or both, not '" + parser.value(source).toStdString() + "'.";
    }
    return line;
}

// Each request pairs the protocol string with the option as it was typed. With --source system
// --toggle, the list is the source request followed by the toggle request, in that order whatever
// order the options were given in.
std::vector<instance::Request> CommandLine::requests() const {
    std::vector<instance::Request> list;
    // The source first, so that a toggle in the same call listens to it.
    if (source) {
        list.push_back({std::string(kSourceRequest) + std::string(audio_source::rawValue(*source)),
                        "--source " + sourceTyped});
    }
    if (toggle) list.push_back({std::string(kToggleRequest), "--toggle"});
    return list;
}

// This is the inverse of the source request built in requests(). It strips the kSourceRequest
// prefix and passes the rest to fromRawValue. A string without the prefix gives no source.
std::optional<AudioSource> sourceRequest(const std::string& request) {
    if (!request.starts_with(kSourceRequest)) return std::nullopt;
    return audio_source::fromRawValue(std::string_view(request).substr(kSourceRequest.size()));
}

}  // namespace ovara
