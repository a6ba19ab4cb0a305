#pragma once

// Main thread. The collapsible card under the language menus: every language
// but English with its install state (a check mark, a spinner while it
// downloads, otherwise a download button). Starts collapsed in every panel;
// the rows open and close over 0.2 s as the chevron turns.

#include <QWidget>
#include <memory>
#include <vector>

#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"
#include "ui/settings/GroupedCard.h"
#include "ui/settings/LanguageRow.h"
#include "values/SupportedLanguage.h"

class QAbstractButton;

namespace ovara {
class AppState;
}

namespace ovara::ui {

class LanguageListSection final : public GroupedCard, private FrameDriver::Client {
public:
    using RowState = LanguageRow::State;

    LanguageListSection(AppState& state, FrameDriver& frames, QWidget* parent = nullptr);
    ~LanguageListSection() override;

    bool isExpanded() const { return expanded_; }
    QAbstractButton& header() const { return *header_; }
    // The listed languages in order (none while collapsed) and what each shows.
    std::vector<SupportedLanguage> languages() const;
    RowState rowState(SupportedLanguage language) const;
    QAbstractButton* downloadButton(SupportedLanguage language) const;
    LanguageRow* row(SupportedLanguage language) const;
    // The chevron's turn in degrees: 0 points right, 90 down.
    double chevronAngle() const;
    // How far the rows are open, 0 to 1, at the frame clock's now.
    double openness() const;

    static constexpr double kTurnSeconds = 0.2;

private:
    class Header;
    void toggle();
    bool frame(TimePoint now) override;
    void showOpenness(TimePoint now);

    AppState& state_;
    QWidget* rowsClip_ = nullptr;  // as tall as the rows are open; the rows stay laid out in full inside
    QWidget* rowsBox_ = nullptr;
    QAbstractButton* header_ = nullptr;
    std::vector<LanguageRow*> rows_;
    bool expanded_ = false;
    AnimatedValue chevron_{0.0};
    AnimatedValue openness_{0.0};
};

}  // namespace ovara::ui
