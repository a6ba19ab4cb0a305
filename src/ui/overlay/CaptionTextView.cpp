// Main thread.
#include "ui/overlay/CaptionTextView.h"

#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPainter>
#include <algorithm>
#include <chrono>

namespace ovara::ui {

namespace {

// Absolute letter spacing that only drawFont_ gets; font_ stays untracked, so the layout code and
// the gap between words are measured without it.
constexpr double kTracking = 0.1;
// kGrow drives word moves and the blur in or out of single words; kCrossfade drives whole pages
// fading into one another.
const Animation kGrow = Animation::easeOut(0.18);
const Animation kCrossfade = Animation::easeInOut(0.2);

// Off by default; bench/speech_to_pixels turns it on to time each drawn frame.
Q_LOGGING_CATEGORY(frameCategory, "ovara.frames", QtWarningMsg)

}  // namespace

CaptionTextView::CaptionTextView(FrameDriver& frames, CaptionStyle style, int segmentId, QWidget* parent)
    : QWidget(parent), FrameDriver::Client(frames), style_(style), segmentId_(segmentId),
      font_(caption::captionFont(style)), drawFont_(font_) {
    // A negative line count becomes zero, so pageHeight never works from a negative number of
    // lines.
    style_.linesPerPage = std::max(0, style_.linesPerPage);
    drawFont_.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    setAttribute(Qt::WA_TranslucentBackground);
    // pages_ is never empty: relayout, prune and the no-animation path all keep at least one page,
    // so pages_.back() is always valid.
    pages_.emplace_back();
}

CaptionTextView::~CaptionTextView() = default;

double CaptionTextView::pageHeight() const { return caption::pageHeight(font_, style_.fontSize, style_.linesPerPage); }

// The height is rounded up so a fractional page height is not clipped by the integer size.
QSize CaptionTextView::sizeHint() const { return QSize(440, static_cast<int>(std::ceil(pageHeight()))); }

void CaptionTextView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // Before the first show, text is laid out in place with no animation and does not count as
    // last-shown text; showEvent takes it as the baseline.
    if (!appeared_) {
        relayout(false, false);
        return;
    }
    // The choice to crossfade compares against the text last shown; a crossfade bumps displayId_,
    // and the new page carries that id.
    const bool crossfade = caption::shouldCrossfade(lastFullText_, text);
    if (crossfade) ++displayId_;
    lastFullText_ = text;
    relayout(crossfade, true);
}

void CaptionTextView::setFinal(bool isFinal) {
    if (isFinal == final_) return;
    final_ = isFinal;
    // Animates only once the view has appeared; before that the new dimming is applied in place.
    relayout(false, appeared_);
}

void CaptionTextView::setSegmentId(int segmentId) {
    if (segmentId == segmentId_) return;
    segmentId_ = segmentId;
    for (PageView& page : pages_) {
        // Only identities change; relayout matches words by identity and text, so renamed words
        // still match on the next layout and do not move or blur.
        for (WordView& w : page.words) w.identity = caption::wordIdentity(segmentId_, w.index);
    }
}

void CaptionTextView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show sets the baseline; later shows keep whatever was last shown.
    if (appeared_) return;
    appeared_ = true;
    lastFullText_ = text_;
}

void CaptionTextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize lays out again at once with no animation, which also drops pages and words that
    // were fading out.
    relayout(false, false);
}

bool CaptionTextView::isAnimating() const {
    const TimePoint t = frameDriver().now();
    for (const PageView& page : pages_) {
        // Words still blurring away keep the clock running until prune removes them.
        if (page.opacity.isAnimating(t) || !page.leaving.empty()) return true;
        for (const WordView& w : page.words) {
            if (w.x.isAnimating(t) || w.y.isAnimating(t) || w.opacity.isAnimating(t) || w.arrival.isAnimating(t))
                return true;
        }
    }
    // An older page left in the list keeps frames coming even when nothing moves, so prune gets
    // the chance to drop it.
    return pages_.size() > 1;
}

