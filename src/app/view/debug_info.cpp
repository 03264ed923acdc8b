#include "app/view/debug_info.h"

#include "app/app_model.h"
#include "app/desktop_services.h"
#include "app/restart/app_restart_manager.h"
#include "catalog/emoji_catalog.h"
#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "diagnostics/debug_report.h"
#include "diagnostics/view/debug_info_sheet.h"
#include "diagnostics/view/debug_system_facts.h"
#include "platform/linux/x11/x11_keyboard_layouts.h"

namespace tavlo {

DebugSnapshotProvider makeDebugSnapshotProvider(AppModel &model) {
    const auto &metadata = model.releaseMetadata();
    auto *launchAtLogin = model.desktop() ? model.desktop()->launchAtLogin : nullptr;
    return {
        {"io.orvane.tavlo", metadata.version, metadata.build,
         std::string(rawValue(metadata.channel)), buildConfigurationName()},
        model.debugLog(),
        model.userDefaults(),
        model.disabledApplicationStore(),
        model.favoriteEmojiStore(),
        model.hiddenEmojiStore(),
        model.customAliasStore(),
        [&model] {
            const auto *restart = model.restartManager();
            return restart && restart->isAccessibilityTrusted();
        },
        [launchAtLogin] {
            return launchAtLogin ? launchAtLogin->status()
                                 : LaunchAtLoginRegistrationStatus::unavailable;
        },
        [&model] { return static_cast<std::int64_t>(model.catalog().allEmojis().value().size()); },
        &currentDebugSystemFacts,
        [] {
            const auto layout = x11::readTypingKeyboardLayout();
            return layout && layout->identifier() != "unavailable" ? layout->identifier()
                                                                   : std::string();
        },
        &currentDebugDisplays,
        &currentDebugTimeZone};
}

std::string debugReport(AppModel &model, bool includesSearchQueries) {
    const auto snapshot = makeDebugSnapshotProvider(model).makeSnapshot(WallClock::now());
    return DebugReport::render(snapshot, model.debugLog().snapshot(),
                               DebugReportOptions{includesSearchQueries});
}

void openDebugInfo(AppModel &model, QWidget *parent) {
    openDebugInfoSheet(
        {[&model] { return makeDebugSnapshotProvider(model).makeSnapshot(WallClock::now()); },
         [&model] { return model.debugLog().snapshot(); },
         [&model] { model.debugLogStore().clear(); }},
        parent);
}

} // namespace tavlo
