// Main thread, before the application exists.
#include "main/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

namespace ovara {
namespace {

constexpr const char* kSourceRequest = "source ";

std::optional<AudioSource> sourceNamed(const QString& name) {
    for (auto source : audio_source::kAllCases) {
        const auto raw = audio_source::rawValue(source);
        if (name.compare(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())), Qt::CaseInsensitive) == 0)
            return source;
    }
    return std::nullopt;
}

}  // namespace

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
        if (!line.source) line.error = "--source takes mic, system or both, not '" + parser.value(source).toStdString() + "'.";
    }
    return line;
}

std::vector<std::string> CommandLine::requests() const {
    std::vector<std::string> list;
    // The source first, so that a toggle in the same call listens to it.
    if (source) list.push_back(kSourceRequest + std::string(audio_source::rawValue(*source)));
    if (toggle) list.emplace_back("toggle");
    return list;
}

std::optional<AudioSource> sourceRequest(const std::string& request) {
    const std::string prefix = kSourceRequest;
    if (request.rfind(prefix, 0) != 0) return std::nullopt;
    return audio_source::fromRawValue(std::string_view(request).substr(prefix.size()));
}

std::optional<std::string> carryOutRequest(const std::string& request, const RequestActions& actions) {
    if (request == "toggle") {
        if (!actions.toggle()) return "Ovara is showing its first-run setup; there is nothing to start yet";
        return std::nullopt;
    }
    if (auto source = sourceRequest(request)) {
        actions.chooseSource(*source);
        return std::nullopt;
    }
    if (request.rfind(kSourceRequest, 0) == 0) {
        std::string known;
        for (auto source : audio_source::kAllCases) {
            if (!known.empty()) known += source == audio_source::kAllCases.back() ? " or " : ", ";
            known += audio_source::rawValue(source);
        }
        return "the source must be " + known;
    }
    return "Ovara does not know the request '" + request + "'";
}

}  // namespace ovara
