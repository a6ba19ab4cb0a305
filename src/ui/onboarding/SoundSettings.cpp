// Main thread.
#include "ui/onboarding/SoundSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "runtime/Log.h"

namespace ovara::ui {

bool openSoundSettings() {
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
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (path.isEmpty()) continue;
        // Detached: the settings application lives on its own, and nobody waits for it.
        if (QProcess::startDetached(path, candidate.arguments)) return true;
        log::warning(log::Category::ui, "could not start " + path.toStdString() + " to open the sound settings");
        return false;
    }
    log::info(log::Category::ui, "no sound settings application installed; Open Settings does nothing");
    return false;
}

}  // namespace ovara::ui
