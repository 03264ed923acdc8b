#pragma once

#include "accessibility/accessibility_geometry.h"
#include "accessibility/focused_element_identity.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// A selection as a field reports it, in UTF-16 units: an ordinary character range, or one derived
// from a text-marker range (web content). The kind decides how its text is read back. `unplaced`: a
// selection the field holds but whose ends it cannot name; `range` is its caret (the end that moves
// as it is extended), empty, and the selection itself is never empty. Plain value.
struct AccessibilityTextSelection {
    enum class Kind { ordinary, marker, unplaced };
    Kind kind = Kind::ordinary;
    TextRange range;

    [[nodiscard]] bool isEmpty() const { return range.length == 0 && kind != Kind::unplaced; }
    friend bool operator==(const AccessibilityTextSelection &, const AccessibilityTextSelection &) = default;
};

// How a write over the selected text went. Plain value.
enum class SelectedTextWrite : std::uint8_t {
    refused,       // nothing changed
    pending,       // the new text was accepted after the selection but does not show yet
    changed,       // the field changed meanwhile: the selected text and the new text both stay
    deleteRefused, // the new text stands after the selected text, whose deletion was refused
    written,       // the new text stands where the selection was
};

// A short stretch of the text right after a place, and whether it runs to the end of the text.
// Plain value.
struct FollowingText {
    std::string text;
    bool reachesEnd = false;
};

// A selection as read right before a write over it: its range, its text and what followed it.
// Plain value.
struct SelectedTextProof {
    TextRange range;
    std::string text;
    FollowingText following;
};

// The focused text field as the insertion path sees it: every read and write of another application's
// text goes through here. Reads answer nothing and writes false on any failure; nothing is retried or
// logged. A target is a snapshot of "the field focused now": callers resolve a fresh one for every check.
// Main thread (the accessibility bus is main-thread only); the insertion worker asks the main thread.
class AccessibilityTextEditingTarget {
public:
    virtual ~AccessibilityTextEditingTarget() = default;

    [[nodiscard]] virtual const FocusedElementIdentity &identity() const = 0;
    [[nodiscard]] virtual std::optional<AccessibilityTextSelection> selection() const = 0;
    [[nodiscard]] virtual std::optional<std::string> text(const AccessibilityTextSelection &range) const = 0;
    // Inside web content (an ancestor, at most 32 levels up, is a web area).
    [[nodiscard]] virtual bool isInWebArea() const = 0;
    // Whether the field is an editable text input (not secure, not a static text).
    [[nodiscard]] virtual bool isEditableTextInput() const = 0;
    // Whether the selected range can be set; none when the field cannot say.
    [[nodiscard]] virtual std::optional<bool> isSelectedRangeSettable() const = 0;
    // Whether the selected range can be set and the selected text written.
    [[nodiscard]] virtual bool canWriteSelectedText() const = 0;
    // Selects a UTF-16 range (length 0 places the caret); true also when the application did not
    // answer in time, as it may still apply it: read the selection back before acting on it.
    virtual bool select(TextRange range) = 0;
    // Replaces the selected text, which the caller has just read as `selection`, leaving the caret
    // after the new text unless the user's typing came in meanwhile (then the caret stays where the
    // application put it, after their characters).
    virtual SelectedTextWrite replaceSelectedText(const SelectedTextProof &selection,
                                                  std::string_view text) = 0;
    // Ends a write that was `pending`: deletes the selected text once `text` shows right after it,
    // as long as both are still there.
    virtual SelectedTextWrite finishReplacing(const SelectedTextProof &selection,
                                              std::string_view text) = 0;
    // The reads between these look at the field once, and again after each of the target's own
    // edits: one main-thread trip, where only the application's own turns come between the calls.
    virtual void beginTrip() {}
    virtual void endTrip() {}
};

// The text right after `location` (up to 16 UTF-16 units). Lets a write prove afterwards that
// nothing came between its text and what followed. None when the field cannot be read there.
// Main thread.
[[nodiscard]] std::optional<FollowingText>
followingText(const AccessibilityTextEditingTarget &target, std::int64_t location);

// Resolves the field that has keyboard focus now. Keeps nothing between calls. Main thread.
class FocusedTextEditingTargetProviding {
public:
    virtual ~FocusedTextEditingTargetProviding() = default;
    // Null when there is no frontmost application, its process is not above 0, or its focused element
    // cannot be obtained.
    [[nodiscard]] virtual std::unique_ptr<AccessibilityTextEditingTarget> focusedTarget() = 0;
    // The frontmost application's process when it hides its page (Chromium started before the
    // desktop's accessibility support) and nothing focused in it can be read; none otherwise.
    [[nodiscard]] virtual std::optional<std::int32_t> hiddenPageProcess() { return std::nullopt; }
};

} // namespace tavlo
