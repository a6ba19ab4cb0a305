#pragma once

// Main thread. The rounded card every settings section sits in: a faint white
// on dark palettes, a faint black on light ones; no padding of its own.

#include <QWidget>

namespace ovara::ui {

class GroupedCard : public QWidget {
public:
    explicit GroupedCard(QWidget* parent = nullptr);

    // The card's fill for a palette.
    static QColor fill(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// True when the palette draws light text on a dark window.
bool isDarkPalette(const QPalette& palette);

// The palette's text colour at an opacity.
QColor textColor(const QPalette& palette, qreal opacity);

}  // namespace ovara::ui
