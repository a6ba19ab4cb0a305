// Main thread.
#include "ui/onboarding/OnboardingCards.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "runtime/Log.h"
#include "ui/settings/GroupedCard.h"
#include "ui/settings/TintedIcon.h"

namespace ovara::ui {

namespace {

constexpr int kPictureSize = 72;
constexpr qreal kPictureRadius = 16;
// The 18-point icon is centred in this 32-point box, leaving 7 points on each side.
constexpr int kIconBox = 32;
constexpr int kIconSize = 18;
constexpr qreal kCardRadius = 10;

// Maps a name to an SVG under the onboarding resource prefix; for example "icon-notch" becomes
// :/ovara/onboarding/icon-notch.svg.
QString svgPath(const QString& name) { return QStringLiteral(":/ovara/onboarding/%1.svg").arg(name); }

// The colour comes from the parent's palette, not the label's own, so calling this again after a
// palette change re-derives it from the new colours. The label must have a parent widget.
void dim(QLabel& label, qreal opacity) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, textColor(label.parentWidget()->palette(), opacity));
    label.setPalette(palette);
}

// Plain text format keeps translated strings and hotkey names from being read as rich text.
QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Starts from the system's general font, so the family follows the desktop, then fixes the size in
// pixels and sets the weight.
QFont onboardingFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Each owning widget calls this from its own paintEvent. The corners use a 10-point radius, and
// the fill comes from GroupedCard for the widget's current palette, so the colour follows light
// and dark.
void paintOnboardingCard(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget.rect()), kCardRadius, kCardRadius);
    painter.fillPath(path, GroupedCard::fill(widget.palette()));
}

OnboardingIcon::OnboardingIcon(QString baseName, QWidget* parent) : QWidget(parent), baseName_(std::move(baseName)) {
    setFixedSize(kPictureSize, kPictureSize);
    // Checked once. A missing file logs one warning and leaves loaded_ false; paintEvent then
    // draws nothing, and the 72×72 space stays empty.
    loaded_ = QFile::exists(resourcePath(baseName_));
    if (!loaded_) {
        log::warning(log::Category::ui,
                     "onboarding picture " + resourcePath(baseName_).toStdString() + " is missing; drawn without it");
    }
}

// Linear search over the fixed table. For example, "onboarding-ready" becomes "OnboardingReady",
// while "icon-notch" comes back unchanged.
QString OnboardingIcon::assetName(const QString& baseName) {
    static const std::pair<const char*, const char*> kAssets[] = {
        {"onboarding-welcome", "OnboardingWelcome"},
        {"onboarding-permissions", "OnboardingPermissions"},
        {"onboarding-language", "OnboardingLanguage"},
        {"onboarding-ready", "OnboardingReady"},
    };
    for (const auto& [base, asset] : kAssets) {
        if (baseName == QLatin1String(base)) return QString::fromLatin1(asset);
    }
    return baseName;
}

QString OnboardingIcon::resourcePath(const QString& baseName) { return svgPath(assetName(baseName)); }

// Clips to a rounded rect with a 16-point radius, then renders the SVG into the whole widget
// keeping its aspect ratio, so the picture is not stretched. The renderer is rebuilt from the
// resource on every paint.
void OnboardingIcon::paintEvent(QPaintEvent*) {
    if (!loaded_) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kPictureRadius, kPictureRadius);
    painter.setClipPath(clip);
    QSvgRenderer renderer(resourcePath(baseName_));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(rect()));
}

// Picture, then 16 points of space, then title and subtitle 6 points apart; both texts are centred
// and wrap.
StepHeader::StepHeader(const QString& title, const QString& subtitle, const QString& imageName, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new OnboardingIcon(imageName, this), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = textLabel(title, onboardingFont(24, QFont::Medium), this);
    subtitle_ = textLabel(subtitle, onboardingFont(14), this);
    for (QLabel* label : {title_, subtitle_}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    // Dimmed only after the label is created with its parent, because dim reads the parent's
    // palette.
    dim(*subtitle_, 0.55);
    column->addLayout(texts);
}

void StepHeader::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

// The base class handles the event first. A palette change, such as light to dark, then re-derives
// the subtitle colour.
void StepHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) dim(*subtitle_, 0.55);
}

// A trailing control passed in is reparented to the row and placed last, vertically centred; null
// adds nothing.
CardRow::CardRow(const QString& svgName, const QString& title, const QString& subtitle, QWidget* trailing,
                 QWidget* parent)
    : QWidget(parent), svgName_(svgName), trailing_(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(14);
    icon_ = new QLabel(this);
    icon_->setFixedSize(kIconBox, kIconBox);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = textLabel(title, onboardingFont(13, QFont::Medium), this);
    subtitle_ = textLabel(subtitle, onboardingFont(11), this);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    if (trailing_) {
        trailing_->setParent(this);
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    dim(*subtitle_, 0.55);
    // Checked once here. If the file is missing, a warning is logged and the question-mark
    // resource is used from then on.
    hasIcon_ = QFile::exists(svgPath(svgName_));
    if (!hasIcon_) {
        log::warning(log::Category::ui,
                     "onboarding icon " + svgPath(svgName_).toStdString() + " is missing; a question mark stands in");
    }
    paintIcon();
}

void CardRow::setTitle(const QString& title) { title_->setText(title); }

// Tinted with the row's current text colour at the widget's device pixel ratio. This is why
// changeEvent repaints it whenever the palette changes.
void CardRow::paintIcon() {
    const QString path = hasIcon_ ? svgPath(svgName_) : QStringLiteral(":/ovara/icons/question-mark.svg");
    icon_->setPixmap(tintedIcon(path, palette().color(QPalette::WindowText), kIconSize, devicePixelRatioF()));
}

void CardRow::paintEvent(QPaintEvent*) { paintOnboardingCard(*this); }

// The icon and the dimmed subtitle follow a switch between light and dark.
void CardRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        paintIcon();
        dim(*subtitle_, 0.55);
    }
}

}  // namespace ovara::ui
