#pragma once

#include <optional>
#include <string_view>

#include "personal/empty_search_behavior.h"
#include "personal/skin_tone_preference.h"

namespace tavlo {

// The fixed texts of the General pane that depend on a value. Plain values, any thread.
struct GeneralPaneTexts {
    static constexpr std::string_view kPermissionName = "Accessibility";
    static constexpr std::string_view kPermissionDescription =
        "Tavlo uses Accessibility access to detect triggers and insert emoji in other apps.";
    // Offered from the menu-bar row; the settings shortcut is Ctrl+comma here.
    static constexpr std::string_view kMenuBarTooltip =
        "You can always show Settings by reopening the app from the Applications menu or by "
        "using Ctrl+, when the picker is visible";

    [[nodiscard]] static std::string_view menuTitle(EmptySearchBehavior behavior);
    // The line under the menu; none for favorites (the favorites editor shows instead).
    [[nodiscard]] static std::optional<std::string_view> description(EmptySearchBehavior behavior);
    // "Emojis will use the preferred skin tone: " while a custom tone is on, "default" otherwise.
    [[nodiscard]] static std::string_view toneSentenceStart(bool customToneOn);
    // The accessible name of a skin-tone card ("Medium-dark skin tone").
    [[nodiscard]] static std::string_view toneName(SkinTonePreference tone);
};

} // namespace tavlo
