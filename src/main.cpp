// The program's entry: the Qt application, the single-instance rule, the process-wide services, the
// application delegate and the composition root, then the event loop. Takes no arguments.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QUrl>
#include <malloc.h>

#include "accessibility/desktop_session.h"
#include "analytics/operating_system_version.h"
#include "app/app_model.h"
#include "app/app_paths.h"
#include "app/diagnostics_flow.h"
#include "app/input_pipeline.h"
#include "app/menu_bar_item.h"
#include "app/onboarding_flow.h"
#include "app/release_metadata.h"
#include "app/system_desktop_services.h"
#include "app/tavlo_application_delegate.h"
#include "app/update/feed_update_driver.h"
#include "app/view/feedback_window_flow.h"
#include "app/view/onboarding_windows_view.h"
#include "app/view/search_usage_panes.h"
#include "app/view/settings_flow.h"
#include "app/view/tray_menu.h"
#include "app/view/window_presenter.h"
#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "foundation/clock.h"
#include "foundation/executor.h"
#include "foundation/notification_hub.h"
#include "picker_ui/motion_preference.h"
#include "platform/linux/x11/screen_lock_watcher.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/qt/accessibility/scroll_area_accessibility.h"
#include "platform/qt/availability/system_emoji_glyph_probe.h"
#include "platform/qt/http/qt_http_transport.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/tray_icon.h"
#include "platform/qt/unix_signal_watcher.h"
#include "platform/qt/update/qt_release_feed_parser.h"

namespace {

using namespace tavlo;

constexpr auto kReopenTimeout = std::chrono::seconds{3};
// Enough threads to lay the catalog out quickly at start-up without taking the whole machine.
constexpr std::size_t kMaxBackgroundThreads = 4;
const auto kApplicationName = QStringLiteral("Tavlo");

// Says where the data files were looked for; the program still runs, with the built-in emoji only.
void reportMissingResources(const AppPaths::ResourceLookup &lookup) {
    if (lookup.fromEnvironment) {
        std::fprintf(stderr, "Tavlo: %s is set to %s, which holds no %s.\n",
                     AppPaths::kResourcesVariable.data(), lookup.searched.front().c_str(),
                     AppPaths::kResourceMarkerFile.data());
    } else {
        std::fprintf(stderr, "Tavlo cannot find its resources folder. Looked in:\n");
        for (const auto &folder : lookup.searched) {
            std::fprintf(stderr, "  %s\n", folder.c_str());
        }
        std::fprintf(stderr, "Set %s to the folder that holds %s.\n",
                     AppPaths::kResourcesVariable.data(), AppPaths::kResourceMarkerFile.data());
    }
    std::fprintf(stderr, "Tavlo runs with a few built-in emoji only.\n");
}

// The program's icon: from the icon theme when installed, else the copy among the resources, else
// a drawn one.
QIcon programIcon(const std::optional<std::filesystem::path> &resources) {
    const auto name = QString::fromUtf8(AppPaths::kBundleIdentifier.data(),
                                        static_cast<qsizetype>(AppPaths::kBundleIdentifier.size()));
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    if (resources) {
        const auto file =
            *resources / "icons" / (std::string(AppPaths::kBundleIdentifier) + ".svg");
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            return QIcon(QString::fromStdString(file.string()));
        }
    }
    return TrayIcon::drawnIcon();
}

} // namespace

