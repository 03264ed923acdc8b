#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessibility/outside_click_monitoring.h"
#include "accessibility/trigger_anchor.h"
#include "foundation/property.h"
#include "foundation/signal.h"
#include "picker/emoji_picker_controller.h"
#include "picker/emoji_picker_data_sources.h"
#include "picker_ui/emoji_picker_interaction.h"
#include "picker_ui/picker_interaction_source.h"
#include "picker_ui/popover_panel.h"
#include "ports/popover_managing.h"

namespace tavlo {

class Clock;
class DebugLog;
class EmojiCustomizing;
class MainQueue;
class MotionPreference;
class NotificationHub;
class PasteboardWriting;
class PickerUpdateOffer;
class ScreenProviding;
class UserDefaults;

// The one picker the trigger session drives. The first `show` after a `hide` builds the session's
// panel with a new controller and a fresh picker state; later shows of the session search again,
// take the new replacement target and move the panel; `hide` drops the panel at once (it fades out
// on its own and is released when the fade ends). While the picker shows, a press of any mouse
// button outside the panel's window closes it as dismissed. The picker never ends a session itself:
// it asks through `onSessionEndRequested`, and the trigger session answers with `recordPickerEnd`
// and `hide`, which may therefore run twice for one close. Main thread.
class PopoverManager final : public PopoverManaging, public PickerInteractionSource {
public:
    // Builds the desktop window of a panel; the view layer supplies it, tests a fake.
    using WindowFactory = std::function<std::unique_ptr<PopoverPanelWindowing>(PopoverPanel &)>;
    using FrontmostApplication = std::function<std::optional<std::string>()>;

    struct Dependencies {
        EmojiInserting &insertion;
        PasteboardWriting &pasteboard;
        // The program's customization over the shared stores, reporting its changes as coming
        // from the emoji menu.
        EmojiCustomizing &customization;
        DebugLog &debugLog;
        const Clock &clock;
        MainQueue &mainQueue;
        EmojiPickerDataSources sources;
        FrontmostApplication frontmostApp;
        OutsideClickMonitoring &outsideClickMonitor;
        NotificationHub &notifications;
        const ScreenProviding &screens;
        const MotionPreference &motion;
        const UserDefaults &userDefaults;
        PickerUpdateOffer *updateOffer = nullptr;
        WindowFactory makeWindow;
        std::function<std::string()> makeAnalyticsID; // a new random UUID per session
    };

    static constexpr const char *kOwnBundleIdentifier = "io.orvane.tavlo";

    explicit PopoverManager(Dependencies dependencies);
    ~PopoverManager() override;
    PopoverManager(const PopoverManager &) = delete;
    PopoverManager &operator=(const PopoverManager &) = delete;

    // --- PopoverManaging ---
    void show(const TriggerAnchor &anchor, const std::string &query,
              const std::optional<FocusedElementIdentity> &origin,
              TriggerTextEvidence evidence) override;
    void hide() override;
    [[nodiscard]] bool handleKey(NavigationKey key, ModifierFlags flags) override;
    void recordPickerEnd(AnalyticsPickerEnd end) override;
    [[nodiscard]] bool canCopyFocusedEmoji() const override;
    bool copyFocusedEmoji() override;
    void handleModifierFlags(ModifierFlags flags) override;
    [[nodiscard]] bool isShowingEmojiMenu() const override;
    void setOnInsertionStarted(std::function<void()> callback) override {
        onInsertionStarted_ = std::move(callback);
    }
    void setOnInsertionFailed(std::function<void()> callback) override {
        onInsertionFailed_ = std::move(callback);
    }
    void setOnSessionEndRequested(std::function<void()> callback) override {
        onSessionEndRequested_ = std::move(callback);
    }

    // The monitor's handler: `position` in top-left screen coordinates.
    void handleOutsideClick(ScreenPoint position);

    // --- Observable ---
    [[nodiscard]] const Property<bool> &isPopoverVisible() const { return isPopoverVisible_; }
    [[nodiscard]] const Property<std::string> &filterText() const { return filterText_; }
    [[nodiscard]] const Property<std::optional<TriggerAnchor>> &popoverAnchor() const {
        return popoverAnchor_;
    }
    [[nodiscard]] PopoverPanel *currentWindow() const { return currentWindow_.get(); }
    // "emojiPickerInteraction" with its value; the hub's signal of that name is posted alongside.
    [[nodiscard]] Signal<EmojiPickerInteraction> &pickerInteraction() override {
        return pickerInteraction_;
    }
    // Panels that are fading out.
    [[nodiscard]] std::size_t retiringPanelCount() const { return retiring_.size(); }

private:
    void createPanel(const TriggerAnchor &anchor, const std::string &query,
                     const std::optional<FocusedElementIdentity> &origin,
                     TriggerTextEvidence evidence);
    void postInteraction(EmojiPickerInteraction interaction);
    void release(PopoverPanel *panel);

    Dependencies dependencies_;
    std::function<void()> onInsertionStarted_;
    std::function<void()> onInsertionFailed_;
    std::function<void()> onSessionEndRequested_;
    Property<bool> isPopoverVisible_{false};
    Property<std::string> filterText_;
    Property<std::optional<TriggerAnchor>> popoverAnchor_;
    std::unique_ptr<PopoverPanel> currentWindow_;
    std::vector<std::unique_ptr<PopoverPanel>> retiring_;
    std::vector<Connection> stateConnections_;
    Signal<EmojiPickerInteraction> pickerInteraction_;
    // Callbacks handed to panels and the monitor hold this weakly.
    std::shared_ptr<PopoverManager *> self_ = std::make_shared<PopoverManager *>(this);
};

} // namespace tavlo
