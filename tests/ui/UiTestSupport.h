#pragma once

// Main thread. What the view tests share: one offscreen QApplication for the
// program, a frame driver on the virtual clock, and images of rendered widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/VirtualMainQueue.h"
#include "ui/common/FrameDriver.h"

namespace ovara::ui::test {

// Owns the program's QApplication and ends it when the tests are over, before
// Qt's own statics go away at exit (ending it later crashes inside Qt).
class ApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};

inline QApplication& application() {
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "ovara_ui_tests";
        static char* argv[] = {name, nullptr};
        auto environment = std::make_unique<ApplicationEnvironment>();
        environment->app = std::make_unique<QApplication>(argc, argv);
        ::testing::AddGlobalTestEnvironment(environment.release());  // gtest owns it from here
    }
    return *qApp;
}

inline constexpr Duration kFrame = std::chrono::microseconds(16'667);

// A frame driver on a virtual clock; advance() runs the frames that fall due.
struct VirtualFrames {
    VirtualFrames() { application(); }
    VirtualMainQueue queue;
    FrameDriver frames{queue, kFrame};

    void advance(double s) { queue.advance(seconds(s)); }
};

// A dark desktop palette, to look at views in both schemes.
inline QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    return palette;
}

// The widget drawn on black, like the pill behind it.
inline QImage render(QWidget& widget, QSize size = {}) {
    if (size.isValid()) widget.resize(size);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Saves the image under $OVARA_SHOTS_DIR when set, to look at by eye.
inline void keepShot(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("OVARA_SHOTS_DIR")) {
        image.scaled(image.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation)
            .save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
}

// The brightest pixel in columns [x0, x1) by its red value: the views draw
// white on black.
inline int brightness(const QImage& image, int x0, int x1) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) best = std::max(best, qRed(image.pixel(x, y)));
    return best;
}

// The brightest pixel in one row.
inline int rowBrightness(const QImage& image, int y) { return brightness(image.copy(0, y, image.width(), 1), 0, image.width()); }

}  // namespace ovara::ui::test
