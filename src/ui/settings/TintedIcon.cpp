/*
 * Rasterises an SVG resource at a logical size, then recolours it by filling over the drawn shape
 * in source-in mode, which keeps each pixel's alpha.
 */
#include "ui/settings/TintedIcon.h"

#include <QPainter>
#include <QSvgRenderer>

#include "runtime/Log.h"

namespace ovara::ui {

QPixmap tintedIcon(const QString& path, const QColor& color, int size, qreal devicePixelRatio) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        log::warning(log::Category::ui, "icon " + path.toStdString() + " does not load; drawn without it");
        return {};
    }
    // Allocated in device pixels (16 at ratio 2.0 is 32×32); the ratio set next keeps painting in
    // 16×16 logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // Keep the shape, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    return pixmap;
}

}  // namespace ovara::ui
