#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "accessibility/focused_element_identity.h"
#include "catalog/emoji.h"
#include "catalog/emoji_availability.h"
#include "catalog/expanded_emoji_section.h"
#include "catalog/search_result.h"
#include "input/navigation_key.h"
#include "picker/emoji_menu.h"
#include "picker/emoji_picker_state.h"
#include "ports/emoji_inserting.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

class Clock;
class DebugLog;
class EmojiCustomizing;
class MainQueue;
class PasteboardWriting;
enum class SkinTonePreference;

// The controller of one showing of the picker panel. It turns the trigger session's query into the
// strip's results and the browser's sections (only emoji the system can draw), logs every search,
// asks emoji insertion to replace the typed trigger text (first choice) or to add at the caret
// (later choices while Shift keeps the picker open), copies to the clipboard, runs the action menu,
// and reports the session to usage analytics. The picker window builds one per showing, calls
// `end()` when it starts to hide, and releases it with the window: completions that arrive after
// `end()` or after the controller is gone do nothing. Main thread.
class EmojiPickerController {
public:
    // The search engine's entry point: query and limit to ranked results.
    using SearchFunction =
        std::function<std::vector<SearchResult>(std::string_view query, int limit)>;
    // Read at every call, never cached: the catalog prepares availability after start-up.
    using AvailabilityFunction = std::function<const EmojiAvailability &()>;
    using CatalogueFunction = std::function<const std::vector<Emoji> &()>;
    // The favorites an empty search offers (nothing when the empty-search choice is another list).
    using FavoritesFunction = std::function<std::vector<Emoji>()>;
    // Drops what the browser must not list for an empty query: hidden emoji, and cat faces when the
    // user chose to hide them.
    using VisibilityFunction = std::function<std::vector<Emoji>(std::vector<Emoji>)>;
    // Posts "usageAnalyticsAction".
    using AnalyticsPoster = std::function<void(const UsageAnalyticsAction &)>;
    using EndAction = std::function<void()>;

    static constexpr int kSearchLimit = 30;
    static constexpr int kBrowserColumns = 6;

    struct Services {
        EmojiInserting &insertion;
        PasteboardWriting &pasteboard;
        EmojiCustomizing &customization;
        DebugLog &debugLog;
        const Clock &clock;
        MainQueue &mainQueue;
        SearchFunction search;
        AvailabilityFunction availability;
        CatalogueFunction catalogue;
        FavoritesFunction favorites;
        VisibilityFunction visibleEmojis;
        AnalyticsPoster onUsageAnalytics;
    };

    // Where the typed trigger text sits; replaced on every further show of the same session.
    struct ReplacementTarget {
        std::optional<FocusedElementIdentity> element;
        TriggerTextEvidence evidence = TriggerTextEvidence::accessibility;
        std::optional<std::string> application; // bundle identifier, for insertion history
    };

    // What an action-menu row asks the picker window to do next.
    struct MenuRequest {
        enum class Kind { createAlias, copy };
        Kind kind = Kind::copy;
        std::optional<Emoji> emoji; // the emoji to alias; absent for copy

        [[nodiscard]] static MenuRequest createAlias(Emoji emoji) {
            return {Kind::createAlias, std::move(emoji)};
        }
        [[nodiscard]] static MenuRequest copy() { return {Kind::copy, std::nullopt}; }
        // Emoji compare by id.
        friend bool operator==(const MenuRequest &, const MenuRequest &) = default;
    };

    // `analyticsID` is absent when the picker shows over one of this program's own windows: such a
    // showing reports nothing. When present, `pickerOpened` is posted here, once; the window must
    // not post it again.
    EmojiPickerController(Services services, ReplacementTarget target,
                          std::optional<std::string> analyticsID,
                          EmojiPickerState::RevealDelays revealDelays = {});
    ~EmojiPickerController();
    EmojiPickerController(const EmojiPickerController &) = delete;
    EmojiPickerController &operator=(const EmojiPickerController &) = delete;

    [[nodiscard]] EmojiPickerState &state() { return *state_; }
    [[nodiscard]] const EmojiPickerState &state() const { return *state_; }

    // --- Session, search and sections ---
    void search(std::string_view query);
    [[nodiscard]] std::vector<ExpandedEmojiSection> expandedSections(std::string_view query) const;
    void expand();
    void logSearch(std::string_view query, const std::vector<SearchResult> &results,
                   double milliseconds) const;
    void end();
    void setReplacementTarget(ReplacementTarget target) { target_ = std::move(target); }
    [[nodiscard]] const ReplacementTarget &replacementTarget() const { return target_; }

    // --- Insertion and copy ---
    // Return or keypad Enter (via keyboard) or a click; Shift held keeps the picker open.
    // `endAction` ends the trigger session and hides the picker; it may destroy this controller.
    // `notInserted` runs right before it when the emoji did not reach the field.
    void insert(const Emoji &emoji, bool keepOpen, bool viaKeyboard, EndAction endAction,
                EndAction notInserted = {});
    // Copies the focused emoji in `skinTone` (its base text when the toned one cannot be drawn); on
    // the first choice of the showing also removes the typed trigger text. `completion` runs once
    // the copy has finished. Answers whether a copy was started.
    bool copyFocusedEmoji(SkinTonePreference skinTone, EndAction completion);
    // Whether `copyFocusedEmoji` would start a copy now (what Ctrl+C may be swallowed for).
    [[nodiscard]] bool canCopyFocusedEmoji() const;

    // --- Action menu ---
    bool openEmojiMenu(std::optional<EmojiPickerState::Cell> cell, bool highlightingFirstRow);
    std::optional<MenuRequest> handleEmojiMenuKey(NavigationKey key);
    std::optional<MenuRequest> activateEmojiMenuRow(EmojiMenu::Row row);
    void refreshAfterCustomization(const std::optional<ExpandedEmojiSection::ID> &sectionID,
                                   const std::string &emojiID);

    // --- Analytics ---
    [[nodiscard]] std::set<AnalyticsFeature>
    selectionFeatures(const Emoji &emoji, std::optional<bool> viaKeyboard, bool keepOpen) const;
    [[nodiscard]] const std::optional<std::string> &analyticsID() const { return analyticsID_; }
    [[nodiscard]] AnalyticsPickerEnd analyticsEnd() const { return analyticsEnd_; }
    // The trigger session's end kind; the first definite kind wins, so it only replaces `other`.
    void recordPickerEnd(AnalyticsPickerEnd end);

    [[nodiscard]] const std::optional<Emoji> &previouslySelectedEmoji() const {
        return previouslySelectedEmoji_;
    }
    [[nodiscard]] int generation() const { return generation_; }
    [[nodiscard]] bool hasEnded() const { return hasEnded_; }
    [[nodiscard]] bool isAvailable(const Emoji &emoji) const;

private:
    struct Liveness {};

    [[nodiscard]] std::vector<SearchResult> availableResults(std::string_view query,
                                                             int limit) const;
    void post(UsageAnalyticsAction::Case action) const;
    void finishCopy(bool succeeded, const std::set<AnalyticsFeature> &features,
                    const EndAction &completion);

    Services services_;
    std::unique_ptr<EmojiPickerState> state_;
    ReplacementTarget target_;
    std::optional<Emoji> previouslySelectedEmoji_;
    int generation_ = 0;
    std::optional<std::string> analyticsID_;
    AnalyticsPickerEnd analyticsEnd_ = AnalyticsPickerEnd::other;
    bool hasEnded_ = false;
    // Completions hold this weakly: once the controller is gone they find nothing and do nothing.
    std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
};

} // namespace tavlo
