#pragma once

// Main thread. The blur-and-fade effect of inserted and removed content:
// fully active it is blurred by 8 and transparent; at rest it is untouched.
// The blur is Qt's own (QGraphicsBlurEffect), run over an offscreen scene.

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

class QGraphicsBlurEffect;
class QGraphicsPixmapItem;

namespace ovara::ui {

inline constexpr double kBlurFadeRadius = 8.0;

class BlurFade {
public:
    BlurFade();
    BlurFade(const BlurFade&) = delete;
    BlurFade& operator=(const BlurFade&) = delete;
    ~BlurFade();

    // The image blurred by `radius`, grown by the radius on every side so the
    // soft edges are kept; a radius of 0 returns the image unchanged.
    QImage blurred(const QImage& image, double radius);

    // Draws `content` with its top-left at `at` and the effect at `activity`:
    // 0 leaves it as it is, 1 is blur 8 at opacity 0 (nothing visible), and
    // values between blend the two. The layout size never changes.
    void draw(QPainter& painter, const QImage& content, QPointF at, double activity);

    // A transparent image of the logical size at the painter's pixel density,
    // to draw content into before it is blurred.
    static QImage canvasFor(const QPainter& painter, QSizeF size);
    // The pixel density the painter draws at.
    static qreal pixelRatioOf(const QPainter& painter);

private:
    QGraphicsScene scene_;
    QGraphicsPixmapItem* item_;     // owned by the scene
    QGraphicsBlurEffect* effect_;   // owned by the item
};

}  // namespace ovara::ui
