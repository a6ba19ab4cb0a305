#pragma once

// Main thread. The last onboarding step: every language but English with its
// install state and download button, in a scrolling card whose top and
// bottom edges fade into the window. Coming on screen it refreshes the
// installed languages and pre-selects a pair from what is installed; a
// download finished here picks again while the pair cannot translate.

#include <QWidget>
#include <vector>

#include "runtime/Observable.h"
#include "ui/common/FrameDriver.h"
#include "ui/settings/LanguageRow.h"

class QScrollArea;

namespace ovara {
class AppState;
}

namespace ovara::ui {

class StepHeader;

// English to an installed language when English is installed: the source
// becomes English, the target another installed language when there is one.
// Without English the pair stays as it is.
void autoSelectDefaultPair(AppState& state);

class LanguageStep final : public QWidget {
public:
    LanguageStep(AppState& state, FrameDriver& frames, QWidget* parent = nullptr);

    const StepHeader& header() const { return *header_; }
    std::vector<SupportedLanguage> languages() const;
    LanguageRow::State rowState(SupportedLanguage language) const;
    LanguageRow* row(SupportedLanguage language) const;
    QScrollArea& list() const { return *scroll_; }
    // The content's top edge below the list's top: 28 at rest, less once scrolled.
    int scrollOffset() const;

    static constexpr int kFade = 28;

private:
    StepHeader* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::vector<LanguageRow*> rows_;
    Subscription installs_;
};

}  // namespace ovara::ui
