/*
 * Stands in for the picker behind the PopoverManaging port and turns each request into recorded
 * data. The session's calls append to the record vectors, while the preset answer fields decide
 * the return values. The session registers its callbacks through the setters, and the test or a
 * successful copy fires them back into it. Visibility and window existence are tracked apart,
 * because hiding leaves the window flag set.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "accessibility/focused_element_identity.h"
#include "accessibility/trigger_anchor.h"
#include "ports/popover_managing.h"

namespace tavlo {

// Records what the trigger session asks of the picker. Tests set the answers (`keyClosesPicker`,
// `canCopy`, `copySucceeds`, `emojiMenuOpen`) and read `calls`, `shows` and `pickerEnds`; the two
// callbacks can be fired with `startInsertion()` and `requestSessionEnd()`. Main thread of the
// test.
class FakePopoverManager final : public PopoverManaging {
public:
    struct Show {
        TriggerAnchor anchor;
        std::string query;
        std::optional<FocusedElementIdentity> origin;
        TriggerTextEvidence evidence = TriggerTextEvidence::accessibility;
    };

    // The name in `calls` depends on visibility before this call: show, show, hide, show records
    // "show", "update", "hide", "show". `shows` gets an entry each time, updates included.
    void show(const TriggerAnchor &anchor, const std::string &query,
              const std::optional<FocusedElementIdentity> &origin,
              TriggerTextEvidence evidence) override {
        calls.push_back(isVisible ? "update" : "show");
        shows.push_back({anchor, query, origin, evidence});
        isVisible = true;
        hasWindow = true;
    }
    void hide() override {
        calls.push_back("hide");
        isVisible = false;
    }
    // Records the key and returns the preset answer but does not hide the picker; `isVisible`
    // changes only through show and hide, or when a test sets it.
    bool handleKey(NavigationKey key, ModifierFlags flags) override {
        handledKeys.emplace_back(key, flags);
        return keyClosesPicker;
    }
    void recordPickerEnd(AnalyticsPickerEnd end) override { pickerEnds.push_back(end); }
    [[nodiscard]] bool canCopyFocusedEmoji() const override { return canCopy; }
    // Goes by `copySucceeds` alone and does not consult `canCopy`. The insertion callback runs
    // before the return, so the caller is re-entered while still waiting for the result.
    bool copyFocusedEmoji() override {
        ++copyCalls;
        if (copySucceeds && onInsertionStarted) {
            onInsertionStarted();
        }
        return copySucceeds;
    }
    void handleModifierFlags(ModifierFlags flags) override { modifierFlags.push_back(flags); }
    // Needs an earlier show, but still answers true after a hide, since `hasWindow` stays set.
    [[nodiscard]] bool isShowingEmojiMenu() const override { return hasWindow && emojiMenuOpen; }
    void setOnInsertionStarted(std::function<void()> callback) override {
        onInsertionStarted = std::move(callback);
    }
    void setOnInsertionFailed(std::function<void()> callback) override {
        onInsertionFailed = std::move(callback);
    }
    void setOnSessionEndRequested(std::function<void()> callback) override {
        onSessionEndRequested = std::move(callback);
    }

    void startInsertion() const {
        if (onInsertionStarted) {
            onInsertionStarted();
        }
    }
    void failInsertion() const {
        if (onInsertionFailed) {
            onInsertionFailed();
        }
    }
    void requestSessionEnd() const {
        if (onSessionEndRequested) {
            onSessionEndRequested();
        }
    }
    [[nodiscard]] std::optional<std::string> lastQuery() const {
        return shows.empty() ? std::nullopt : std::optional<std::string>(shows.back().query);
    }

    // Answers.
    bool keyClosesPicker = false;
    bool canCopy = false;
    bool copySucceeds = false;
    bool emojiMenuOpen = false;
    // Records.
    bool isVisible = false;
    bool hasWindow = false;
    std::vector<std::string> calls; // "show", "update", "hide"
    std::vector<Show> shows;
    std::vector<std::pair<NavigationKey, ModifierFlags>> handledKeys;
    std::vector<AnalyticsPickerEnd> pickerEnds;
    std::vector<ModifierFlags> modifierFlags;
    int copyCalls = 0;
    std::function<void()> onInsertionStarted;
    std::function<void()> onInsertionFailed;
    std::function<void()> onSessionEndRequested;
};

} // namespace tavlo
