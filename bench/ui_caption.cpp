// Main thread. Cost of the caption overlay's drawing blocks: line breaking and
// paging per caption update, one animated frame of a two-line caption drawn
// into an image, the frame clock of a settled view tree (it must not tick),
// and a second of the listening pill at rest: its ticks (one 24-a-second
// clock for globe and shimmer) and the drawing they cause.
#include <benchmark/benchmark.h>

// First: the fakes name a member emit, which Qt's headers make a macro.
#include "app/AppStateFixture.h"

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "runtime/VirtualMainQueue.h"
#include "ui/common/FrameDriver.h"
#include "ui/overlay/CaptionTextView.h"
#include "ui/overlay/LevelBars.h"
#include "ui/overlay/PillView.h"

using namespace ovara;
using namespace ovara::ui;

namespace {

constexpr double kCaptionWidth = 440.0;  // the translating pill less its padding

QString sentence(int words) {
    static const char* const vocabulary[] = {"the", "meeting", "starts", "again,", "after", "a", "short",
                                             "break;", "please", "take", "your", "seats", "now.", "we",
                                             "continue", "with", "the", "budget", "\u2014", "questions"};
    QStringList out;
    for (int i = 0; i < words; ++i) out << QString::fromUtf8(vocabulary[i % std::size(vocabulary)]);
    return out.join(' ');
}

void BM_CaptionLayout(benchmark::State& state) {
    const CaptionStyle style;  // 17 pt, two lines per page
    const QFont font = caption::captionFont(style);
    const QString text = sentence(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(caption::layoutPage(style, font, text, false, kCaptionWidth));
    }
}
BENCHMARK(BM_CaptionLayout)->Arg(12)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// A two-line page whose last two words are arriving blurred while the rest
// slides: one frame drawn into an image.
void BM_CaptionAnimatedFrame(benchmark::State& state) {
    VirtualMainQueue queue;
    FrameDriver frames(queue, std::chrono::microseconds(16'667));
    CaptionTextView view(frames, CaptionStyle{}, 1);
    view.resize(static_cast<int>(kCaptionWidth), static_cast<int>(std::ceil(view.pageHeight())));
    view.setText(sentence(14));
    view.show();
    view.setText(sentence(16));
    queue.advance(std::chrono::milliseconds(60));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["animating"] = view.isAnimating() ? 1 : 0;
}
BENCHMARK(BM_CaptionAnimatedFrame)->Unit(benchmark::kMicrosecond);

// Caption and bars shown, then left alone: the clock must not tick.
void BM_IdleSettledTree(benchmark::State& state) {
    VirtualMainQueue queue;
    FrameDriver frames(queue, std::chrono::microseconds(16'667));
    CaptionTextView caption(frames, CaptionStyle{}, 1);
    LevelBarsView bars(frames, 1);
    caption.resize(static_cast<int>(kCaptionWidth), 60);
    caption.setText(sentence(10));
    caption.show();
    caption.setText(sentence(11));
    bars.setAmplitude(0.2);
    queue.advance(std::chrono::seconds(2));  // everything settles
    const auto settled = frames.frameCount();
    for (auto _ : state) {
        queue.advance(std::chrono::seconds(1));  // one idle second
    }
    state.counters["frame_ticks"] = static_cast<double>(frames.frameCount() - settled);
}
BENCHMARK(BM_IdleSettledTree)->Iterations(60);

// An AppState on the virtual clock, from the tests' fixture.
struct PillEnvironment final : ovara::testing::AppStateFixture {
    void TestBody() override {}
    using AppStateFixture::app;
    using AppStateFixture::queue;
    using AppStateFixture::services;
    using AppStateFixture::settle;
};

// The listening pill left alone for one second: every tick redraws what it
// dirtied, as the window's backing store would (the whole pill here, a
// little more than the globe and status line that move).
void BM_ListeningPillSecond(benchmark::State& state) {
    PillEnvironment env;
    FrameDriver frames(env.queue, std::chrono::microseconds(16'667));
    PillView pill(env.app(), frames, env.services, [] {});
    pill.resize(620, 170);
    pill.show();
    env.app().pillState.set(PillState::listening);
    env.settle();
    env.queue.advance(std::chrono::seconds(2));
    QImage image(pill.size(), QImage::Format_ARGB32_Premultiplied);
    const auto ticksBefore = frames.frameCount();
    std::int64_t seconds = 0;
    for (auto _ : state) {
        for (int step = 0; step < 24; ++step) {
            env.queue.advance(std::chrono::microseconds(41'667));
            image.fill(Qt::transparent);
            pill.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        ++seconds;
    }
    benchmark::DoNotOptimize(image.bits());
    state.counters["ticks_per_second"] = static_cast<double>(frames.frameCount() - ticksBefore) / static_cast<double>(seconds);
}
BENCHMARK(BM_ListeningPillSecond)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
