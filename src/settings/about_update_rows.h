#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// What the About pane's update rows show for the update service's state at this moment. Plain
// values, any thread.
struct AboutUpdateRows {
    struct State {
        bool canCheckForUpdates = false;
        bool automaticallyChecksForUpdates = false;
        bool allowsAutomaticUpdates = false;
        std::optional<std::string> availableUpdateVersion;
    };

    std::string title;
    std::string subtitle;
    std::string buttonLabel;
    bool buttonIsProminent = false;
    bool buttonIsEnabled = false;
    // The "Install updates automatically" row and its divider.
    bool showsAutomaticInstallRow = false;

    [[nodiscard]] static AboutUpdateRows make(const State &state);
    // The button asks the driver to check when a check can start or an update waits.
    [[nodiscard]] static bool buttonChecks(const State &state);
    // "2.1 (Build 57)"; the number is written in plain decimal whatever the locale.
    [[nodiscard]] static std::string releaseLine(std::string_view displayLabel, std::int64_t build);
};

} // namespace tavlo
