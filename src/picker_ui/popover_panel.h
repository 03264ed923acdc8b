#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "accessibility/trigger_anchor.h"
#include "catalog/emoji.h"
#include "foundation/main_queue.h"
#include "input/modifier_flags.h"
#include "input/navigation_key.h"
#include "picker/emoji_menu.h"
#include "picker/emoji_picker_controller.h"
#include "picker_ui/emoji_picker_interaction.h"
#include "picker_ui/picker_presentation.h"
#include "picker_ui/popover_layout.h"
#include "picker_ui/popover_panel_windowing.h"

namespace tavlo {

class DebugLog;
class MotionPreference;
class PickerUpdateOffer;
class ScreenProviding;
class UserDefaults;

// A pointer event as the panel's filter sees it before the views do: its kind, and its position in
// the window (top-left origin).
struct PanelMouseEvent {
    enum class Type {
        leftDown,
        leftUp,
        rightDown,
        rightUp,
        otherDown,
        otherUp,
        leftDragged,
        rightDragged,
        otherDragged,
        scrollWheel,
        other
    };
    Type type = Type::other;
    FramePoint location;
    ModifierFlags modifierFlags = 0;
};

// The logic of the floating picker panel of one session: it owns the session's picker controller,
// lays the window out at the caret (below it, or above near the bottom of the screen), logs each
// new placement, morphs between the strip and the browser, animates the strip's width, keeps room
// for the name label and the action menu, and turns forwarded keys, modifier changes and pointer
// events into picker actions. The desktop window sits behind `PopoverPanelWindowing`; the views
// draw `presentation()` and `state()` and report their actions here.
//
// Delayed and animated steps carry a generation of their counter and run only while it is
// unchanged, so a newer step or `hide()` turns older ones into no-ops; their handles are members,
// so a released panel runs none. Main thread.
class PopoverPanel {
public:
    struct Services {
        MainQueue &mainQueue;
        DebugLog &debugLog;
        const ScreenProviding &screens;
        const MotionPreference &motion;
        const UserDefaults &userDefaults;
        PickerUpdateOffer *updateOffer = nullptr; // none: never an offer
    };

    struct Callbacks {
        std::function<void()> onInsertionStarted;
        std::function<void()> onInsertionFailed; // the emoji did not reach the field
        std::function<void()> onSessionEndRequested;
        std::function<void(const Emoji &)> onCreateAliasRequested;
        std::function<void(EmojiPickerInteraction)> onInteraction;
        std::function<void()> onHidden; // the fade-out finished; the panel may be released
    };

    static constexpr double kGlassMargin = 2;
    static constexpr FrameSize kExpandedSize{308, 350};
    static constexpr double kCompactHeight = 96;
    static constexpr double kUpdateOfferWidth = 124;
    static constexpr double kNameLabelWidth = 270;
    static constexpr PopoverLayout::MenuRoom kMenuRoom{{270, 218}, 60, 8};
    static constexpr double kExpandSeconds = 0.2;
    static constexpr double kCollapseSeconds = 0.15;
    static constexpr double kResizeSeconds = 0.16;
    static constexpr double kRoomReleaseSeconds = 0.18;
    static constexpr double kReducedRoomReleaseSeconds = 0.08;

    // Runs the controller's first search for `filterText`.
    PopoverPanel(Services services, Callbacks callbacks,
                 std::unique_ptr<EmojiPickerController> controller, std::string_view filterText);
    ~PopoverPanel();
    PopoverPanel(const PopoverPanel &) = delete;
    PopoverPanel &operator=(const PopoverPanel &) = delete;

    // The window is built for the panel after it (it draws the panel's presentation).
    void attachWindow(std::unique_ptr<PopoverPanelWindowing> window);
    [[nodiscard]] PopoverPanelWindowing *window() const { return window_.get(); }
    void setOnHidden(std::function<void()> onHidden) { callbacks_.onHidden = std::move(onHidden); }

    [[nodiscard]] EmojiPickerController &controller() { return *controller_; }
    [[nodiscard]] const EmojiPickerController &controller() const { return *controller_; }
    [[nodiscard]] EmojiPickerState &state() { return controller_->state(); }
    [[nodiscard]] const EmojiPickerState &state() const { return controller_->state(); }
    [[nodiscard]] PickerPresentation &presentation() { return presentation_; }
    [[nodiscard]] const PickerPresentation &presentation() const { return presentation_; }
    [[nodiscard]] bool reducesMotion() const;

    // --- Showing and layout ---
    void show(const TriggerAnchor &anchor);
    void hide();
    void relayout();
    void applyFrames(const PopoverLayout::Frames &frames, double capsuleWidth);
    // The compact capsule for the current suggestions: 161 for none, else 44 per emoji, 6 between
    // them and 57 of padding and button, at most 270.
    [[nodiscard]] double capsuleWidth() const;
    [[nodiscard]] static double capsuleWidth(std::size_t suggestionCount);
    // Records "popover.noScreens" when the desktop lists no screen.
    [[nodiscard]] PopoverLayout makeLayout();
    void nameRevealDidChange();
    void emojiMenuDidChange();

