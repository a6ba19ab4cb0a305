// Main thread.
#include "ui/overlay/PillContentView.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "ui/common/Shapes.h"
#include "ui/common/WidgetBinding.h"
#include "ui/overlay/CaptionTextView.h"
#include "ui/overlay/GlobeView.h"
#include "ui/overlay/LevelBars.h"
#include "ui/overlay/RotatingStatusText.h"
#include "ui/overlay/ShimmerText.h"

namespace ovara::ui {

namespace {

// Space on each side of the chevron between the source and target words, so sizeHint counts it
// twice.
constexpr double kButtonSpacing = 4.0;
constexpr QSizeF kChevronSize{4.0, 6.0};
// Horizontal and vertical padding: the button is its text's width plus 12 and the font's line
// height plus 6.
constexpr int kButtonPadX = 6;
constexpr int kButtonPadY = 3;

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// sizeHint and paintEvent both measure with this font, so the hinted size matches what gets drawn.
QFont buttonFont() { return systemFont(11, QFont::Medium); }

QColor white(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// Passes the size explicitly, so the view's text need not be null-terminated.
QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// --- LanguageButton ---

LanguageButton::LanguageButton(AppState& state, FrameDriver& frames, QWidget* parent)
    : QWidget(parent), FrameDriver::Client(frames), state_(state) {
    // Without WA_Hover the enter and leave events that drive the hover animation would not arrive.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Recomputes both words from the state, then updateGeometry, because the width hint depends on
    // them.
    WidgetBinding::attach(*this, frames.queue(), [this] {
        const LanguagePair pair = state_.languagePair.get();
        source_ = fromUtf8(language::shortName(pair.from));
        // An empty target is what showsTarget tests: the chevron and second word are then neither
        // measured nor drawn.
        target_ = state_.showTranscription.get() ? QString() : fromUtf8(language::shortName(pair.to));
        updateGeometry();
        update();
    });
}

// Example: source and target each 14 wide give 14 + 2×4 + 4 + 14 = 40, and with padding a width of
// 52.
QSize LanguageButton::sizeHint() const {
    const QFontMetricsF metrics(buttonFont());
    double w = metrics.horizontalAdvance(source_);
    if (showsTarget()) w += 2 * kButtonSpacing + kChevronSize.width() + metrics.horizontalAdvance(target_);
    return {static_cast<int>(std::ceil(w)) + 2 * kButtonPadX, static_cast<int>(std::ceil(metrics.height())) + 2 * kButtonPadY};
}

void LanguageButton::setHovering(bool hovering) {
    // A repeated value would restart the animation from where it is, so it is skipped.
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    hover_.animate(frameDriver().now(), hovering ? 1.0 : 0.0, Animation::easeOut(kHoverSeconds));
    // Frames are requested so that frame() keeps repainting until the hover value arrives.
    requestFrames();
}

void LanguageButton::enterEvent(QEnterEvent*) { setHovering(true); }
void LanguageButton::leaveEvent(QEvent*) { setHovering(false); }

void LanguageButton::mouseReleaseEvent(QMouseEvent* event) {
    // Clicks are taken on release, and only inside the button: a press dragged outside opens
    // nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Nothing happens until the panel controller has installed the action.
    if (const AppState::Action& open = state_.openSettingsAction.get()) open();
}

// Returns whether further frames are needed; once the hover value rests the driver can stop.
bool LanguageButton::frame(TimePoint now) {
    update();
    return hover_.isAnimating(now);
}

void LanguageButton::paintEvent(QPaintEvent*) {
    // h runs from 0 to 1: the background fades in from nothing to 12% white, and the text goes
    // from half to full white.
    const double h = hoverAmount();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (h > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.12 * h));
        painter.drawRoundedRect(QRectF(rect()), 4.0, 4.0);
    }
    const QFont font = buttonFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(white(0.5 + 0.5 * h));
    // Vertically centres the font's line height within the button.
    const double textTop = (height() - metrics.height()) / 2.0;
    double x = kButtonPadX;
    auto drawWord = [&](const QString& word) {
        const double w = metrics.horizontalAdvance(word);
        // The rectangle is one pixel wider than the advance, so a fractional advance does not clip
        // the word's end.
        painter.drawText(QRectF(x, textTop, w + 1.0, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, word);
        x += w;
    };
    drawWord(source_);
    if (!showsTarget()) return;
    x += kButtonSpacing;
    const QPainterPath chevron =
        chevronPath(kChevronSize).translated(x, (height() - kChevronSize.height()) / 2.0);
    painter.fillPath(chevron, white(0.3 + 0.4 * h));
    x += kChevronSize.width() + kButtonSpacing;
    drawWord(target_);
}

// --- PillHeader ---

PillHeader::PillHeader(AppState& state, FrameDriver& frames, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The button sits 6 further left than the 8 of padding, as an offset that
    // does not move the rest of the row.
    row->setContentsMargins(8 - 6, 0, 8, 0);
    row->setSpacing(4);
    button_ = new LanguageButton(state, frames, this);
    bars_ = new LevelBarsView(frames, /*seed=*/0x0A1A, this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(bars_, 0, Qt::AlignVCenter);
    // Only the amplitude feeds the bars, and the binding is attached to the bars themselves.
    WidgetBinding::attach(*bars_, frames.queue(), [this, &state] { bars_->setAmplitude(state.audioAmplitude.get()); });
}

// --- ListeningPillView ---

ListeningPillView::ListeningPillView(AppState& state, FrameDriver& frames, QWidget* parent)
    : QWidget(parent), frames_(frames) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 6, 20, 20);
    column->setSpacing(10);
    header_ = new PillHeader(state, frames, this);
    column->addWidget(header_);
    // Stretch, globe, stretch: the status line is later inserted between the globe and the second
    // stretch, so both stay centred together.
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(6);
    statusRow->addStretch(1);
    globe_ = new GlobeView(frames, 12, this);
    statusRow->addWidget(globe_, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    column->addStretch(1);
    WidgetBinding::attach(*this, frames.queue(), [this, &state] { showStatus(state.preparingDisplayLanguage()); });
}

void ListeningPillView::showStatus(std::optional<SupportedLanguage> preparing) {
    // The flag is needed because the first call usually passes none, equal to the initial
    // statusLanguage_; without it no status line would ever be made.
    if (statusShown_ && preparing == statusLanguage_) return;
    statusShown_ = true;
    statusLanguage_ = preparing;
    QWidget* next = nullptr;
    if (preparing) {
        next = new ShimmerText(frames_, tr("Preparing %1…").arg(fromUtf8(language::displayName(*preparing))),
                               systemFont(12, QFont::Normal), this);
    } else {
        next = new RotatingStatusText(frames_, this);
    }
    // Item 0 is the header, item 1 the status row added in the constructor.
    auto* row = static_cast<QHBoxLayout*>(layout()->itemAt(1)->layout());
    if (status_) {
        // The layout hands back the old item to free; the old line is this
        // view's child and goes once control is back in the event loop.
        const std::unique_ptr<QLayoutItem> oldItem(row->replaceWidget(status_, next));
        status_->hide();
        status_->deleteLater();
    } else {
        // Index 2 lies after the first stretch (0) and the globe (1), before the closing stretch.
        row->insertWidget(2, next, 0, Qt::AlignVCenter);
    }
    status_ = next;
    status_->show();
}

// --- SubtitlePillView ---

SubtitlePillView::SubtitlePillView(AppState& state, FrameDriver& frames, QWidget* parent)
    : QWidget(parent), state_(state), queue_(frames.queue()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 6, 20, 20);
    column->setSpacing(0);
    header_ = new PillHeader(state, frames, this);
    column->addWidget(header_);
    captionBox_ = new QWidget(this);
    auto* box = new QHBoxLayout(captionBox_);
    box->setContentsMargins(8, 0, 8, 0);
    caption_ = new CaptionTextView(frames, CaptionStyle{}, static_cast<int>(state.currentTranslationSegmentID()),
                                   captionBox_);
    box->addWidget(caption_);
    column->addWidget(captionBox_);
    column->addStretch(1);
    captionBox_->setVisible(false);
    WidgetBinding::attach(*this, queue_, [this] { render(); });
}

// Text and its final flag come from the transcript or the translation depending on
// showTranscription, both chosen the same way.
void SubtitlePillView::render() {
    const bool transcript = state_.showTranscription.get();
    const QString text = QString::fromStdString(transcript ? state_.currentTranscript.get() : state_.currentTranslation.get());
    caption_->setSegmentId(static_cast<int>(state_.currentTranslationSegmentID()));
    caption_->setFinal(transcript ? state_.currentTranscriptIsFinal.get() : state_.currentTranslationIsFinal.get());
    caption_->setText(text);
    // Visibility reacts only to a change of text, not to a change of the final flag or segment id.
    const bool changed = text != visibleText_;
    visibleText_ = text;
    // The first render is the view's initial value; showEvent handles it.
    if (rendered_ && changed) updateCaptionVisibility(text.isEmpty());
    rendered_ = true;
}

void SubtitlePillView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a show made by the program, not one the window system reports, recomputes visibility
    // from the last text.
    if (!event->spontaneous()) updateCaptionVisibility(visibleText_.isEmpty());
}

void SubtitlePillView::updateCaptionVisibility(bool textIsEmpty) {
    // Any pending hide is dropped first, so text that returns within 0.2 s keeps the caption:
    // empty at t = 0, new text at 0.1, and it never hides.
    if (emptyDebounce_) emptyDebounce_->cancel();
    if (!textIsEmpty) {
        setCaptionVisible(true);
        return;
    }
    // The delayed hide is bound through lifetime_, and its handle is kept so a later update can
    // cancel it.
    emptyDebounce_ = queue_.postAfter(seconds(kHideDelaySeconds), lifetime_.weakly([this] { setCaptionVisible(false); }));
}

void SubtitlePillView::setCaptionVisible(bool visible) {
    // The flag mirrors the box's visibility for captionVisible(), which reads it without asking
    // the widget.
    captionVisible_ = visible;
    captionBox_->setVisible(visible);
}

}  // namespace ovara::ui
