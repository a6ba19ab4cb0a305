/*
 * Draws a checkable button as an on/off switch: a rounded track filled with the active highlight
 * colour when checked and a faint text colour otherwise, with a white knob at the right end when
 * checked and at the left when not. A disabled switch is painted at reduced opacity. The fixed
 * size policy and the 32 × 18 hint keep it from stretching in a row.
 */
#include "ui/settings/SettingsSwitch.h"

#include <QPainter>

#include "ui/settings/DisabledFade.h"
#include "ui/settings/GroupedCard.h"

namespace ovara::ui {

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const { return {32, 18}; }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    qreal radius = track.height() / 2;
    // A disabled switch keeps its colours and is drawn faint, so "on" still reads as on.
    QColor on = palette().color(QPalette::Active, QPalette::Highlight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : textColor(palette(), 0.18));
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
    painter.drawRoundedRect(track, radius, radius);
    // The knob is 2 px in from the track on each side. For an 18-high switch the track is 16 high
    // and the knob 12; checked, x = 31 − 2 − 12 = 17, and unchecked, x = 3.
    qreal knob = track.height() - 4;
    qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

}  // namespace ovara::ui
