#pragma once

// Main thread. Opens the desktop's sound settings, when the desktop has a
// sound settings application; otherwise nothing happens.

namespace ovara::ui {

// Whether one of the sound settings applications below is installed.
bool soundSettingsInstalled();

// Starts the first sound settings application found (PulseAudio Volume
// Control, GNOME Settings, KDE System Settings) without waiting for it.
// Returns false when none is installed or it could not be started.
bool openSoundSettings();

}  // namespace ovara::ui
