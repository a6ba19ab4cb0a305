// Main thread.
#include "ui/settings/LanguageRow.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "app/AppState.h"
#include "ui/settings/GroupedCard.h"
#include "ui/settings/TintedIcon.h"

namespace ovara::ui {

LanguageRow::State LanguageRow::stateFor(SupportedLanguage language, const std::set<SupportedLanguage>& installed,
                                         std::optional<SupportedLanguage> downloading) {
    if (installed.contains(language)) return State::installed;
    if (downloading == language) return State::downloading;
    return State::download;
}

LanguageRow::LanguageRow(SupportedLanguage language, AppState& state, QWidget* parent)
    : QWidget(parent), language_(language) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    const std::string_view display = language::displayName(language);
    auto* name = new QLabel(QString::fromUtf8(display.data(), static_cast<qsizetype>(display.size())), this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    name->setFont(font);
    row->addWidget(name);
    row->addStretch(1);
    check_ = new QLabel(this);
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);  // busy, no percentage
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(20, 6);
    download_ = new QToolButton(this);
    download_->setAutoRaise(true);
    download_->setAccessibleName(tr("Download %1").arg(name->text()));
    // The check mark sits where the download button was.
    check_->setAlignment(Qt::AlignCenter);
    check_->setFixedSize(download_->sizeHint());
    row->addWidget(check_);
    row->addWidget(spinner_);
    row->addWidget(download_);
    connect(download_, &QToolButton::clicked, this, [&state, language] { state.triggerLanguageDownload(language); });
    tintIcons();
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
    if (event->type() == QEvent::PaletteChange) tintIcons();
}

void LanguageRow::showState(State state) {
    shown_ = state;
    check_->setVisible(state == State::installed);
    spinner_->setVisible(state == State::downloading);
    download_->setVisible(state == State::download);
}

QWidget* languageRowDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, textColor(parent->palette(), 0.08));
    line->setPalette(linePalette);
    return line;
}

}  // namespace ovara::ui
