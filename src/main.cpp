// The program's entry: the Qt application, the single-instance rule, the process-wide services, the
// application delegate and the composition root, then the event loop. Takes no arguments.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>

#include "app/app_model.h"
#include "app/app_paths.h"
#include "app/debug_log.h"
#include "app/debug_log_store.h"
#include "app/menu_bar_item.h"
#include "app/release_metadata.h"
#include "app/tavlo_application_delegate.h"
#include "foundation/clock.h"
#include "foundation/executor.h"
#include "foundation/notification_hub.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/tray_icon.h"
#include "platform/qt/unix_signal_watcher.h"

namespace {

using namespace tavlo;

constexpr auto kReopenTimeout = std::chrono::seconds{3};
const auto kApplicationName = QStringLiteral("Tavlo");

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(kApplicationName);
    QApplication::setDesktopFileName(
        QString::fromUtf8(AppPaths::kBundleIdentifier.data(),
                          static_cast<qsizetype>(AppPaths::kBundleIdentifier.size())));
    // Closing the last window never quits: the program lives in the tray.
    QApplication::setQuitOnLastWindowClosed(
        TavloApplicationDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // First, so that a SIGTERM during start-up still takes the orderly way out. A hang-up (the
    // terminal that started us closed) is a request to quit too, not a crash to report next time.
    UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});

    const auto paths = AppPaths::system();
    SingleInstance instance(paths.runtimeDirectory());
    switch (instance.claim()) {
    case SingleInstance::Role::secondary:
        if (!instance.signalReopen(kReopenTimeout)) {
            std::fprintf(stderr, "Tavlo is already running but did not answer.\n");
            return EXIT_FAILURE;
        }
        return EXIT_SUCCESS;
    case SingleInstance::Role::alone:
        std::fprintf(
            stderr,
            "Tavlo cannot use its runtime folder %s; a second launch will start a second copy.\n",
            paths.runtimeDirectory().c_str());
        break;
    case SingleInstance::Role::primary:
        break;
    }

    // The process-wide services every part of the program shares.
    SystemClock clock;
    QtMainQueue mainQueue;
    NotificationHub notifications;
    DebugLog debugLog(clock);
    SerialExecutor debugLogQueue{std::string(DebugLogStore::kQueueName)};
    DebugLogStore debugLogStore(debugLog, clock, mainQueue, debugLogQueue,
                                paths.debugLogDirectory());

    // exit(), not quit(): quit() first asks every window to close, and a window may refuse.
    TavloApplicationDelegate delegate(mainQueue, debugLog, debugLogStore, notifications,
                                      [] { QCoreApplication::exit(EXIT_SUCCESS); });

    auto model =
        AppModel::make({clock, mainQueue, notifications, debugLog, debugLogStore},
                       {paths.defaultsFile(), bundledInfoDictionary(), paths.isPreviewRun()});
    if (!model) {
        std::fprintf(stderr, "%s\n", model.error().c_str());
        return EXIT_FAILURE;
    }
    AppModel &appModel = *model.value();
    delegate.setTerminationPreparation([&appModel](std::function<void()> done) {
        appModel.prepareForTermination(std::move(done));
    });

    // Tray Quit and the signals all take the deferred, bounded quit.
    const auto requestTermination = [&delegate] {
        if (delegate.applicationShouldTerminate() ==
            TavloApplicationDelegate::TerminateReply::now) {
            QCoreApplication::exit(EXIT_SUCCESS);
        }
    };
    TrayIcon trayIcon(kApplicationName);
    QObject::connect(&trayIcon, &TrayIcon::quitRequested, &application, requestTermination);
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &application,
                     requestTermination);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &application,
                     [&delegate] { (void)delegate.applicationShouldHandleReopen(); });
    if (!TrayIcon::isTrayAvailable()) {
        std::fprintf(stderr, "No system tray is available; Tavlo runs without its tray icon.\n");
    }
    auto &defaults = appModel.userDefaults();
    const auto updateTrayIcon = [&trayIcon, &defaults] {
        trayIcon.setVisible(isMenuBarItemInserted(defaults));
    };
    const auto showPreference = defaults.observe(kShowMenuBarItemKey, updateTrayIcon);
    const auto onboardingProgress =
        defaults.observe(kOnboardingCompletedVersionKey, updateTrayIcon);
    updateTrayIcon();
    delegate.applicationDidFinishLaunching();

    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}
