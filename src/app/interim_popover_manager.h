#pragma once

#include "app/desktop_services.h"
#include "accessibility/focused_element_identity.h"
#include "catalog/emoji.h"
#include "ports/popover_managing.h"

#include <optional>
#include <string>

namespace tavlo {

class DebugLog;

// Stands in for the picker window until it is part of the program: shows nothing, keeps the best
// result for the current query, and on Return or Enter hands that emoji to the insertion in place
// of the typed trigger and query; Escape closes. Arrows are left to the application. Main thread.
class InterimPopoverManager final : public PopoverManaging {
public:
    InterimPopoverManager(PopoverManagerInputs inputs, DebugLog &debugLog);

    void show(const TriggerAnchor &anchor, const std::string &query,
              const std::optional<FocusedElementIdentity> &origin,
              TriggerTextEvidence evidence) override;
    void hide() override;
    [[nodiscard]] bool handleKey(NavigationKey key, ModifierFlags flags) override;
    void recordPickerEnd(AnalyticsPickerEnd) override {}
    [[nodiscard]] bool canCopyFocusedEmoji() const override { return false; }
    bool copyFocusedEmoji() override { return false; }
    void handleModifierFlags(ModifierFlags) override {}
    [[nodiscard]] bool isShowingEmojiMenu() const override { return false; }
    void setOnInsertionStarted(std::function<void()> callback) override {
        onInsertionStarted_ = std::move(callback);
    }
    void setOnSessionEndRequested(std::function<void()> callback) override {
        onSessionEndRequested_ = std::move(callback);
    }

    [[nodiscard]] const std::optional<Emoji> &bestResult() const { return bestResult_; }

private:
    PopoverManagerInputs inputs_;
    DebugLog &debugLog_;
    std::function<void()> onInsertionStarted_;
    std::function<void()> onSessionEndRequested_;
    std::optional<Emoji> bestResult_;
    std::string query_;
    std::optional<FocusedElementIdentity> origin_;
    TriggerTextEvidence evidence_ = TriggerTextEvidence::accessibility;
    bool hasLoggedStandIn_ = false;
};

} // namespace tavlo
