#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics/debug_snapshot.h"
#include "ports/launch_at_login_servicing.h"

namespace tavlo {

class CustomAliasStore;
class DebugLog;
class DisabledApplicationStore;
class FavoriteEmojiStore;
class HiddenEmojiStore;
class UserDefaults;

// Takes the snapshot at the head of every debug report: the build, the system, the displays, the
// Accessibility permission, the emoji count and eleven rows of settings, all read afresh at every
// call. It holds references to the services it reads and keeps nothing of its own; what only the
// desktop knows (system facts, screens, the keyboard layout) comes from functions the composition
// root supplies. Main thread.
struct DebugSnapshotProvider {
    struct Build {
        std::string bundleIdentifier; // empty: "unknown"
        std::string version;
        std::int64_t build = 0;
        std::string channel;
        std::string configuration; // "Release", "Debug", ...
    };

    Build build;
    const DebugLog &log;
    const UserDefaults &userDefaults;
    const DisabledApplicationStore &disabledApplicationStore;
    const FavoriteEmojiStore &favoriteEmojiStore;
    const HiddenEmojiStore &hiddenEmojiStore;
    const CustomAliasStore &customAliasStore;
    std::function<bool()> isAccessibilityTrusted;
    std::function<LaunchAtLoginRegistrationStatus()> launchAtLoginStatus;
    std::function<std::int64_t()> emojiCount;
    // The system facts except the keyboard layout, which `inputSourceID` gives ("" for none).
    std::function<DebugSnapshot::Mac()> currentSystem;
    std::function<std::string()> inputSourceID;
    std::function<std::vector<DebugSnapshot::Display>()> currentDisplays;
    std::function<std::string()> timeZone;  // IANA name
    std::function<bool()> isWaylandSession; // absent: an X11 session

    [[nodiscard]] DebugSnapshot makeSnapshot(WallTime generatedAt) const;
    [[nodiscard]] std::vector<DebugSnapshot::Setting> settingRows() const;
};

// The configuration name this build was compiled in: "Release" with optimisation and no asserts,
// else "Debug".
[[nodiscard]] std::string buildConfigurationName();

} // namespace tavlo
