// The debug report of the composition root: its snapshot source, built on first use, and the
// rendering of a report from a fresh snapshot and the debug log's events.
#include "app/app_model.h"
#include "app/app_paths.h"
#include "app/desktop_services.h"
#include "app/restart/app_restart_manager.h"
#include "catalog/emoji_catalog.h"
#include "debug_log/debug_log.h"
#include "diagnostics/debug_report.h"
#include "diagnostics/debug_snapshot_provider.h"
#include "diagnostics/view/debug_system_facts.h"
#include "foundation/clock.h"
#include "platform/linux/x11/x11_keyboard_layouts.h"
#include "ports/launch_at_login_servicing.h"

namespace tavlo {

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
            &currentDebugSystemFacts,
            // The active XKB layout's name ("" without a display).
            [] {
                const auto layout = x11::readTypingKeyboardLayout();
                return layout && layout->identifier() != "unavailable" ? layout->identifier()
                                                                       : std::string();
            },
            &currentDebugDisplays,
            &currentDebugTimeZone,
            [this] { return desktopSession_ == DesktopSessionType::wayland; }});
    }
    return *debugSnapshotProvider_;
}

std::string AppModel::debugReport(bool includesSearchQueries) {
    const auto snapshot = debugSnapshotProvider().makeSnapshot(dependencies_.clock.now());
    // The log's lock is held only while its events are copied; the report renders outside it.
    const auto events = dependencies_.debugLog.snapshot();
    return DebugReport::render(snapshot, events, DebugReportOptions{includesSearchQueries});
}

} // namespace tavlo
