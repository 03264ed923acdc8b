#pragma once

#include "accessibility/accessibility_geometry.h"
#include "foundation/expected.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

class AccessibilityElement;
// Elements are shared: the tracker, the trigger session and identities keep the same one.
using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;
using AccessibilitySeconds = std::chrono::duration<double>;

// Messaging timeout of every element read outside bounded walks.
inline constexpr AccessibilitySeconds kDefaultMessagingTimeout{0.25};

// The start and end of a text-marker range, already turned into UTF-16 indices.
struct TextMarkerIndices {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// One user-interface element of another application: the one vocabulary of reads that every part of
// the input pipeline uses. Reads never throw or log; a failed read is "no value". Role names are the
// long-established ones ("AXTextField", "AXTextArea", "AXButton", ...), which the platform adapter maps
// its own roles onto, so the rules built on them are the same on every platform. Offsets and lengths
// are UTF-16 code units. Optional capabilities (text markers, web-editor structure, attribute writes)
// answer "unsupported" by default.
// Thread: as the platform adapter allows; the desktop adapter is main-thread only.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;

    // Identity: the same element of the same application. The hash is stable for equal elements.
    [[nodiscard]] virtual bool isSame(const AccessibilityElement &other) const = 0;
    [[nodiscard]] virtual std::size_t identityHash() const = 0;

    // Sets the timeout of this element's reads; false when the platform refuses.
    virtual bool setMessagingTimeout(AccessibilitySeconds timeout) = 0;

    [[nodiscard]] virtual std::optional<std::string> stringAttribute(std::string_view name) const = 0;
    [[nodiscard]] virtual AccessibilityElementRef elementAttribute(std::string_view name) const = 0;
    [[nodiscard]] virtual std::optional<std::set<std::string>> attributeNames() const = 0;
    // Whether the attribute can be written: none when the query itself fails.
    [[nodiscard]] virtual std::optional<bool> isAttributeSettable(std::string_view name) const = 0;

