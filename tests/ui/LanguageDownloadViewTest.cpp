// Main thread.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "UiTestSupport.h"
#include "ui/downloads/LanguageDownloadView.h"

namespace ovara::ui {
namespace {

// Pixels clearly green: the check mark.
int greenPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.green() > 150 && c.red() < 100 && c.blue() < 120;
        }
    }
    return count;
}

// Each test gets its own view on the virtual frame clock. The view's compositor query reads the
// `compositor` field every time it is called, so a test can flip that field between calls to
// present.
class DownloadView : public ::testing::Test {
protected:
    // Keeps a picture of the panel: the widget itself, and the whole screen
    // when a real display shows it.
    void shoot(const char* name) {
        QApplication::processEvents();
        test::keepShot(view.grab().toImage(), name);
        // "xcb" is Qt's X11 platform name. Under the offscreen platform there is no real display,
        // so only the widget grab is kept.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            test::keepShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                           (std::string(name) + "-screen").c_str());
        }
    }

    test::VirtualFrames clock;
    bool compositor = true;
    // Members initialise in declaration order, so `clock` and `compositor` already exist when the
    // view captures them.
    LanguageDownloadView view{clock.frames, [this] { return compositor; }};
};

TEST_F(DownloadView, IsASmallTitledToolWindowAboveTheOthersThatCannotBeResizedOrMinimised) {
    const Qt::WindowFlags flags = view.windowFlags();
    // Masking with WindowType_Mask strips the hint bits, so only the window type itself is
    // compared with Qt::Tool.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes of 240 by 90 are what keep the window from being resized.
    EXPECT_EQ(view.minimumSize(), QSize(240, 90));
    EXPECT_EQ(view.maximumSize(), QSize(240, 90));
    EXPECT_EQ(view.windowTitle(), "Download Language");
}

TEST_F(DownloadView, ShowsASpinnerWhileDownloadingAndAGreenCheckWhenDone) {
    view.present();
    EXPECT_TRUE(view.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The Manhattan length allows up to 8 pixels of x plus y offset; for example, 5 across and 3
    // down still passes, which absorbs rounding when halving the sizes.
    EXPECT_LE((view.geometry().center() - screen.center()).manhattanLength(), 8) << "centred";
    // The first 0.3 s lets the spinner draw frames before the grab. The next 0.25 s must change
    // the picture.
    clock.advance(0.3);
    const QImage downloading = view.grab().toImage();
    shoot("download-panel-downloading");
    // While downloading, no pixel may pass the green test, so the later check of more than 100
    // green pixels can only come from the done state.
    EXPECT_EQ(greenPixels(downloading), 0);
    clock.advance(0.25);
    EXPECT_NE(view.grab().toImage(), downloading) << "the spinner turns";

    view.setDone(true);
    const QImage done = view.grab().toImage();
    shoot("download-panel-done");
    EXPECT_GT(greenPixels(done), 100);
    // The 20-pixel band starting at row 55, across the full 240-pixel width, is where the status
    // text differs between downloading and done.
    EXPECT_NE(done.copy(0, 55, 240, 20), downloading.copy(0, 55, 240, 20)) << "the text changes";
    clock.advance(0.1);
    // Once done, the frame clock must have stopped within 0.1 s.
    EXPECT_FALSE(clock.frames.isRunning()) << "nothing moves once done";
}

TEST_F(DownloadView, SaysWhichLanguageItDownloads) {
    EXPECT_EQ(view.statusText(), "Downloading…");
    view.setLanguageName("French");
    view.present();
    clock.advance(0.3);
    EXPECT_EQ(view.statusText(), "Downloading French…");
    shoot("download-panel-downloading-french");
    const QImage named = view.grab().toImage();
    // The name sits between the fixed words of the status, and the text band of the grab must
    // differ from the one grabbed for French.
    view.setLanguageName("Chinese (Simplified)");  // the longest name still fits
    EXPECT_EQ(view.statusText(), "Downloading Chinese (Simplified)…");
    EXPECT_NE(view.grab().toImage().copy(0, 55, 240, 20), named.copy(0, 55, 240, 20));
    shoot("download-panel-downloading-chinese");
    view.setDone(true);
    // Once done, the status drops the language name entirely.
    EXPECT_EQ(view.statusText(), "Language ready");
}

TEST_F(DownloadView, FadesToClickThroughWithACompositorAndHidesWithoutOne) {
    for (bool withCompositor : {true, false}) {
        SCOPED_TRACE(withCompositor ? "compositor" : "no compositor");
        compositor = withCompositor;
        view.present();
        view.setDone(true);
        view.fadeOut();
        EXPECT_EQ(view.isVisible(), withCompositor) << "without a compositor it goes when it would fade";
        clock.advance(LanguageDownloadView::kFadeSeconds + 0.1);
        if (withCompositor) {
            EXPECT_NEAR(view.currentOpacity(), LanguageDownloadView::kFadedOpacity, 1e-3);
            EXPECT_NEAR(view.windowOpacity(), LanguageDownloadView::kFadedOpacity, 0.01);
            EXPECT_TRUE(view.letsInputThrough()) << "a nearly invisible window takes no clicks";
            EXPECT_FALSE(view.isVisible()) << "faded, it goes: the window manager's frame would take clicks";
        }
        view.present();
        EXPECT_TRUE(view.isVisible());
        EXPECT_DOUBLE_EQ(view.windowOpacity(), 1.0);
        EXPECT_FALSE(view.letsInputThrough()) << "shown again, it takes clicks again";
    }
}

TEST_F(DownloadView, ClosingHidesAndTellsTheOwnerOnce) {
    int closed = 0;
    view.setCloseHandler([&] { ++closed; });
    view.present();
    EXPECT_FALSE(view.close()) << "the window is kept for the next request";
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(closed, 1);
    clock.advance(0.5);
    EXPECT_FALSE(clock.frames.isRunning()) << "a hidden spinner stops";
}

}  // namespace
}  // namespace ovara::ui
