/*
 * Paints the settings card as an antialiased rounded rectangle over the widget's whole rect, with
 * no border, in a faint fill picked by how dark the palette is. It also holds the palette helpers
 * other settings widgets share.
 */
#include "ui/settings/GroupedCard.h"

#include <QPainter>
#include <QPainterPath>

namespace ovara::ui {

namespace {
constexpr qreal kCornerRadius = 10;
}

GroupedCard::GroupedCard(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // a card is as tall as its content
}

// Only lightness is compared, so a palette whose window and text are equally light counts as
// light.
bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor textColor(const QPalette& palette, qreal opacity) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

QColor GroupedCard::fill(const QPalette& palette) {
    // qRound(0.05 * 255) = qRound(12.75) = 13 on dark palettes; qRound(0.04 * 255) = qRound(10.2)
    // = 10 on light ones.
    return isDarkPalette(palette) ? QColor(255, 255, 255, qRound(0.05 * 255)) : QColor(0, 0, 0, qRound(0.04 * 255));
}

void GroupedCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, fill(palette()));
}

}  // namespace ovara::ui
