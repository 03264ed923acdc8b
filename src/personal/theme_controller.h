#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "foundation/signal.h"
#include "personal/theme.h"

namespace tavlo {

class UserDefaults;

// The explicit appearance a window can carry; without one it follows the desktop.
enum class WindowAppearance { light, dark };

// A window the theme can be applied to. The Qt adapter wraps a top-level widget; tests use a plain
// object. The marker says the program built the window itself and wants it themed. Main thread.
class ThemedWindow {
public:
    virtual ~ThemedWindow() = default;
    [[nodiscard]] virtual std::optional<WindowAppearance> appearance() const = 0;
    virtual void setAppearance(std::optional<WindowAppearance> appearance) = 0;
    [[nodiscard]] virtual bool hasThemedMarker() const = 0;
    virtual void setThemedMarker(bool marked) = 0;
};

// Applies the stored theme to the program's marked windows when started and again after every
// change of the defaults (any key: applying an unchanged theme touches no window). Unmarked
// windows, such as dialogs of the toolkit, are never changed. Main thread.
class ThemeController {
public:
    // All of the application's windows in its window order; the controller filters the marked ones.
    using WindowsProvider = std::function<std::vector<ThemedWindow *>()>;

    ThemeController(UserDefaults &userDefaults, WindowsProvider applicationWindows);
    ThemeController(const ThemeController &) = delete;
    ThemeController &operator=(const ThemeController &) = delete;

    // Applies the stored theme and starts following changes; a second start replaces the first.
    void start();
    void applyStoredTheme();
    [[nodiscard]] std::vector<ThemedWindow *> themedWindows() const;

    // Sets each window's appearance only where it differs from the theme's.
    static void apply(Theme theme, const std::vector<ThemedWindow *> &windows);
    // What every creator of a themed window does right after creating it.
    static void adopt(ThemedWindow &window, const UserDefaults &userDefaults);

private:
    UserDefaults &userDefaults_;
    WindowsProvider applicationWindows_;
    Connection observer_;
};

} // namespace tavlo