    // --- Keys, modifiers, pointer ---
    // True when the key ends the trigger session.
    bool handleKeyDown(NavigationKey key, ModifierFlags flags);
    bool handleNavigationKey(NavigationKey key, ModifierFlags flags);
    void updateModifierFlags(ModifierFlags flags);
    [[nodiscard]] bool canCopyFocusedEmoji() const;
    bool copyFocusedEmoji();
    void openEmojiMenu(std::optional<EmojiPickerState::Cell> cell, bool highlightingFirstRow);
    // True when the panel consumes the event before the views see it.
    bool interceptMouse(const PanelMouseEvent &event);
    void requestExpansion();
    void endSessionAndHide();
    // The pointer entered or moved over the panel.
    void pointerMoved();
    void pointerExited();

    // --- The root view's actions ---
    void select(const Emoji &emoji);
    void expandFromButton() { requestExpansion(); }
    void startUpdate();
    void activateMenuRow(EmojiMenu::Row row);

    // --- Morph and strip resize ---
    void morph(bool toExpanded);
    void resize(const PopoverLayout::Frames &frames, const TriggerAnchor &anchor);

    // --- Read by tests and the window ---
    [[nodiscard]] bool isHiding() const { return isHiding_; }
    [[nodiscard]] bool isMorphing() const { return isMorphing_; }
    [[nodiscard]] bool isResizing() const { return isResizing_; }
    [[nodiscard]] bool keepsNameLabelRoom() const { return keepsNameLabelRoom_; }
    [[nodiscard]] bool keepsMenuRoom() const { return keepsMenuRoom_; }
    [[nodiscard]] bool isMenuChordDown() const { return isMenuChordDown_; }
    [[nodiscard]] bool isMenuHeldByChord() const { return isMenuHeldByChord_; }
    [[nodiscard]] bool ignoresOptionUntilReleased() const { return ignoresOptionUntilReleased_; }
    [[nodiscard]] bool swallowsMouseUntilUp() const { return swallowsMouseUntilUp_; }
    [[nodiscard]] const ScreenFrame &pickerFrame() const { return pickerFrame_; }
    [[nodiscard]] const ScreenFrame &windowFrame() const { return windowFrame_; }
    [[nodiscard]] const std::optional<TriggerAnchor> &latestAnchor() const { return latestAnchor_; }
    [[nodiscard]] std::uint64_t morphGeneration() const { return morphGeneration_; }
    [[nodiscard]] std::uint64_t resizeGeneration() const { return resizeGeneration_; }
    // The window frame in the desktop's top-left coordinates, for the outside-click test.
    [[nodiscard]] ScreenRect windowRect() const;
    [[nodiscard]] PickerUpdateOffer *updateOffer() const { return services_.updateOffer; }

private:
    struct Liveness {};

    [[nodiscard]] bool isOnScreen() const;
    [[nodiscard]] std::chrono::nanoseconds roomReleaseDelay() const;
    [[nodiscard]] bool offersUpdate() const;
    void logPlacement(const PopoverPlacement::Result &placement, const TriggerAnchor &anchor);
    void runMorph(std::uint64_t generation, bool toExpanded);
    void finishMorph(std::uint64_t generation);
    void finishResize(std::uint64_t generation);
    void layoutPass();
    void handleMenuRequest(const std::optional<EmojiPickerController::MenuRequest> &request);
    void post(EmojiPickerInteraction interaction) const;
    // Insertions end through this; it holds the panel weakly.
    [[nodiscard]] EmojiPickerController::EndAction weakEndSessionAndHide();
    [[nodiscard]] EmojiPickerController::EndAction weakInsertionFailed();

    Services services_;
    Callbacks callbacks_;
    std::unique_ptr<EmojiPickerController> controller_;
    std::unique_ptr<PopoverPanelWindowing> window_;
    PickerPresentation presentation_;

    bool isHiding_ = false;
    std::optional<TriggerAnchor> latestAnchor_;
    std::optional<PopoverPlacement::Result> lastRecordedPlacement_;
    std::uint64_t morphGeneration_ = 0;
    bool isMorphing_ = false;
    std::uint64_t resizeGeneration_ = 0;
    bool isResizing_ = false;
    bool keepsNameLabelRoom_ = false;
    std::uint64_t nameLabelRoomGeneration_ = 0;
    bool keepsMenuRoom_ = false;
    std::uint64_t menuRoomGeneration_ = 0;
    bool isMenuChordDown_ = false;
    bool isMenuHeldByChord_ = false;
    bool ignoresOptionUntilReleased_ = false;
    bool swallowsMouseUntilUp_ = false;
    std::uint64_t cursorMoveGeneration_ = 0;
    ScreenFrame pickerFrame_{0, 0, 270, 96};
    ScreenFrame windowFrame_{-2, -2, 274, 100};
    ScreenFlip flip_; // of the latest layout's screens

    ScheduledTask morphStepTask_;
    ScheduledTask morphEndTask_;
    ScheduledTask resizeEndTask_;
    ScheduledTask nameRoomTask_;
    ScheduledTask menuRoomTask_;
    ScheduledTask cursorTask_;
    std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
};

} // namespace tavlo
