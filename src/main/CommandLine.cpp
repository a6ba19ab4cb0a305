// Main thread, before the application exists.
#include "main/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include "linux/instance/RequestProtocol.h"

namespace ovara {
namespace {

using instance::kSourceRequest;
using instance::kToggleRequest;

// The first words of the answer while onboarding shows.
constexpr const char* kOnboardingShows = "Ovara is showing its first-run setup; ";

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
    if (source) list.push_back(std::string(kSourceRequest) + std::string(audio_source::rawValue(*source)));
    if (toggle) list.emplace_back(kToggleRequest);
    return list;
}

std::optional<AudioSource> sourceRequest(const std::string& request) {
    if (!request.starts_with(kSourceRequest)) return std::nullopt;
    return audio_source::fromRawValue(std::string_view(request).substr(kSourceRequest.size()));
}

void carryOutRequest(const std::string& request, const RequestActions& actions, instance::RequestServer::Reply reply) {
    if (request == kToggleRequest) {
        // Carried out once a start under way has ended: it would be ignored
        // then, as a second press of the hotkey is, and answered as done.
        actions.whenSettled([actions, reply] {
            if (!reply.awaited()) return;
            if (!actions.sessionShown()) return reply(std::string(kOnboardingShows) + "there is nothing to start yet");
            const bool starts = actions.whyNotListening().has_value();
            actions.toggle();
            if (!starts) return reply(std::nullopt);
            actions.whenSettled([actions, reply] { reply(actions.whyNotListening()); });
        });
        return;
    }
    if (auto source = sourceRequest(request)) {
        actions.whenSettled([actions, reply, source = *source] {
            if (!reply.awaited()) return;
            // Onboarding ends in a new run, which would not keep it.
            if (!actions.sessionShown()) {
                return reply(std::string(kOnboardingShows) + "choose the source once it is done");
            }
            actions.chooseSource(source);
            reply(std::nullopt);
        });
        return;
    }
    if (request.starts_with(kSourceRequest)) {
        std::string known;
        for (auto source : audio_source::kAllCases) {
            if (!known.empty()) known += source == audio_source::kAllCases.back() ? " or " : ", ";
            known += audio_source::rawValue(source);
        }
        return reply("the source must be " + known);
    }
    reply("Ovara does not know the request '" + request + "'");
}

}  // namespace ovara
