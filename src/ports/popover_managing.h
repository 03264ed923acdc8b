#pragma once

#include <functional>
#include <optional>
#include <string>

#include "input/modifier_flags.h"
#include "input/navigation_key.h"
#include "ports/emoji_inserting.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

struct TriggerAnchor;
struct FocusedElementIdentity;

// What the trigger session asks of the picker window. Main thread.
class PopoverManaging {
public:
    virtual ~PopoverManaging() = default;

    // Builds the picker on first use (window, state, controller), runs the search for `query` and
    // shows it at `anchor`; later calls update the query, the replacement target and the evidence,
    // and move the picker to the new anchor.
    virtual void show(const TriggerAnchor &anchor, const std::string &query,
                      const std::optional<FocusedElementIdentity> &origin,
                      TriggerTextEvidence evidence) = 0;
    virtual void hide() = 0;

    // A navigation key the session swallowed for the picker. Answers whether the key closed the
    // picker. Without a picker window: true for the confirm keys and Escape, false for the arrows.
    [[nodiscard]] virtual bool handleKey(NavigationKey key, ModifierFlags flags) = 0;

    // Takes the end kind only while the picker's own is still `other`; nothing without a window.
    virtual void recordPickerEnd(AnalyticsPickerEnd end) = 0;

    [[nodiscard]] virtual bool canCopyFocusedEmoji() const = 0;
    // False without a picker or a copyable focused emoji. Otherwise reports an insertion start,
    // copies, answers true, and asks the session to end once the copy has finished.
    virtual bool copyFocusedEmoji() = 0;

    virtual void handleModifierFlags(ModifierFlags flags) = 0;

    // A picker window exists and its per-emoji action menu is open.
    [[nodiscard]] virtual bool isShowingEmojiMenu() const = 0;

    // Set by the composition root: the picker started an insertion or a copy; the picker closed
    // itself and asks the trigger session to end.
    virtual void setOnInsertionStarted(std::function<void()> callback) = 0;
    // An insertion it started ended without the emoji in the field; called before the end request.
    virtual void setOnInsertionFailed(std::function<void()> callback) = 0;
    virtual void setOnSessionEndRequested(std::function<void()> callback) = 0;
};

} // namespace tavlo
