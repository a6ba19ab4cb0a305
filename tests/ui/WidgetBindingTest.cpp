// Main thread (the Qt GUI thread), offscreen, with a virtual main queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Observable.h"
#include "runtime/VirtualMainQueue.h"
#include "ui/common/WidgetBinding.h"

using namespace ovara;
using ovara::ui::WidgetBinding;

namespace {

// A custom-painted widget that draws one observable text.
class TextProbe : public QWidget {
public:
    // binding_ is declared after text_, so it is built once the reference it paints from is set.
    TextProbe(Observable<std::string>& text, MainQueue& queue) : text_(text), binding_(*this, queue) {
        resize(120, 40);
    }
    std::vector<std::string> painted;
    const WidgetBinding& binding() const { return binding_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // As the tests show, a value read inside paint() is what the binding watches: the next
        // write to it posts a single update to the main queue.
        binding_.paint([&] {
            QPainter painter(this);
            const std::string& text = text_.get();
            painter.drawText(rect(), QString::fromStdString(text));
            painted.push_back(text);
        });
    }

private:
    Observable<std::string>& text_;
    WidgetBinding binding_;
};

class WidgetBindingTest : public ::testing::Test {
protected:
    // Only one QApplication may exist in the process; one made elsewhere is reused, and in that
    // case app stays null and the teardown resets nothing.
    static void SetUpTestSuite() {
        if (QApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }

    // Delivers Qt's pending events (expose, update requests) until `done`,
    // bounded by rounds rather than time.
    static bool deliverUntil(const std::function<bool()>& done) {
        // Bounded to 200 rounds, so a paint that never comes fails the test instead of hanging it.
        for (int round = 0; round < 200 && !done(); ++round) QApplication::processEvents();
        return done();
    }
    // A fixed number of rounds that flushes what Qt has posted, used to show that no extra paint
    // follows.
    static void deliverPending() {
        for (int round = 0; round < 20; ++round) QApplication::processEvents();
    }

    VirtualMainQueue queue;
    Observable<std::string> text{"first"};

    static inline int argc = 1;
    static inline char arg0[] = "ovara-ui-tests";
    static inline char* argv[] = {arg0, nullptr};
    static inline std::unique_ptr<QApplication> app;
};

}  // namespace

// Ten writes are merged into one queued item; Qt events alone repaint nothing until that item
// runs, and then exactly one paint shows "write 9".
TEST_F(WidgetBindingTest, TenWritesPostOneUpdateAndOneRepaintOfTheLastValue) {
    TextProbe probe(text, queue);
    probe.show();
    ASSERT_TRUE(deliverUntil([&] { return !probe.painted.empty(); }));
    const auto paintsBefore = probe.painted.size();

    for (int i = 0; i < 10; ++i) text = "write " + std::to_string(i);
    EXPECT_EQ(queue.pendingCount(), 1u);
    deliverPending();
    EXPECT_EQ(probe.painted.size(), paintsBefore);  // the update goes through the main queue

    queue.runUntilIdle();
    ASSERT_TRUE(deliverUntil([&] { return probe.painted.size() > paintsBefore; }));
    deliverPending();
    EXPECT_EQ(probe.painted.size(), paintsBefore + 1);
    EXPECT_EQ(probe.painted.back(), "write 9");
    EXPECT_FALSE(probe.binding().isPending());

    text = "re-armed";  // that paint tracks again
    EXPECT_EQ(queue.pendingCount(), 1u);
}

// An update is queued before the widget is deleted; running it afterwards must not reach the
// widget, and a later write schedules nothing.
TEST_F(WidgetBindingTest, ADeletedWidgetIsNotTouchedByLaterWritesOrPostedUpdates) {
    auto probe = std::make_unique<TextProbe>(text, queue);
    probe->show();
    ASSERT_TRUE(deliverUntil([&] { return !probe->painted.empty(); }));
    text = "posted before the widget goes";
    EXPECT_EQ(queue.pendingCount(), 1u);
    probe.reset();
    queue.runUntilIdle();  // the stale update must not reach the deleted widget
    text = "after";
    EXPECT_EQ(queue.pendingCount(), 0u);
    deliverPending();
}

// The render function runs once at attach (giving "first") and once more for the ten merged
// writes, hence 2. After the label is gone, the queued render is dropped.
TEST_F(WidgetBindingTest, RenderFormFollowsTheStateAndEndsWithItsWidget) {
    auto label = std::make_unique<QLabel>();
    int renders = 0;
    QLabel* target = label.get();
    WidgetBinding::attach(*label, queue, [&, target] {
        ++renders;
        target->setText(QString::fromStdString(text.get()));
    });
    EXPECT_EQ(label->text(), "first");
    for (int i = 0; i < 10; ++i) text = "caption " + std::to_string(i);
    queue.runUntilIdle();
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(label->text(), "caption 9");

    text = "posted";
    label.reset();
    queue.runUntilIdle();
    text = "after";
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(queue.pendingCount(), 0u);
}