void CaptionTextView::relayout(bool crossfade, bool animate) {
    const TimePoint now = frameDriver().now();
    page_ = caption::layoutPage(style_, font_, text_, final_, width());

    // The page hugs the bottom of its box; lines are one line height plus a gap apart.
    const double lineH = caption::lineHeight(font_);
    const double gap = style_.fontSize * caption::kLineGapPerPoint;
    const qsizetype lines = page_.lines.size();
    // Example: 3 lines with lineH 20 and gap 4 take 3*20 + 2*4 = 68, and top is pageHeight - 68,
    // so the last line ends at the page's bottom; no lines gives height 0.
    const double contentHeight = lines > 0 ? lines * lineH + (lines - 1) * gap : 0.0;
    const double top = pageHeight() - contentHeight;
    const QFontMetricsF wordMetrics(drawFont_), spaceMetrics(font_);
    // Word widths use the tracked font, while the space between words uses the untracked one.
    const double space = spaceMetrics.horizontalAdvance(QLatin1Char(' '));

    // The new page starts with no words, so every word in it counts as new and none are matched
    // against the page fading out.
    if (crossfade && animate) {
        PageView& old = pages_.back();
        old.opacity.animate(now, 0.0, kCrossfade);
        PageView fresh;
        fresh.displayId = displayId_;
        fresh.opacity.set(0.0);
        fresh.opacity.animate(now, 1.0, kCrossfade);
        pages_.push_back(std::move(fresh));
    }
    PageView& current = pages_.back();
    // During a crossfade, or with no animation, words are placed directly and new ones start
    // sharp, since any change is carried by the page fade.
    const bool moveWords = animate && !crossfade;

    std::vector<WordView> next;
    next.reserve(page_.words.size());
    double x = 0.0;
    int line = -1;
    for (const caption::PageWord& word : page_.words) {
        if (word.line != line) {
            line = word.line;
            x = 0.0;
        }
        const double y = top + line * (lineH + gap);
        const QString identity = caption::wordIdentity(segmentId_, word.index);
        // A match needs identity and text: a word whose text changed at the same index counts as
        // new, and the old one leaves. Erasing the match keeps it from matching twice.
        auto same = std::find_if(current.words.begin(), current.words.end(),
                                 [&](const WordView& w) { return w.identity == identity && w.text == word.text; });
        if (same != current.words.end()) {
            WordView moved = std::move(*same);
            current.words.erase(same);
            if (moveWords) {
                moved.x.animate(now, x, kGrow);
                moved.y.animate(now, y, kGrow);
                moved.opacity.animate(now, word.opacity, kGrow);
            } else {
                moved.x.set(x);
                moved.y.set(y);
                moved.opacity.set(word.opacity);
            }
            next.push_back(std::move(moved));
        } else {
            WordView fresh{identity, word.index, word.text, AnimatedValue(x), AnimatedValue(y), AnimatedValue(word.opacity),
                           AnimatedValue(moveWords ? 1.0 : 0.0), {}};
            // A new word starts fully blurred (arrival 1) and sharpens to 0.
            if (moveWords) fresh.arrival.animate(now, 0.0, kGrow);
            next.push_back(std::move(fresh));
        }
        // x runs along the line by tracked word width plus one space, and resets to 0 when the
        // line number changes.
        x += wordMetrics.horizontalAdvance(word.text) + space;
    }
    // Words whose identity went away blur out where they stood.
    for (WordView& gone : current.words) {
        // Without word motion, unmatched words are not kept as leaving; they are dropped when
        // current.words is replaced below.
        if (!moveWords) continue;
        gone.arrival.animate(now, 1.0, kGrow);
        current.leaving.push_back(std::move(gone));
    }
    current.words = std::move(next);
    // Example: a resize during a crossfade snaps straight to the new page at full opacity.
    if (!animate) {
        // Nothing moves: drop pages and words on their way out.
        PageView kept = std::move(pages_.back());
        kept.leaving.clear();
        kept.opacity.set(1.0);
        pages_.clear();
        pages_.push_back(std::move(kept));
    }
    update();
    if (animate) requestFrames();
}

