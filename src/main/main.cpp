// Main thread: program entry.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "main/ApplicationIcon.h"
#include "main/CommandLine.h"
#include "main/DisplayLossExit.h"
#include "main/LinuxApplication.h"
#include "main/RequestHandling.h"
#include "main/X11Session.h"
#include "linux/instance/SingleInstance.h"
#include "runtime/Log.h"
#include "linux/qt/QtLogSink.h"
#include "linux/qt/UnixSignalWatcher.h"

namespace {

// What later starts' requests do in this run's application; the socket stops
// serving before the application goes.
ovara::RequestActions requestActions(std::optional<ovara::LinuxApplication>& ovaraApp) {
    return ovara::RequestActions{
        .whenSettled = [&ovaraApp](std::function<void()> then) { ovaraApp->whenSessionSettled(std::move(then)); },
        .sessionShown = [&ovaraApp] { return ovaraApp->sessionShown(); },
        .whyNotListening = [&ovaraApp]() -> std::optional<std::string> {
            const ovara::AppState& state = ovaraApp->appState();
            if (state.isListening.peek()) return std::nullopt;
            const auto& error = state.errorMessage.peek();
            return "listening did not start" + (error ? ": " + *error : std::string());
        },
        .toggle =
            [&ovaraApp] {
                ovara::log::info(ovara::log::Category::hotkey, "toggle asked for by `ovara --toggle`");
                ovaraApp->toggleListening();
            },
        .chooseSource =
            [&ovaraApp](ovara::AudioSource source) {
                ovara::log::info(ovara::log::Category::app, "audio source set by `ovara --source`");
                ovaraApp->appState().chooseAudioSource(source);
            }};
}

int run(int argc, char** argv, const ovara::CommandLine& line, ovara::instance::SingleInstance& instance,
        ovara::DisplayLossExit& displayLoss) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ovara");
    QApplication::setOrganizationName("Ovara");
    QApplication::setApplicationVersion(OVARA_VERSION);
    // Ties the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName("io.github.ovara.Ovara");
    QApplication::setWindowIcon(ovara::applicationIcon());
    // Closing windows never quits; quitting is an explicit action.
    QApplication::setQuitOnLastWindowClosed(false);

    ovara::qt::QtLogSink logSink;
    std::optional<ovara::LinuxApplication> ovaraApp;
    ovara::LinuxApplicationOptions options;
    options.windows = true;
    options.displayLost = [&displayLoss] { displayLoss.displayLost(); };
    options.instance = &instance;
    ovaraApp.emplace(std::move(options));
    if (line.source) ovaraApp->appState().chooseAudioSource(*line.source);
    // The socket's handler and queue are the application's: it stops serving first.
    displayLoss.setTearDown([&ovaraApp, &instance] {
        instance.release();
        ovaraApp->applicationWillTerminate();
        ovaraApp.reset();
    });
    // exit(), not quit(): a window that refuses to close must not keep the program running.
    ovara::qt::UnixSignalWatcher signalWatcher([](int) { QCoreApplication::exit(0); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&ovaraApp] { ovaraApp->applicationWillTerminate(); });
    QTimer::singleShot(0, &app, [&ovaraApp, &displayLoss, &instance, toggle = line.toggle] {
        ovaraApp->applicationDidFinishLaunching();
        // `ovara --toggle` that found no Ovara running starts one listening,
        // as a press of the hotkey would (onboarding, until done, shows instead).
        if (toggle) {
            if (ovaraApp->toggleListening()) {
                ovara::log::info(ovara::log::Category::hotkey, "listening asked for by `ovara --toggle` at start");
            } else {
                ovara::log::info(ovara::log::Category::hotkey,
                                 "`ovara --toggle` at start: onboarding shows first; not listening");
            }
        }
        // Later starts' requests, queued on the socket since the lock was
        // taken, run from here on, each once the session has settled: this
        // start's own toggle goes first.
        instance.serve(ovaraApp->mainQueue(),
                       [actions = requestActions(ovaraApp)](const std::string& request,
                                                            ovara::instance::RequestServer::Reply reply) {
                           ovara::carryOutRequest(request, actions, std::move(reply));
                       });
        // Once the first windows are up, so that the toolkit's statics made for them outlive the handler.
        QTimer::singleShot(0, [&displayLoss] { displayLoss.arm(); });
    });
    const int status = QApplication::exec();
    displayLoss.tearingDown();
    displayLoss.setTearDown(nullptr);
    instance.release();
    ovaraApp.reset();
    // The toolkit's own teardown would talk to a dead display.
    if (displayLoss.lost()) displayLoss.finish();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const ovara::CommandLine line = ovara::CommandLine::parse(std::vector<std::string>(argv, argv + argc), OVARA_VERSION);
    if (line.error) {
        std::fprintf(stderr, "ovara: %s\nTry 'ovara --help'.\n", line.error->c_str());
        return 2;
    }
    if (line.print) {
        std::fputs(line.print->c_str(), stdout);
        return 0;
    }
    // Without a display the toolkit would abort with its own advice; say what is missing instead.
    if (!ovara::x11DisplayReachable()) {
        ovara::log::critical(ovara::log::Category::app, "no X display: Ovara needs an X11 session");
        return 1;
    }
    // The overlay and the hotkeys are X11's, also under XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // Our windows are small and repaint a few dozen pixels at a time; plain
    // image uploads cost less there than shared-memory segments.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");

    // Taking the lock also opens the socket, so a later start from here on waits in its queue.
    ovara::instance::SingleInstance instance(ovara::instance::SingleInstance::defaultFolder(),
                                             qEnvironmentVariable("DISPLAY"));
    if (instance.claim() == ovara::instance::SingleInstance::Claim::another) {
        const auto requests = line.requests();
        if (requests.empty()) {
            std::puts("Ovara is already running");
            return 0;
        }
        // Status 0 exactly when each request took effect.
        for (const auto& request : requests) {
            const auto outcome = instance.send(request);
            if (outcome.message) std::fprintf(stderr, "%s\n", outcome.message->c_str());
            if (!outcome.succeeded) return 1;
        }
        return 0;
    }
    // Without a running Ovara, --toggle starts one and --source sets what it listens to.
    ovara::DisplayLossExit displayLoss;
    return run(argc, argv, line, instance, displayLoss);
}
