#pragma once

// Main thread. One language with its install state, as the settings list and
// the onboarding's language step show it: the name, then a check mark when
// installed, a small turning ring while it downloads, otherwise a download
// button; all three in one box, so the row keeps its height. A language no
// pack here can bring has its name dimmed, no button, and says why on hover.

#include <QWidget>
#include <optional>
#include <set>

#include "ui/common/FrameDriver.h"
#include "values/SupportedLanguage.h"

class QLabel;
class QToolButton;

namespace ovara {
class AppState;
}

namespace ovara::ui {

class ProgressSpinner;

class LanguageRow final : public QWidget {
public:
    enum class State { installed, downloading, download, unavailable };

    // Installed wins, also while that language is the one downloading.
    static State stateFor(SupportedLanguage language, const std::set<SupportedLanguage>& installed,
                          std::optional<SupportedLanguage> downloading,
                          const std::set<SupportedLanguage>& unavailable = {});

    // The download button starts `language`'s download through `state`.
    LanguageRow(SupportedLanguage language, AppState& state, FrameDriver& frames, QWidget* parent = nullptr);

    SupportedLanguage language() const { return language_; }
    State shown() const { return shown_; }
    QToolButton& downloadButton() const { return *download_; }
    const ProgressSpinner& spinner() const { return *spinner_; }
    void showState(State state);

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintIcons();
    void tintName();

    SupportedLanguage language_;
    QLabel* name_ = nullptr;
    State shown_ = State::download;
    QLabel* check_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QToolButton* download_ = nullptr;
};

// The faint line between language rows, in the text colour of the palette
// it has now: it follows a switch between light and dark.
QWidget* languageRowDivider(QWidget* parent);

}  // namespace ovara::ui