void CaptionTextView::prune(TimePoint t) {
    for (PageView& page : pages_) {
        // A leaving word is removed once its blur-out has finished.
        std::erase_if(page.leaving, [t](const WordView& w) { return !w.arrival.isAnimating(t); });
    }
    while (pages_.size() > 1 && !pages_.front().opacity.isAnimating(t)) pages_.erase(pages_.begin());
}

bool CaptionTextView::frame(TimePoint now) {
    // Returning isAnimating tells the frame driver whether to keep calling.
    update();
    prune(now);
    return isAnimating();
}

void CaptionTextView::paintWord(QPainter& painter, WordView& word, double pageOpacity, TimePoint t) {
    // Page opacity multiplies the clamped word opacity, so dimmed words also fade with their page.
    const double opacity = pageOpacity * std::clamp(word.opacity.value(t), 0.0, 1.0);
    const double arrival = std::clamp(word.arrival.value(t), 0.0, 1.0);
    // Words that are fully transparent or fully blurred away are not drawn.
    if (opacity <= 0.0 || arrival >= 1.0) return;
    const QPointF at(word.x.value(t), word.y.value(t));
    const QFontMetricsF m(drawFont_);
    painter.setOpacity(opacity);
    // A word that is nearly in place is drawn as plain text; the cached image is used only while
    // it is blurred.
    if (arrival < 0.01) {
        painter.drawText(at + QPointF(0, m.ascent()), word.text);
        return;
    }
    // The sharp image is made once per word, sized to its tracked width and ascent plus descent
    // plus one pixel, and reused for every later blur frame.
    if (word.image.isNull()) {
        word.image = BlurFade::canvasFor(painter, QSizeF(m.horizontalAdvance(word.text) + 1, m.ascent() + m.descent() + 1));
        QPainter p(&word.image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(drawFont_);
        p.setPen(Qt::white);
        p.drawText(QPointF(0, m.ascent()), word.text);
    }
    blur_.draw(painter, word.image, at, arrival);
}

void CaptionTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Anything outside the page box is clipped, such as lines above the top when the content is
    // taller than the page.
    painter.setClipRect(QRectF(0, 0, width(), pageHeight()));
    painter.setFont(drawFont_);
    painter.setPen(Qt::white);
    const TimePoint t = frameDriver().now();
    for (PageView& page : pages_) {
        const double pageOpacity = std::clamp(page.opacity.value(t), 0.0, 1.0);
        if (pageOpacity <= 0.0) continue;
        // Leaving words are painted first so current words draw over them.
        for (WordView& w : page.leaving) paintWord(painter, w, pageOpacity, t);
        for (WordView& w : page.words) paintWord(painter, w, pageOpacity, t);
    }
    if (frameCategory().isDebugEnabled()) {
        // The words a reader can see: at least half opaque and at most half blurred.
        QStringList visible;
        for (const PageView& page : pages_) {
            const double pageOpacity = std::clamp(page.opacity.value(t), 0.0, 1.0);
            for (const WordView& w : page.words)
                if (pageOpacity * w.opacity.value(t) >= 0.5 && w.arrival.value(t) <= 0.5) visible << w.text;
        }
        // Microseconds since the steady clock's epoch, for comparing frame times and not for wall
        // time.
        const auto drawnAt = std::chrono::steady_clock::now().time_since_epoch();
        qCDebug(frameCategory).noquote() << "drew" << std::chrono::duration_cast<std::chrono::microseconds>(drawnAt).count()
                                         << visible.join(' ');
    }
}

}  // namespace ovara::ui
