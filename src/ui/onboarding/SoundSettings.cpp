// Main thread.
#include "ui/onboarding/SoundSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

#include "runtime/Log.h"

namespace ovara::ui {

namespace {

struct Program {
    QString path;
    QStringList arguments;
};

// Candidates are tried in order, and the first executable found on the search path wins. So
// PulseAudio Volume Control is preferred over the desktop settings when both are installed.
std::optional<Program> findProgram() {
    struct Candidate {
        const char* program;
        QStringList arguments;
    };
    const Candidate candidates[] = {
        {"pavucontrol", {}},
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
    };
    for (const Candidate& candidate : candidates) {
        QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (!path.isEmpty()) return Program{std::move(path), candidate.arguments};
    }
    return std::nullopt;
}

}  // namespace

// The search is not cached; each call looks again, so the answer follows what is installed at that
// moment.
bool soundSettingsInstalled() { return findProgram().has_value(); }

bool openSoundSettings() {
    // The search runs again here, so an application removed since soundSettingsInstalled was
    // called is reported as missing rather than started.
    const auto program = findProgram();
    if (!program) {
        log::info(log::Category::ui, "no sound settings application installed");
        return false;
    }
    // Detached: the settings application lives on its own, and nobody waits for it.
    if (QProcess::startDetached(program->path, program->arguments)) return true;
    // A failed start is logged with the path that was tried.
    log::warning(log::Category::ui, "could not start " + program->path.toStdString() + " to open the sound settings");
    return false;
}

}  // namespace ovara::ui
