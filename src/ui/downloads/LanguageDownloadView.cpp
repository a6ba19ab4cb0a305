// Main thread.
#include "ui/downloads/LanguageDownloadView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "ui/downloads/WindowLevels.h"

namespace ovara::ui {

namespace {

constexpr double kIconSize = 18.0;
constexpr double kSpacing = 8.0;
constexpr int kTextPixelSize = 11;

}  // namespace

LanguageDownloadView::LanguageDownloadView(FrameDriver& frames, std::function<bool()> hasCompositor,
                                           DesktopWindows* desktop, QWidget* parent)
    : QWidget(parent),
      FrameDriver::Client(frames),
      hasCompositor_(std::move(hasCompositor)),
      desktop_(desktop),
      checkmark_(QStringLiteral(":/ovara/checkmark-circle.svg")) {
    // Titled with a close button only; a fixed size cannot be resized.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Download Language"));
    setWindowLevel(*this, WindowLevel::download);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
}

void LanguageDownloadView::present() {
    // Centred: small as it is, it stays clear of the open pill on any
    // screen over 300 points high.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    opacity_.set(1.0);
    fading_ = false;
    setWindowOpacity(1.0);
    letInputThrough(false);
    // After the flags: Qt writes its own hints with them, resizing included.
    if (desktop_) desktop_->offerOnlyMovingAndClosing(winId());
    spinnerStart_ = frameDriver().now();
    attachBelow(*this);
    show();
    raiseInLevelOrder();  // above the caption pill and the settings panel
    activateWindow();
    requestFrames();
}

void LanguageDownloadView::setDone(bool done) {
    if (done_ == done) return;
    done_ = done;
    if (!done_) spinnerStart_ = frameDriver().now();
    update();
    requestFrames();
}

void LanguageDownloadView::fadeOut() {
    if (!hasCompositor_ || !hasCompositor_()) {
        // Opacity would not show: gone at the moment it would fade.
        QWidget::hide();
        return;
    }
    opacity_.animate(frameDriver().now(), kFadedOpacity, Animation::easeOut(kFadeSeconds));
    fading_ = true;
    // Nearly invisible from here on: clicks go to what shows below it.
    letInputThrough(true);
    requestFrames();
}

void LanguageDownloadView::letInputThrough(bool through) {
    // On the native window, so the panel is not re-created (and hidden) as
    // QWidget::setWindowFlag would do.
    if (QWindow* window = windowHandle()) {
        if (window->flags().testFlag(Qt::WindowTransparentForInput) != through) {
            window->setFlag(Qt::WindowTransparentForInput, through);
        }
    }
}

bool LanguageDownloadView::letsInputThrough() const {
    const QWindow* window = windowHandle();
    return window && window->flags().testFlag(Qt::WindowTransparentForInput);
}

bool LanguageDownloadView::frame(TimePoint now) {
    if (!isVisible()) return false;
    setWindowOpacity(opacity_.value(now));
    if (fading_ && !opacity_.isAnimating(now)) {
        // Faded: gone, as the window manager's frame around it would still
        // take clicks.
        fading_ = false;
        QWidget::hide();
        return false;
    }
    const bool spinning = !done_;
    if (spinning) update();
    return spinning || opacity_.isAnimating(now);
}

void LanguageDownloadView::closeEvent(QCloseEvent* event) {
    // Closing only hides: the panel is reused and the download goes on.
    event->ignore();
    QWidget::hide();
    if (closeHandler_) closeHandler_();
}

void LanguageDownloadView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QFont font = QGuiApplication::font();
    font.setPixelSize(kTextPixelSize);
    const QFontMetricsF metrics(font);
    const double stackHeight = kIconSize + kSpacing + metrics.height();
    const double top = (height() - stackHeight) / 2.0;
    const QRectF icon((width() - kIconSize) / 2.0, top, kIconSize, kIconSize);

    if (done_) {
        checkmark_.render(&painter, icon);
    } else {
        // A small indeterminate spinner: an arc turning once a second.
        const double turns = toSeconds(frameDriver().now() - spinnerStart_) / kSpinnerTurnSeconds;
        const int start = static_cast<int>(std::lround(-std::fmod(turns, 1.0) * 360.0 * 16.0));
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.15);
        QPen pen(track, 2.0, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QRectF ring = icon.adjusted(2, 2, -2, -2);
        painter.drawEllipse(ring);
        QColor arc = palette().color(QPalette::WindowText);
        arc.setAlphaF(0.7);
        pen.setColor(arc);
        painter.setPen(pen);
        painter.drawArc(ring, start, 100 * 16);
    }

    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    painter.setPen(secondary);
    painter.setFont(font);
    const QRectF text(0, top + kIconSize + kSpacing, width(), metrics.height());
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(statusText(), Qt::ElideMiddle, width() - 16));
}

QString LanguageDownloadView::statusText() const {
    if (done_) return tr("Language ready");
    return languageName_.isEmpty() ? tr("Downloading…") : tr("Downloading %1…").arg(languageName_);
}

void LanguageDownloadView::setLanguageName(const std::string& name) {
    languageName_ = QString::fromStdString(name);
    update();
}

}  // namespace ovara::ui
