#pragma once

// Main thread. One language with its install state, as the settings list and
// the onboarding's language step show it: the name, then a check mark when
// installed, a spinner while it downloads, otherwise a download button.

#include <QWidget>
#include <optional>
#include <set>

#include "values/SupportedLanguage.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace ovara {
class AppState;
}

namespace ovara::ui {

class LanguageRow final : public QWidget {
public:
    enum class State { installed, downloading, download };

    // Installed wins, also while that language is the one downloading.
    static State stateFor(SupportedLanguage language, const std::set<SupportedLanguage>& installed,
                          std::optional<SupportedLanguage> downloading);

    // The download button starts `language`'s download through `state`.
    LanguageRow(SupportedLanguage language, AppState& state, QWidget* parent = nullptr);

    SupportedLanguage language() const { return language_; }
    State shown() const { return shown_; }
    QToolButton& downloadButton() const { return *download_; }
    void showState(State state);

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintIcons();

    SupportedLanguage language_;
    State shown_ = State::download;
    QLabel* check_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QToolButton* download_ = nullptr;
};

// The faint line between language rows, in `parent`'s text colour.
QWidget* languageRowDivider(QWidget* parent);

}  // namespace ovara::ui
