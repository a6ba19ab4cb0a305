// Main thread, on the virtual clock: one click on the pill seen twice, as
// the desktop's raw press and as Qt's press on the panel, in either order.
#include "app/AppStateFixture.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "UiTestSupport.h"
#include "fakes/FakeDesktopPresses.h"
#include "fakes/FakeOverlayPlatform.h"
#include "ui/overlay/NotchPanelController.h"
#include "ui/overlay/OverlayDesktop.h"

namespace ovara::ui {
namespace {

// The panel as a plain top-level window that takes the mouse while the pill is open.
class PanelWindow final : public OverlayPanel {
public:
    PanelWindow() {
        widget.setGeometry(QRect(QPoint(0, 0), QSize(620, 170)).translated(screen().center().x() - 310, screen().top()));
        widget.setWindowFlag(Qt::WindowTransparentForInput, true);
        widget.show();
    }
    void setIgnoresMouse(bool ignores) override { widget.windowHandle()->setFlag(Qt::WindowTransparentForInput, ignores); }
    void setAlpha(double) override {}
    void setFrame(ScreenRect) override {}
    static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }
    QWidget widget;
};

class OverlayClick : public ovara::testing::AppStateFixture {
protected:
    OverlayClick() {
        test::application();
        makeState();
        screens.screen = ScreenRect{static_cast<double>(PanelWindow::screen().x()),
                                    static_cast<double>(PanelWindow::screen().y()),
                                    static_cast<double>(PanelWindow::screen().width()),
                                    static_cast<double>(PanelWindow::screen().height())};
        panel = std::make_unique<PanelWindow>();
        mouse = std::make_unique<OverlayMouseMonitor>(presses);
        controller = std::make_unique<NotchPanelController>(
            app(), queue, NotchPanelController::Platform{*panel, *mouse, screens, activation}, nullptr);
    }
    ~OverlayClick() override {
        controller.reset();
        mouse.reset();
    }
    ScreenPoint pill() const {
        return {PanelWindow::screen().center().x() + 0.0, PanelWindow::screen().top() + 40.0};
    }
    // Qt's press on the panel, with the server's time.
    void qtPress(std::uint32_t time) {
        const QPointF global(pill().x, pill().y);
        QMouseEvent press(QEvent::MouseButtonPress, panel->widget.mapFromGlobal(global), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        press.setTimestamp(time);
        QCoreApplication::sendEvent(panel->widget.windowHandle(), &press);
    }
    // The pill's release handler: a tap on the open pill stops listening.
    void qtReleaseStops() {
        app().stopListening();
        settle();
    }
    void open() {
        queue.advance(seconds(1));
        app().startListening();
        queue.advance(seconds(0.1));
        settle();
        ASSERT_EQ(app().pillState.peek(), PillState::listening);
    }
    std::size_t starts() const { return router->starts.size(); }

    fakes::FakeDesktopPresses presses;
    fakes::FakeScreenMonitor screens;
    fakes::FakeActiveApplicationMonitor activation;
    std::unique_ptr<PanelWindow> panel;
    std::unique_ptr<OverlayMouseMonitor> mouse;
    std::unique_ptr<NotchPanelController> controller;
};

TEST_F(OverlayClick, OneClickOnTheOpenPillStopsListeningWhicheverPathArrivesFirst) {
    enum class Order { qtPressAndReleaseFirst, desktopPressFirst };
    std::uint32_t time = 1000;
    for (Order order : {Order::qtPressAndReleaseFirst, Order::desktopPressFirst}) {
        SCOPED_TRACE(order == Order::qtPressAndReleaseFirst ? "Qt first" : "desktop first");
        open();
        const std::size_t before = starts();
        time += 500;
        if (order == Order::qtPressAndReleaseFirst) {
            qtPress(time);
            qtReleaseStops();
            presses.press({pill(), time});
        } else {
            presses.press({pill(), time});
            qtPress(time);
            qtReleaseStops();
        }
        queue.advance(seconds(1));
        settle();
        EXPECT_EQ(app().pillState.peek(), PillState::collapsed) << "the click started listening again";
        EXPECT_EQ(starts(), before);
    }
    // A later press on the collapsed pill, seen only by the desktop, is a new click.
    presses.press({pill(), time + 300});
    queue.advance(seconds(0.1));
    settle();
    EXPECT_EQ(app().pillState.peek(), PillState::listening);
}

}  // namespace
}  // namespace ovara::ui
