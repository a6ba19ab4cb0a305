#pragma once

// Main thread. What the open pill shows: a header with the language pair and
// the level bars, then either the globe with a status line (listening) or the
// live caption (translating). Each view reads AppState through bindings.

#include <QWidget>
#include <optional>

#include "app/AppState.h"
#include "runtime/Lifetime.h"
#include "runtime/WorkItem.h"
#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"

namespace ovara::ui {

class CaptionTextView;
class GlobeView;
class LevelBarsView;

// The language pair as a flat button; a click opens the settings panel.
class LanguageButton final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    static constexpr double kHoverSeconds = 0.15;

    LanguageButton(AppState& state, FrameDriver& frames, QWidget* parent = nullptr);

    // "EN" alone while the transcript is shown, else "EN" and "ES".
    const QString& sourceText() const { return source_; }
    const QString& targetText() const { return target_; }
    bool showsTarget() const { return !target_.isEmpty(); }
    // 0 at rest, 1 fully hovered; moves over 0.15 s.
    double hoverAmount() const { return hover_.value(frameDriver().now()); }
    void setHovering(bool hovering);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool frame(TimePoint now) override;

    AppState& state_;
    QString source_;
    QString target_;
    bool hovering_ = false;
    AnimatedValue hover_{0.0};
};

// Language button, a flexible gap and the level bars.
class PillHeader final : public QWidget {
    Q_OBJECT
public:
    PillHeader(AppState& state, FrameDriver& frames, QWidget* parent = nullptr);
    LanguageButton& languageButton() const { return *button_; }
    LevelBarsView& levelBars() const { return *bars_; }

private:
    LanguageButton* button_;  // children
    LevelBarsView* bars_;
};

// The listening pill: header, then the globe next to a status line naming the
// language being prepared, or the rotating status phrases.
class ListeningPillView final : public QWidget {
    Q_OBJECT
public:
    ListeningPillView(AppState& state, FrameDriver& frames, QWidget* parent = nullptr);
    PillHeader& header() const { return *header_; }
    // The language the status line names; none while it rotates phrases.
    std::optional<SupportedLanguage> statusLanguage() const { return statusLanguage_; }
    QWidget& statusText() const { return *status_; }
    GlobeView& globe() const { return *globe_; }

private:
    void showStatus(std::optional<SupportedLanguage> preparing);

    FrameDriver& frames_;
    PillHeader* header_;  // children
    GlobeView* globe_;
    QWidget* status_ = nullptr;
    std::optional<SupportedLanguage> statusLanguage_;
    bool statusShown_ = false;
};

// The translating pill: header, then the caption of the transcript or its
// translation. The caption goes away only after its text stayed empty 0.2 s.
class SubtitlePillView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHideDelaySeconds = 0.2;

    SubtitlePillView(AppState& state, FrameDriver& frames, QWidget* parent = nullptr);
    PillHeader& header() const { return *header_; }
    CaptionTextView& caption() const { return *caption_; }
    bool captionVisible() const { return captionVisible_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void updateCaptionVisibility(bool textIsEmpty);
    void setCaptionVisible(bool visible);

    AppState& state_;
    MainQueue& queue_;
    PillHeader* header_;
    QWidget* captionBox_;
    CaptionTextView* caption_;
    QString visibleText_;
    bool rendered_ = false;
    bool captionVisible_ = false;
    WorkItemPtr emptyDebounce_;
    Lifetime lifetime_;
};

}  // namespace ovara::ui
