/*
 * Turns the stored theme into an appearance and puts it on marked windows. Both start and each
 * defaults change read the theme afresh, ask the provider for the current windows and pass both to
 * apply, so no window list is kept between calls.
 */
#include "personal/theme_controller.h"

#include "foundation/user_defaults.h"

namespace tavlo {
namespace {

std::optional<WindowAppearance> appearanceFor(Theme theme) {
    switch (theme) {
    case Theme::system:
        return std::nullopt;
    case Theme::light:
        return WindowAppearance::light;
    case Theme::dark:
        return WindowAppearance::dark;
    }
    return std::nullopt;
}

} // namespace

ThemeController::ThemeController(UserDefaults &userDefaults, WindowsProvider applicationWindows)
    : userDefaults_(userDefaults), applicationWindows_(std::move(applicationWindows)) {}

void ThemeController::start() {
    apply(storedTheme(userDefaults_), themedWindows());
    // The connection is a member, so the handler never outlives the controller.
    observer_ = userDefaults_.observeAll([this](const std::string &) { applyStoredTheme(); });
}

void ThemeController::applyStoredTheme() { apply(storedTheme(userDefaults_), themedWindows()); }

std::vector<ThemedWindow *> ThemeController::themedWindows() const {
    std::vector<ThemedWindow *> marked;
    // Calling an empty std::function would throw, so no provider means no windows.
    if (!applicationWindows_) {
        return marked;
    }
    for (auto *window : applicationWindows_()) {
        if (window != nullptr && window->hasThemedMarker()) {
            marked.push_back(window);
        }
    }
    return marked;
}

void ThemeController::apply(Theme theme, const std::vector<ThemedWindow *> &windows) {
    const auto target = appearanceFor(theme);
    for (auto *window : windows) {
        // An empty target takes part in the comparison: under system, a dark window is reset,
        // while one without an explicit appearance is left alone.
        if (window != nullptr && window->appearance() != target) {
            window->setAppearance(target);
        }
    }
}

void ThemeController::adopt(ThemedWindow &window, const UserDefaults &userDefaults) {
    const auto theme = storedTheme(userDefaults);
    // The marker lets later theme changes find this window through themedWindows.
    window.setThemedMarker(true);
    apply(theme, {&window});
}

} // namespace tavlo
