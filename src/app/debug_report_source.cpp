// The debug report of the composition root: its snapshot source, built on first use, and the
// rendering of a report from a fresh snapshot and the debug log's events.
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QTimeZone>

#include "app/app_model.h"
#include "app/app_paths.h"
#include "app/desktop_services.h"
#include "app/restart/app_restart_manager.h"
#include "catalog/emoji_catalog.h"
#include "debug_log/debug_log.h"
#include "diagnostics/debug_report.h"
#include "diagnostics/debug_snapshot_provider.h"
#include "diagnostics/linux_system_facts.h"
#include "foundation/clock.h"
#include "ports/launch_at_login_servicing.h"

namespace tavlo {

namespace {

DebugRect debugRect(const QRect &rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()),
            static_cast<double>(rect.width()), static_cast<double>(rect.height()), false};
}

DebugSnapshot::Mac currentSystem() {
    DebugSnapshot::Mac system;
    system.operatingSystem = currentLinuxSystemDescription();
    system.architecture = buildArchitecture();
    const auto locale = QLocale::system();
    system.locale = locale.name().toStdString();
    for (const auto &language : locale.uiLanguages()) {
        system.preferredLanguages.push_back(language.toStdString());
    }
    if (qGuiApp != nullptr) {
        system.appearance =
            QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
    } else {
        system.appearance = "unknown";
    }
    system.thermalState = thermalState();
    return system;
}

std::vector<DebugSnapshot::Display> currentDisplays() {
    std::vector<DebugSnapshot::Display> displays;
    if (qGuiApp == nullptr) {
        return displays;
    }
    const auto *primary = QGuiApplication::primaryScreen();
    for (const auto *screen : QGuiApplication::screens()) {
        displays.push_back({debugRect(screen->geometry()), debugRect(screen->availableGeometry()),
                            screen->devicePixelRatio(), screen == primary});
    }
    return displays;
}

} // namespace

DebugSnapshotProvider &AppModel::debugSnapshotProvider() {
    if (!debugSnapshotProvider_) {
        auto *desktop = dependencies_.desktop;
        debugSnapshotProvider_ = std::make_unique<DebugSnapshotProvider>(DebugSnapshotProvider{
            {std::string(AppPaths::kBundleIdentifier), releaseMetadata_.version,
             releaseMetadata_.build, std::string(rawValue(releaseMetadata_.channel)),
             buildConfigurationName()},
            dependencies_.debugLog,
            *userDefaults_,
            *disabledApplicationStore_,
            *favoriteEmojiStore_,
            *hiddenEmojiStore_,
            *customAliasStore_,
            [this] {
                auto *manager = restartManager();
                return manager != nullptr && manager->isAccessibilityTrusted();
            },
            [desktop] {
                return desktop != nullptr && desktop->launchAtLogin != nullptr
                           ? desktop->launchAtLogin->status()
                           : LaunchAtLoginRegistrationStatus::unavailable;
            },
            [this] { return static_cast<std::int64_t>(catalog_->allEmojis().value().size()); },
            &currentSystem,
            [] { return std::string(); },
            &currentDisplays,
            [] { return QTimeZone::systemTimeZoneId().toStdString(); }});
    }
    return *debugSnapshotProvider_;
}

std::string AppModel::debugReport(bool includesSearchQueries) {
    const auto snapshot = debugSnapshotProvider().makeSnapshot(dependencies_.clock.now());
    // The log's lock is held only while its events are copied; the report renders outside it.
    const auto events = dependencies_.debugLog.chronologicalEvents();
    return DebugReport::render(snapshot, events, DebugReportOptions{includesSearchQueries});
}

} // namespace tavlo