    // "AXValue" as a string; none for non-string values. Secure fields never answer.
    [[nodiscard]] virtual std::optional<std::string> value() const = 0;
    // None also for a selection the element holds but cannot place (see below).
    [[nodiscard]] virtual std::optional<TextRange> selectedTextRange() const = 0;
    // The caret of a selection the element holds but whose ends it cannot name (Chromium names no
    // end that falls, by its own count, inside a character beyond the basic plane): the end that
    // moves as the selection is extended. None when there is no such selection.
    [[nodiscard]] virtual std::optional<std::int64_t> unplacedSelectionCaret() const {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<ScreenRect> frame() const = 0;
    [[nodiscard]] virtual AccessibilityElementRef parent() const = 0;
    [[nodiscard]] virtual std::optional<std::string> url() const = 0;
    [[nodiscard]] virtual std::optional<std::string> string(TextRange range) const = 0;
    [[nodiscard]] virtual std::optional<ScreenRect> bounds(TextRange range) const = 0;
    // The line holding a UTF-16 index, and the range of a line; none for negative answers.
    [[nodiscard]] virtual std::optional<std::int64_t> line(std::int64_t index) const = 0;
    [[nodiscard]] virtual std::optional<TextRange> range(std::int64_t line) const = 0;

    // Between these, text reads may share one reading of the text near the caret, read afresh after
    // every edit made through this element, so the reads of one check cost one reading. Pairs
    // nest.
    virtual void beginSharedTextReads() const {}
    virtual void endSharedTextReads() const {}

    // "AXRole" answered with the platform's error code, for telling a vanished element apart.
    [[nodiscard]] virtual AccessibilityErrorCode roleReadError() const = 0;
    // The focused element of an application element; a null element means "read, but no value".
    [[nodiscard]] virtual Expected<AccessibilityElementRef, AccessibilityErrorCode> focusedUIElement() const {
        return makeUnexpected(kAXErrorAttributeUnsupported);
    }
    // Writes boolean true into an attribute (asks an application to expose its tree).
    virtual AccessibilityErrorCode setBooleanAttribute(std::string_view /*name*/) {
        return kAXErrorAttributeUnsupported;
    }
    // The toolkit an application element says it is built with ("Chromium", "gtk", "Qt", ...).
    [[nodiscard]] virtual std::optional<std::string> toolkitName() const { return std::nullopt; }

    // Text edits for insertion, in UTF-16 units (the adapter converts to its toolkit's unit). An insert
    // leaves the caret where the application puts it; callers set it afterwards.
    virtual AccessibilityErrorCode setSelectedTextRange(TextRange /*range*/) { return kAXErrorAttributeUnsupported; }
    virtual AccessibilityErrorCode insertText(std::int64_t /*location*/, std::string_view /*text*/) {
        return kAXErrorAttributeUnsupported;
    }
    virtual AccessibilityErrorCode deleteText(TextRange /*range*/) { return kAXErrorAttributeUnsupported; }

    // Text markers (web content).
    [[nodiscard]] virtual std::optional<TextMarkerIndices> selectedTextMarkerRange() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<ScreenRect> selectedTextMarkerBounds() const { return std::nullopt; }

    // Active-descendant structure: the element holding the caret behind the selected text marker (its
    // editable ancestor), whether the element is expanded, and the elements it owns or links to.
    [[nodiscard]] virtual AccessibilityElementRef caretHolder() const { return nullptr; }
    [[nodiscard]] virtual bool isExpanded() const { return false; }
    [[nodiscard]] virtual std::vector<AccessibilityElementRef> ownedElements() const { return {}; }

    // --- Reads built on the ones above.
    [[nodiscard]] std::optional<std::string> role() const { return stringAttribute("AXRole"); }
    [[nodiscard]] std::optional<std::string> subrole() const { return stringAttribute("AXSubrole"); }
    [[nodiscard]] std::optional<std::string> title() const { return stringAttribute("AXTitle"); }
    [[nodiscard]] std::optional<std::string> descriptionText() const { return stringAttribute("AXDescription"); }
    [[nodiscard]] bool hasEditableAncestor() const { return elementAttribute("AXEditableAncestor") != nullptr; }
    [[nodiscard]] AccessibilityElementRef highestEditableAncestor() const {
        return elementAttribute("AXHighestEditableAncestor");
    }
    // At most `limit` children, fetched one at a time; empty when limit < 1 (nothing is asked).
    [[nodiscard]] std::vector<AccessibilityElementRef> children(std::int64_t limit) const;
    // The one-character or wider rectangle of a text-marker range; none for negative input.
    [[nodiscard]] std::optional<ScreenRect> textMarkerBounds(TextRange range) const;
    [[nodiscard]] std::optional<std::int64_t> selectedTextMarkerCaretIndex() const;
    [[nodiscard]] std::optional<TextRange> selectedTextMarkerCharacterRange() const;

protected:
    [[nodiscard]] virtual std::vector<AccessibilityElementRef> readChildren(std::int64_t limit) const = 0;
    [[nodiscard]] virtual std::optional<ScreenRect> readTextMarkerBounds(TextRange /*range*/) const {
        return std::nullopt;
    }
};

// Two references to the same element (both null counts as the same).
[[nodiscard]] bool sameElement(const AccessibilityElementRef &a, const AccessibilityElementRef &b);

// An insertion point and where it was read.
struct CaretLocation {
    enum class Source { selectedTextRange, textMarker };
    std::int64_t index = 0;
    Source source = Source::selectedTextRange;
    friend bool operator==(const CaretLocation &, const CaretLocation &) = default;
};

// Locations at or above this count as no caret (the platforms' "not found" values live there).
inline constexpr std::int64_t kMaximumCaretIndex = 999'999'999;

// The collapsed selection, else the collapsed text-marker range; a selection of one or more characters
// is never a caret.
[[nodiscard]] std::optional<CaretLocation> caretLocation(const AccessibilityElement &element);

} // namespace tavlo
