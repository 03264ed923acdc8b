#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "catalog/emoji.h"
#include "personal/theme_controller.h"
#include "picker_ui/popover_manager.h"
#include "picker_ui/popover_panel_windowing.h"

namespace tavlo {

class EmojiGlyphCache;
class EmojiPickerView;
class KeyboardHandlingHostView;
class MainQueue;
class MotionPreference;
class PickerAnimationRunner;
class PopoverPanel;
class UserDefaults;
class WindowStackKeeping;

// The floating picker window of one session: a frameless tool window that shows without activating
// and never takes the focus, so the field the user types in keeps it; the keys that drive the
// picker come from the trigger session. The window manager never manages it (override-redirect):
// window managers stack a focused fullscreen window above every "always on top" window they manage,
// so the window places itself and, through `WindowStackKeeping`, stays above the other windows
// while it shows, the application's own popups included. Without a compositing manager it paints an
// opaque surface and shapes itself to it (translucent pixels would show black); with one it is
// translucent. Mouse events meant for its views pass the panel's filter first. Main thread.
class PopoverWindow final : public QWidget, public PopoverPanelWindowing, public ThemedWindow {
    Q_OBJECT
public:
    struct Environment {
        EmojiGlyphCache &glyphs;
        MotionPreference &motion;
        MainQueue &mainQueue;
        const UserDefaults &userDefaults;
        std::function<std::optional<std::string>(const Emoji &)> displayText;
        // Whether a compositing manager runs (translucent windows blend); asked per window.
        std::function<bool()> hasCompositor;
        // Keeps the shown window on top of the stack; without it the window is raised when shown.
        WindowStackKeeping *stacking = nullptr;
    };

    PopoverWindow(PopoverPanel &panel, Environment environment);
    ~PopoverWindow() override;

    // --- PopoverPanelWindowing ---
    [[nodiscard]] bool isOnScreen() const override;
    void setFrame(const ScreenRect &frame) override;
    void orderFront() override;
    void animateIn(bool reduceMotion) override;
    void fadeOut(std::function<void()> completion) override;
    void layoutPass() override;
    void setArrowCursor() override;

    // --- ThemedWindow ---
    [[nodiscard]] std::optional<WindowAppearance> appearance() const override { return appearance_; }
    void setAppearance(std::optional<WindowAppearance> appearance) override;
    [[nodiscard]] bool hasThemedMarker() const override { return themedMarker_; }
    void setThemedMarker(bool marked) override { themedMarker_ = marked; }

    [[nodiscard]] EmojiPickerView *rootView() const { return root_; }
    [[nodiscard]] bool isTranslucent() const { return translucent_; }

    // Builds windows for the popover manager.
    [[nodiscard]] static PopoverManager::WindowFactory factory(Environment environment);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateShape();
    void releaseStackPlace();
    [[nodiscard]] std::uint64_t nativeWindow() const;
    [[nodiscard]] bool belongsToThisWindow(QObject *object) const;

    PopoverPanel &panel_;
    Environment environment_;
    bool translucent_ = false;
    bool fadingOut_ = false;
    std::optional<std::uint64_t> keptWindow_; // the id the stack keeper watches
    bool themedMarker_ = false;
    std::optional<WindowAppearance> appearance_;
    KeyboardHandlingHostView *host_ = nullptr;
    EmojiPickerView *root_ = nullptr;
    PickerAnimationRunner *alphaRunner_ = nullptr;
    PickerAnimationRunner *slideRunner_ = nullptr;
};

} // namespace tavlo