int main(int argc, char **argv) {
    // Several threads hold X11 connections of their own (the keyboard hook, the workspace
    // watchers).
    tavlo::x11::initializeThreads();
    const auto session = currentDesktopSessionType();
    // Keys are watched through X: on a Wayland session the program must run on XWayland, whatever
    // platform Qt would pick there by itself.
    if (session == DesktopSessionType::wayland && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    // After the toolkit's own X connection, which sets the process's X error handler: ours must
    // come later to see the errors of our own calls. Before any of our threads opens a display.
    (void)tavlo::x11::keepInputExtensionRecord();
    // Before any window: a scroll area's element made earlier would stay Qt's own, which an
    // accessibility client can make read past its list of children.
    installScrollAreaAccessibility();
    QApplication::setApplicationName(kApplicationName);
    QApplication::setDesktopFileName(
        QString::fromUtf8(AppPaths::kBundleIdentifier.data(),
                          static_cast<qsizetype>(AppPaths::kBundleIdentifier.size())));
    // Closing the last window never quits: the program lives in the tray.
    QApplication::setQuitOnLastWindowClosed(
        TavloApplicationDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // First, so that a SIGTERM during start-up still takes the orderly way out. A hang-up (the
    // terminal that started us closed) is a request to quit too, not a crash to report next time.
    // Desktop tests stall the main thread to show that keys typed meanwhile pass: with
    // TAVLO_TEST_MAIN_THREAD_STALL_MS set, SIGUSR2 makes the main thread sleep that long. Without
    // it SIGUSR2 keeps its default.
    const auto stall = std::chrono::milliseconds{
        std::max(0, qEnvironmentVariableIntValue("TAVLO_TEST_MAIN_THREAD_STALL_MS"))};
    UnixSignalWatcher signalWatcher(
        stall.count() > 0 ? std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP, SIGUSR2}
                          : std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP});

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

    const auto resources = paths.resourceDirectory(
        std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()));
    if (!resources.directory) {
        reportMissingResources(resources);
    }

    // The process-wide services every part of the program shares. The probe is declared before
    // the pool, whose threads use it until they are joined.
    SystemClock clock;
    QtMainQueue mainQueue;
    NotificationHub notifications;
    DebugLog debugLog(clock);
    SerialExecutor debugLogQueue{std::string(DebugLogStore::kQueueName)};
    DebugLogStore debugLogStore(debugLog, clock, debugLogQueue, paths.debugLogDirectory());
    const SystemEmojiGlyphProbe glyphProbe;
    const auto backgroundThreads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxBackgroundThreads);
    StoppableExecutor background(std::make_unique<ThreadPoolExecutor>(backgroundThreads));
    // The availability measurement lays emoji out on a thread of its own that ends with the work,
    // taking the emoji font the toolkit mapped for it along.
    StoppableExecutor measurementThread(std::make_unique<TransientThreadExecutor>());

    // The desktop under the input pipeline. A relaunch stops the debug-log store first, so that it
    // does not count as an unclean exit.
    SystemDesktopServices desktop(mainQueue, debugLog, [&debugLogStore] { debugLogStore.stop(); });

    // Updates come from the build's release feed; a build without one checks nothing. Usage
    // analytics sends over the same transport.
    QtHttpTransport httpTransport;
    const auto makeUpdateDriver =
        [&](const ReleaseMetadata &metadata) -> std::unique_ptr<UpdateDriver> {
        if (!metadata.updateFeedURL) {
            return nullptr;
        }
        std::set<std::string, std::less<>> channels;
        if (metadata.channel == ReleaseMetadata::Channel::beta) {
            channels.insert("beta");
        }
        return std::make_unique<FeedUpdateDriver>(
            FeedUpdateDriver::Dependencies{httpTransport, mainQueue, debugLog, &parseReleaseFeed,
                                           [](const std::string &url) {
                                               QDesktopServices::openUrl(
                                                   QUrl(QString::fromStdString(url)));
                                           }},
            *metadata.updateFeedURL, metadata.build, std::move(channels));
    };

    // exit(), not quit(): quit() first asks every window to close, and a window may refuse.
    TavloApplicationDelegate delegate(mainQueue, debugLog, debugLogStore, notifications,
                                      [] { QCoreApplication::exit(EXIT_SUCCESS); });

    // The defaults file is written here, a moment after a burst of changes, never on the main
    // thread.
    SerialExecutor defaultsQueue{"io.orvane.tavlo.defaults"};

    const char *analyticsAppID = std::getenv(kTelemetryDeckAppIDVariable.data());
    const char *crashDSN = std::getenv(kCrashDSNVariable.data());
    auto model = AppModel::make(
        {clock, mainQueue, notifications, debugLog, debugLogStore, background, backgroundThreads,
         glyphProbe, &defaultsQueue, &desktop.services(), makeUpdateDriver, &httpTransport,
         &measurementThread, [] { ::malloc_trim(0); }},
        {paths.defaultsFile(),
         withEnvironmentCrashDSN(
             withEnvironmentAnalyticsAppID(bundledInfoDictionary(),
                                           analyticsAppID != nullptr
                                               ? std::optional<std::string>(analyticsAppID)
                                               : std::nullopt),
             crashDSN != nullptr ? std::optional<std::string>(crashDSN) : std::nullopt),
         paths.isPreviewRun(), resources.directory, paths.cacheDirectory(),
         readOperatingSystemVersion(), session});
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
    const auto displayName =
        QString::fromStdString(applicationDisplayName(bundledInfoDictionary()));
    // One reading of the desktop's motion wish for every window.
    FixedMotionPreference fullMotion;
    MotionPreference &motion =
        desktop.services().motion != nullptr ? *desktop.services().motion : fullMotion;
    // The first run's windows; the start-up decision that shows them runs once the loop is up.
    QtOnboardingWindows onboardingWindows(appModel, notifications, mainQueue,
                                          desktop.services().launchAtLogin, motion,
                                          resources.directory);
    appModel.onboardingFlow().setWindows(&onboardingWindows);
    // The reopen answer brings forward what is on screen; the picker and the guide do not count.
    appModel.setFrontWindowProvider(&frontPresentableWindow);
    // The feedback window, made on the first "Send Feedback…".
    FeedbackWindowFlow feedbackWindowFlow(appModel, mainQueue, background);
    // The settings window and the theme of every window of the program.
    SettingsFlow settingsFlow({appModel, mainQueue, notifications, desktop.services().launchAtLogin,
                               resources.directory, &motion});
    SearchAndUsagePanes searchAndUsagePanes({appModel, &motion, desktop.services().desktopEntries});
    searchAndUsagePanes.install(settingsFlow);
    TrayIcon trayIcon(displayName);
    TrayMenu trayMenu(trayIcon, appModel, programIcon(resources.directory), displayName,
                      requestTermination);
    // While the desktop's screen lock holds, nothing typed is observed.
    SystemScreenLockWatcher screenLock([&appModel](bool locked) {
        if (auto *pipeline = appModel.inputPipeline()) {
            pipeline->setScreenLocked(locked);
        }
    });
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &application,
                     [stall, requestTermination](int signalNumber) {
                         if (signalNumber == SIGUSR2) {
                             std::this_thread::sleep_for(stall);
                             return;
                         }
                         requestTermination();
                     });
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
    background.stop();
    measurementThread.stop();
    delegate.applicationWillTerminate();
    // The background threads end before anything their work may use goes (the model, the desktop,
    // the windows): the quit waits only for the tasks already running.
    background.join();
    measurementThread.join();
    return status;
}
