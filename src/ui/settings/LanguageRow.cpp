// Main thread.
#include "ui/settings/LanguageRow.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "app/AppState.h"
#include "ui/settings/GroupedCard.h"
#include "ui/settings/ProgressSpinner.h"
#include "ui/settings/TintedIcon.h"

namespace ovara::ui {

LanguageRow::State LanguageRow::stateFor(SupportedLanguage language, const std::set<SupportedLanguage>& installed,
                                         std::optional<SupportedLanguage> downloading,
                                         const std::set<SupportedLanguage>& unavailable) {
    // The order sets the precedence: installed beats downloading, which beats unavailable. A
    // language that is both installed and downloading shows installed.
    if (installed.contains(language)) return State::installed;
    if (downloading == language) return State::downloading;
    if (unavailable.contains(language)) return State::unavailable;
    return State::download;
}

LanguageRow::LanguageRow(SupportedLanguage language, AppState& state, FrameDriver& frames, QWidget* parent)
    : QWidget(parent), language_(language) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    const std::string_view display = language::displayName(language);
    auto* name = name_ = new QLabel(QString::fromUtf8(display.data(), static_cast<qsizetype>(display.size())), this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    name->setFont(font);
    row->addWidget(name);
    row->addStretch(1);
    check_ = new QLabel(this);
    spinner_ = new ProgressSpinner(frames, this);
    download_ = new QToolButton(this);
    download_->setAutoRaise(true);
    download_->setAccessibleName(tr("Download %1").arg(name->text()));
    // The check mark and the ring sit where the download button was.
    check_->setAlignment(Qt::AlignCenter);
    // The check mark and the spinner take the download button's size, so the three states fill the
    // same slot and the names stay aligned.
    check_->setFixedSize(download_->sizeHint());
    spinner_->setFixedSize(download_->sizeHint());
    row->addWidget(check_);
    row->addWidget(spinner_);
    row->addWidget(download_);
    // AppState is captured by reference, so it must outlive the row. The language is captured by
    // value.
    connect(download_, &QToolButton::clicked, this, [&state, language] { state.triggerLanguageDownload(language); });
    tintIcons();
    // Every row starts in the download state until the section's binding pushes the real one.
    showState(State::download);
}

void LanguageRow::tintIcons() {
    check_->setPixmap(tintedIcon(QStringLiteral(":/ovara/icons/checkmark-circle-fill.svg"),
                                 palette().color(QPalette::WindowText), 14, devicePixelRatioF()));
    download_->setIcon(tintedIcon(QStringLiteral(":/ovara/icons/arrow-down-circle.svg"), textColor(palette(), 0.55), 14,
                                  devicePixelRatioF()));
}

// The icons follow a switch between light and dark.
void LanguageRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are pixmaps with their colours baked in, so they must be tinted again by hand. The
    // name needs this too, because it carries its own palette.
    if (event->type() == QEvent::PaletteChange) {
        tintIcons();
        tintName();
    }
}

void LanguageRow::tintName() {
    // Setting this copy on the label stops it following the row's palette, which is why tintName
    // runs again on every palette change.
    QPalette dimmed = palette();
    // An unavailable language's name is drawn at 35 % of the text colour. Every other state
    // restores the full colour.
    if (shown_ == State::unavailable) dimmed.setColor(QPalette::WindowText, textColor(palette(), 0.35));
    name_->setPalette(dimmed);
}

void LanguageRow::showState(State state) {
    shown_ = state;
    // A row without a button keeps the height of the others.
    QSizePolicy keep = check_->sizePolicy();
    // In the unavailable state all three widgets are hidden. Keeping the check mark's space then
    // keeps the row as tall as the others, while in the other states one widget is visible anyway.
    keep.setRetainSizeWhenHidden(state == State::unavailable);
    check_->setSizePolicy(keep);
    check_->setVisible(state == State::installed);
    spinner_->setVisible(state == State::downloading);
    download_->setVisible(state == State::download);
    download_->setEnabled(state == State::download);  // a hidden button takes no click either
    // Any state other than unavailable clears the tooltip, so a language that later becomes
    // downloadable loses the explanation.
    setToolTip(state == State::unavailable ? tr("Not available here: no Apertium language pack for %1 on this system")
                                                 .arg(name_->text())
                                           : QString());
    tintName();
}

namespace {

// Painted from the palette on every paint, so a palette change needs nothing.
class RowDivider final : public QWidget {
public:
    explicit RowDivider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("divider"));
        setFixedHeight(1);
    }

protected:
    // A 1 px line at 8 % of the text colour.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), textColor(palette(), 0.08)); }
};

}  // namespace

// The returned divider is owned by parent through Qt's object tree.
QWidget* languageRowDivider(QWidget* parent) { return new RowDivider(parent); }

}  // namespace ovara::ui
