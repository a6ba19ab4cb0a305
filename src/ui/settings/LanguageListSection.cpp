/*
 * Builds a card with a clickable header above a clipped column that holds a divider and a row for
 * each language except English. Clicking the header flips expanded_ and starts two animations over
 * kTurnSeconds: the chevron angle and the openness. Frame callbacks then repaint the header and
 * resize the clip until both settle. The clip's height is the openness times the rows' full size
 * hint, so the rows keep their full layout and their lower part is cut off. A WidgetBinding on the
 * rows box reads the install state from AppState and gives every row its state.
 */
#include "ui/settings/LanguageListSection.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/AppState.h"
#include "ui/common/WidgetBinding.h"
#include "ui/settings/LanguageRow.h"
#include "ui/settings/TintedIcon.h"

namespace ovara::ui {

namespace {

QFont panelFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    return font;
}

// Shows the top of its one child, laid out at the child's full height.
class Clip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override {
        // Only direct children are resized, so the rows inside the box keep the box's own layout.
        // The width follows the clip, but the height stays at the child's size hint even when the
        // clip is shorter, which cuts off the bottom.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            child->setGeometry(0, 0, width(), child->sizeHint().height());
        }
    }
};

}  // namespace

// The whole padded header takes clicks; the chevron turns as the list opens.
class LanguageListSection::Header final : public QAbstractButton {
public:
    Header(LanguageListSection& section) : QAbstractButton(&section), section_(section) {
        setText(tr("Available languages"));
        setFont(panelFont(13));
        setCursor(Qt::PointingHandCursor);
    }
    // The height is one text line plus 10 px above and below. The width of 200 is only a hint for
    // the layout.
    QSize sizeHint() const override { return {200, fontMetrics().height() + 20}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::WindowText));
        // The 12 px inset on both sides matches the rows' side margins, so the header text lines
        // up with the language names.
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        constexpr int kIcon = 11;
        // Moves the origin to the icon's centre so the rotation turns it in place. For a width of
        // 300 the centre is at x = 300 - 12 - 5.5 = 282.5.
        painter.translate(width() - 12 - kIcon / 2.0, height() / 2.0);
        painter.rotate(section_.chevronAngle());
        // The pixmap is drawn centred on the translated origin, so at 90 degrees the chevron
        // points down without shifting.
        painter.drawPixmap(QPointF(-kIcon / 2.0, -kIcon / 2.0),
                           tintedIcon(QStringLiteral(":/ovara/icons/chevron-right.svg"), textColor(palette(), 0.55),
                                      kIcon, devicePixelRatioF()));
    }

private:
    LanguageListSection& section_;
};

LanguageListSection::LanguageListSection(AppState& state, FrameDriver& frames, QWidget* parent)
    : GroupedCard(parent), FrameDriver::Client(frames), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new Header(*this);
    column->addWidget(header_);
    rowsClip_ = new Clip(this);
    rowsBox_ = new QWidget(rowsClip_);
    auto* rows = new QVBoxLayout(rowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (SupportedLanguage language : language::allCases()) {
        if (language == SupportedLanguage::english) continue;
        rows->addWidget(languageRowDivider(rowsBox_));  // above every row, the first one too
        rows_.push_back(new LanguageRow(language, state_, frames, rowsBox_));
        rows->addWidget(rows_.back());
    }
    // Starts collapsed: height 0 and hidden, in line with expanded_ being false and both animated
    // values starting at 0.
    rowsClip_->setFixedHeight(0);
    rowsClip_->hide();
    column->addWidget(rowsClip_);
    // The three values are read with get() inside the binding, and each row gets the state that
    // LanguageRow::stateFor derives from them.
    WidgetBinding::attach(*rowsBox_, frames.queue(), [this] {
        const auto& installed = state_.installedLanguages.get();
        const auto downloading = state_.downloadingLanguage.get();
        const auto& unavailable = state_.unavailableLanguages.get();
        for (LanguageRow* row : rows_) row->showState(LanguageRow::stateFor(row->language(), installed, downloading, unavailable));
    });
    connect(header_, &QAbstractButton::clicked, this, [this] { toggle(); });
}

LanguageListSection::~LanguageListSection() = default;

void LanguageListSection::toggle() {
    expanded_ = !expanded_;
    const TimePoint now = frameDriver().now();
    // Both animations share one easing and one duration, so the chevron and the clip height move
    // in step. Opening targets 90 degrees and openness 1; closing targets 0 and 0.
    chevron_.animate(now, expanded_ ? 90.0 : 0.0, Animation::easeInOut(kTurnSeconds));
    openness_.animate(now, expanded_ ? 1.0 : 0.0, Animation::easeInOut(kTurnSeconds));
    // The first step is applied at once, before any frame arrives. requestFrames then keeps
    // frame() being called.
    showOpenness(now);
    requestFrames();
}

bool LanguageListSection::frame(TimePoint now) {
    header_->update();
    showOpenness(now);
    // Returning false once both animations have settled stops the frame requests.
    return chevron_.isAnimating(now) || openness_.isAnimating(now);
}

// The card grows and shrinks with the clip; closed, the rows are hidden.
void LanguageListSection::showOpenness(TimePoint now) {
    // Once settled, the target is used, so the final height is exactly 0 or the full height.
    // Mid-animation, an openness of 0.5 with rows 240 tall gives 120.
    const double open = openness_.isAnimating(now) ? openness_.value(now) : openness_.target();
    rowsClip_->setFixedHeight(static_cast<int>(std::lround(open * rowsBox_->sizeHint().height())));
    // Hidden at zero height so the collapsed rows take no clicks or focus.
    rowsClip_->setVisible(open > 0.0);
}

double LanguageListSection::chevronAngle() const { return chevron_.value(frameDriver().now()); }

double LanguageListSection::openness() const { return openness_.value(frameDriver().now()); }

std::vector<SupportedLanguage> LanguageListSection::languages() const {
    std::vector<SupportedLanguage> listed;
    // Follows the flag, not the animation: right after a click to open, every row is listed while
    // the openness is still near 0.
    if (!expanded_) return listed;
    for (LanguageRow* row : rows_) listed.push_back(row->language());
    return listed;
}

LanguageListSection::RowState LanguageListSection::rowState(SupportedLanguage language) const {
    for (LanguageRow* row : rows_) {
        if (row->language() == language) return row->shown();
    }
    // A language with no row, English for one, reports download.
    return RowState::download;
}

QAbstractButton* LanguageListSection::downloadButton(SupportedLanguage language) const {
    LanguageRow* found = row(language);
    // Null when the language has no row.
    return found ? &found->downloadButton() : nullptr;
}

LanguageRow* LanguageListSection::row(SupportedLanguage language) const {
    for (LanguageRow* row : rows_) {
        if (row->language() == language) return row;
    }
    return nullptr;
}

}  // namespace ovara::ui
