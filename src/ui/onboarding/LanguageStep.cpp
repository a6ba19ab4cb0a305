// Main thread.
#include "ui/onboarding/LanguageStep.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "ui/common/WidgetBinding.h"
#include "ui/onboarding/IntroSteps.h"
#include "ui/onboarding/OnboardingCards.h"

namespace ovara::ui {

namespace {

// Paints the shared rounded card fill behind the language rows and nothing else.
class ListCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintOnboardingCard(*this); }
};

// The list's edges fade into the window; clicks and wheel turns pass through.
class EdgeFades final : public QWidget {
public:
    // The overlay is raised above the scroll view, so without this attribute it would take every
    // click and wheel turn meant for the rows.
    explicit EdgeFades(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // Fills two kFade-high bands. The top band runs from the opaque window colour to fully
    // transparent; the bottom band runs the reverse way. Taking the colour from the palette keeps
    // the fade matched to light and dark.
    void paintEvent(QPaintEvent*) override {
        const QColor window = palette().color(QPalette::Window);
        QColor clear = window;
        clear.setAlpha(0);
        QPainter painter(this);
        QLinearGradient top(0, 0, 0, LanguageStep::kFade);
        top.setColorAt(0, window);
        top.setColorAt(1, clear);
        painter.fillRect(QRect(0, 0, width(), LanguageStep::kFade), top);
        QLinearGradient bottom(0, height() - LanguageStep::kFade, 0, height());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, window);
        painter.fillRect(QRect(0, height() - LanguageStep::kFade, width(), LanguageStep::kFade), bottom);
    }
};

// The scroll view with its fades laid over it at the same size.
class ListArea final : public QWidget {
public:
    // Takes the scroll area over as a child and raises the fades above it. Both children are sized
    // by hand in resizeEvent, not by a layout.
    ListArea(QScrollArea* scroll, QWidget* parent) : QWidget(parent), scroll_(scroll), fades_(new EdgeFades(this)) {
        scroll_->setParent(this);
        fades_->raise();
    }

protected:
    // Both children always match the area, so the fade bands sit exactly on the visible top and
    // bottom edges of the list.
    void resizeEvent(QResizeEvent*) override {
        scroll_->setGeometry(rect());
        fades_->setGeometry(rect());
    }

private:
    QScrollArea* scroll_;
    EdgeFades* fades_;
};

}  // namespace

// Each assignment to languagePair notifies and saves, so this can write twice. With English and
// French installed, it first writes from = English, then to = French. With only English installed,
// only `from` changes and `to` keeps its old value.
void autoSelectDefaultPair(AppState& state) {
    const auto& installed = state.installedLanguages.peek();
    // Without English installed, nothing is written at all.
    if (!installed.contains(SupportedLanguage::english)) return;
    LanguagePair pair = state.languagePair.peek();
    pair.from = SupportedLanguage::english;
    state.languagePair = pair;  // notifies and saves
    for (SupportedLanguage language : installed) {
        if (language == SupportedLanguage::english) continue;
        pair.to = language;
        state.languagePair = pair;
        break;
    }
}

LanguageStep::LanguageStep(AppState& state, FrameDriver& frames, QWidget* parent) : QWidget(parent) {
    header_ = new StepHeader(tr("Download languages"), QString(), QStringLiteral("onboarding-language"), this);
    // rowsFill is true, so the list takes all the height left below the header.
    QVBoxLayout* body = stepFrame(*this, header_, 20, true);

    auto* content = new QWidget;
    auto* padding = new QVBoxLayout(content);
    // kFade of padding above and below the card lets the first and last rows scroll clear of the
    // fade bands. At rest, the first row starts right where the top band ends.
    padding->setContentsMargins(0, kFade, 0, kFade);
    auto* card = new ListCard(content);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (SupportedLanguage language : language::allCases()) {
        if (language == SupportedLanguage::english) continue;
        if (!rows_.empty()) rows->addWidget(languageRowDivider(card));  // between rows, none above the first
        rows_.push_back(new LanguageRow(language, state, frames, card));
        rows->addWidget(rows_.back());
    }
    padding->addWidget(card);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // Both bars are hidden. The vertical bar still holds the scroll position that scrollOffset
    // reads.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content);
    // Viewport and content stay unfilled, so the card and the fades draw over the window's own
    // background.
    scroll_->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    body->addWidget(new ListArea(scroll_, this), 1);

    // All three lists are read with get(), so a change to any one of them re-derives the subtitle
    // and every row's state.
    WidgetBinding::attach(*this, frames.queue(), [this, &state] {
        const auto& installed = state.installedLanguages.get();
        const auto downloading = state.downloadingLanguage.get();
        const auto& unavailable = state.unavailableLanguages.get();
        // Fewer than two installed languages, such as English alone, means no pair can be made
        // yet. The view uses the same threshold to enable Continue.
        header_->setSubtitle(installed.size() < 2 ? tr("Download at least one language to continue")
                                                  : tr("You can download more anytime in Settings"));
        for (LanguageRow* row : rows_) row->showState(LanguageRow::stateFor(row->language(), installed, downloading, unavailable));
    });

    // Coming on screen: fresh install states, and a pair from what is installed now.
    (void)state.refreshInstalledLanguages();
    // Runs each time the step is built. When English is installed, coming back here replaces the
    // pair even if the user had picked another one.
    autoSelectDefaultPair(state);
    // Without this, a first language downloaded here would leave the pair
    // pointing at one that is not installed, and the first captions untranslated.
    installs_ = state.installedLanguages.observe([&state] {
        // Only a pair that cannot translate is replaced: the same language on both sides, or
        // either side not installed. A working pair is left alone.
        const LanguagePair pair = state.languagePair.peek();
        const auto& installed = state.installedLanguages.peek();
        if (pair.from == pair.to || !installed.contains(pair.from) || !installed.contains(pair.to)) {
            autoSelectDefaultPair(state);
        }
    });
}

// In list order, which is allCases() with English skipped.
std::vector<SupportedLanguage> LanguageStep::languages() const {
    std::vector<SupportedLanguage> listed;
    for (LanguageRow* row : rows_) listed.push_back(row->language());
    return listed;
}

LanguageRow::State LanguageStep::rowState(SupportedLanguage language) const {
    LanguageRow* found = row(language);
    // A language with no row, such as English, reports download.
    return found ? found->shown() : LanguageRow::State::download;
}

LanguageRow* LanguageStep::row(SupportedLanguage language) const {
    for (LanguageRow* row : rows_) {
        if (row->language() == language) return row;
    }
    return nullptr;
}

// At rest the bar's value is 0, giving 28. Scrolled by 40 it gives −12: the content's top is now
// 12 above the list's top.
int LanguageStep::scrollOffset() const { return kFade - scroll_->verticalScrollBar()->value(); }

}  // namespace ovara::ui
