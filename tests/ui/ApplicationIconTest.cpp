// Main thread.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "UiTestSupport.h"
#include "main/ApplicationIcon.h"

namespace ovara {
namespace {

// Run from the build tree no theme holds our icon: the windows still carry it.
TEST(ApplicationIcon, ComesFromTheProgramWhenTheThemeLacksIt) {
    ui::test::application();
    QTemporaryDir noThemes;
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({noThemes.path()});
    const QIcon icon = applicationIcon();
    QIcon::setThemeSearchPaths(paths);

    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0;
    }
    EXPECT_GT(drawn, 64 * 64 / 4) << "the artwork is drawn, not an empty pixmap";
}

}  // namespace
}  // namespace ovara
