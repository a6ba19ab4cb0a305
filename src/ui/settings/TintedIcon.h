#pragma once

// Main thread. Our SVG symbols drawn in a palette colour.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace ovara::ui {

// The SVG at resource path (":/ovara/icons/…") drawn size × size logical
// pixels in color; an empty pixmap when it does not load.
QPixmap tintedIcon(const QString& path, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace ovara::ui
