#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accessibility/accessibility_element.h"
#include "foundation/text.h"
#include "support/manual_clock.h"

namespace tavlo {

// A scripted element of a fake application tree. Tests set the answers; reads are counted by name
// so a test can prove that something was (or was not) read; names in `failingReads` answer nothing;
// with a clock, every read advances it by `readLatency` (a slow or hung application). Elements with
// the same `id` are the same element. Main thread of the test.
class FakeAccessibilityElement final
    : public AccessibilityElement,
      public std::enable_shared_from_this<FakeAccessibilityElement> {
public:
    explicit FakeAccessibilityElement(int id) : id(id) {}

    [[nodiscard]] static std::shared_ptr<FakeAccessibilityElement>
    make(int id, std::optional<std::string> role = {}) {
        auto element = std::make_shared<FakeAccessibilityElement>(id);
        if (role) {
            element->attributes["AXRole"] = *role;
        }
        return element;
    }

    // Links `child` below this element (parent kept weakly).
    FakeAccessibilityElement &addChild(const std::shared_ptr<FakeAccessibilityElement> &child) {
        childList.push_back(child);
        child->parentElement = weak_from_this();
        return *this;
    }

    int id;
    std::map<std::string, std::string, std::less<>> attributes; // string attributes by name
    std::map<std::string, AccessibilityElementRef, std::less<>> elementAttributes;
    std::optional<std::set<std::string>> names;        // attribute names
    std::map<std::string, bool, std::less<>> settable; // absent: the query fails
    std::optional<std::string> text;                   // "AXValue" as a string
    std::optional<TextRange> selection;
    // The caret of a selection the field holds but cannot place (`selection` then absent).
    std::optional<std::int64_t> unplacedCaret;
    std::optional<ScreenRect> frameRect;
    std::weak_ptr<FakeAccessibilityElement> parentElement;
    std::vector<AccessibilityElementRef> childList;
    bool childrenFail = false;
    std::optional<std::string> urlText;
    std::function<std::optional<ScreenRect>(TextRange)> rangeBounds;
    std::function<std::optional<ScreenRect>(TextRange)> markerBounds;
    std::map<std::int64_t, std::int64_t> lineForIndex;
    std::map<std::int64_t, TextRange> rangeForLine;
    std::optional<TextMarkerIndices> markerRange;
    std::optional<ScreenRect> markerRangeBounds;
    // Weak: the caret holder is usually an ancestor of the element, which would make a cycle.
    std::weak_ptr<AccessibilityElement> caretHolderElement;
    bool expanded = false;
    std::vector<AccessibilityElementRef> owned;
    AccessibilityErrorCode roleError = kAXErrorSuccess;
    std::optional<Expected<AccessibilityElementRef, AccessibilityErrorCode>> focused;
    std::map<std::string, AccessibilityErrorCode, std::less<>>
        attributeWrites; // answers of setBooleanAttribute
    std::optional<std::string> toolkit;
    std::set<std::string, std::less<>> failingReads;
    bool refusesTimeout = false;

    ManualClock *clock = nullptr;
    std::chrono::nanoseconds readLatency{0};

    // Text edits. Answers by operation ("setSelectedTextRange", "insertText", "deleteText"; absent
    // means success); `ignoresEdits` accepts edits without applying them; with a clock, `editDelay`
    // applies an accepted insert or delete only that much later, without moving the caret (an
    // application that updates its text on its next turn); `afterEdit` runs after each applied edit
    // with its operation's name (an application that moves the caret on its own).
    std::map<std::string, AccessibilityErrorCode, std::less<>> editAnswers;
    bool ignoresEdits = false;
    // Accepts inserts and deletes without applying them, while the selection is set as asked (an
    // application whose text only keys change).
    bool ignoresTextEdits = false;
    // Applies an edit whose answer is an error all the same (an application that answers too late).
    bool appliesUnansweredEdits = false;
    std::chrono::nanoseconds editDelay{0};
    std::function<void(FakeAccessibilityElement &, std::string_view operation)> afterEdit;
    std::vector<std::string> edits; // "insertText@3", "deleteText@1,4", "setSelectedTextRange@5,0"
    // Runs as each read reaches the application, before it answers (a key the user typed between
    // two of our reads).
    std::function<void(std::string_view name)> beforeRead;

    mutable std::map<std::string, int, std::less<>> reads;
    mutable std::vector<TextRange> stringReads; // the ranges asked of string()
    mutable std::optional<std::pair<std::string, std::u16string>> unitsOf;
    std::vector<AccessibilitySeconds> timeouts;
    std::vector<std::string> writes;

    [[nodiscard]] int readCount(std::string_view name) const {
        const auto found = reads.find(name);
        return found == reads.end() ? 0 : found->second;
    }
    [[nodiscard]] int totalReads() const {
        int total = 0;
        for (const auto &[name, count] : reads) {
            total += count;
        }
        return total;
    }

    bool isSame(const AccessibilityElement &other) const override {
        const auto *fake = dynamic_cast<const FakeAccessibilityElement *>(&other);
        return fake && fake->id == id;
    }
    std::size_t identityHash() const override { return static_cast<std::size_t>(id); }
    bool setMessagingTimeout(AccessibilitySeconds timeout) override {
        timeouts.push_back(timeout);
        return !refusesTimeout;
    }

    std::optional<std::string> stringAttribute(std::string_view name) const override {
        if (!touch(name)) {
            return std::nullopt;
        }
        const auto found = attributes.find(name);
        return found == attributes.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    AccessibilityElementRef elementAttribute(std::string_view name) const override {
        if (!touch(name)) {
            return nullptr;
        }
        const auto found = elementAttributes.find(name);
        return found == elementAttributes.end() ? nullptr : found->second;
    }
    std::optional<std::set<std::string>> attributeNames() const override {
        return touch("attributeNames") ? names : std::nullopt;
    }
    std::optional<bool> isAttributeSettable(std::string_view name) const override {
        if (!touch("settable:" + std::string(name))) {
            return std::nullopt;
        }
        const auto found = settable.find(name);
        return found == settable.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    std::optional<std::string> value() const override {
        return touch("AXValue") ? text : std::nullopt;
    }
    std::optional<TextRange> selectedTextRange() const override {
        return touch("AXSelectedTextRange") ? selection : std::nullopt;
    }
    std::optional<std::int64_t> unplacedSelectionCaret() const override {
        return touch("unplacedSelectionCaret") ? unplacedCaret : std::nullopt;
    }
    std::optional<ScreenRect> frame() const override {
        return touch("frame") ? frameRect : std::nullopt;
    }
    AccessibilityElementRef parent() const override {
        return touch("AXParent") ? parentElement.lock() : nullptr;
    }
    std::optional<std::string> url() const override {
        return touch("AXURL") ? urlText : std::nullopt;
    }
    std::optional<std::string> string(TextRange range) const override {
        stringReads.push_back(range);
        if (!touch("AXStringForRange") || !text) {
            return std::nullopt;
        }
        // Converted once per text: a test field may hold a million characters.
        if (!unitsOf || unitsOf->first != *text) {
            unitsOf = std::pair{*text, toUtf16(*text)};
        }
        const auto &units = unitsOf->second;
        if (range.location < 0 || range.length < 0 ||
            range.location + range.length > static_cast<std::int64_t>(units.size())) {
            return std::nullopt;
        }
        return fromUtf16(std::u16string_view(units).substr(static_cast<std::size_t>(range.location),
                                                           static_cast<std::size_t>(range.length)));
    }
    std::optional<ScreenRect> bounds(TextRange range) const override {
        return touch("AXBoundsForRange") && rangeBounds ? rangeBounds(range) : std::nullopt;
    }
    std::optional<std::int64_t> line(std::int64_t index) const override {
        if (!touch("AXLineForIndex")) {
            return std::nullopt;
        }
        const auto found = lineForIndex.find(index);
        if (found == lineForIndex.end() || found->second < 0) {
            return std::nullopt;
        }
        return found->second;
    }
    std::optional<TextRange> range(std::int64_t lineNumber) const override {
        if (!touch("AXRangeForLine")) {
            return std::nullopt;
        }
        const auto found = rangeForLine.find(lineNumber);
        return found == rangeForLine.end() ? std::nullopt : std::optional<TextRange>(found->second);
    }
    AccessibilityErrorCode roleReadError() const override {
        touch("AXRole");
        return roleError;
    }
    Expected<AccessibilityElementRef, AccessibilityErrorCode> focusedUIElement() const override {
        touch("AXFocusedUIElement");
        if (focused) {
            return *focused;
        }
        return makeUnexpected(kAXErrorNoValue);
    }
    std::optional<std::string> toolkitName() const override { return toolkit; }
    AccessibilityErrorCode setBooleanAttribute(std::string_view name) override {
        writes.emplace_back(name);
        const auto found = attributeWrites.find(name);
        return found == attributeWrites.end() ? kAXErrorAttributeUnsupported : found->second;
    }
    AccessibilityErrorCode setSelectedTextRange(TextRange range) override {
        return edit("setSelectedTextRange", range, [this, range] {
            if (inBounds(range)) {
                selection = range;
                unplacedCaret.reset();
            }
        });
    }
    AccessibilityErrorCode insertText(std::int64_t location, std::string_view inserted) override {
        return edit(
            "insertText", TextRange{location, 0}, [this, location, added = std::string(inserted)] {
                auto units = toUtf16(text.value_or(""));
                if (location < 0 || location > static_cast<std::int64_t>(units.size())) {
                    return;
                }
                const auto addedUnits = toUtf16(added);
                units.insert(static_cast<std::size_t>(location), addedUnits);
                text = fromUtf16(units);
                if (!delaysTextEdits()) {
                    selection =
                        TextRange{location + static_cast<std::int64_t>(addedUnits.size()), 0};
                }
            });
    }
    AccessibilityErrorCode deleteText(TextRange range) override {
        return edit("deleteText", range, [this, range] {
            if (!inBounds(range)) {
                return;
            }
            auto units = toUtf16(text.value_or(""));
            units.erase(static_cast<std::size_t>(range.location),
                        static_cast<std::size_t>(range.length));
            text = fromUtf16(units);
            if (!delaysTextEdits()) {
                // A caret after the deleted text moves back with it; one inside it goes to its
                // start.
                const auto caret = selection ? selection->location + selection->length : 0;
                selection = TextRange{caret >= range.location + range.length ? caret - range.length
                                                                             : range.location,
                                      0};
            }
        });
    }
    [[nodiscard]] bool delaysTextEdits() const {
        return clock && editDelay > std::chrono::nanoseconds{0};
    }
    [[nodiscard]] bool inBounds(TextRange range) const {
        const auto size = static_cast<std::int64_t>(toUtf16(text.value_or("")).size());
        return range.location >= 0 && range.length >= 0 && range.location + range.length <= size;
    }
    // Applies the edits whose delay has passed (reads do this by themselves).
    void settleEdits() const {
        while (!pendingEdits.empty() && clock && clock->uptime() >= pendingEdits.front().first) {
            auto apply = std::move(pendingEdits.front().second);
            pendingEdits.erase(pendingEdits.begin());
            apply();
        }
    }

    std::optional<TextMarkerIndices> selectedTextMarkerRange() const override {
        return touch("AXSelectedTextMarkerRange") ? markerRange : std::nullopt;
    }
    std::optional<ScreenRect> selectedTextMarkerBounds() const override {
        return touch("AXBoundsForTextMarkerRange") ? markerRangeBounds : std::nullopt;
    }
    AccessibilityElementRef caretHolder() const override {
        return touch("caretHolder") ? caretHolderElement.lock() : nullptr;
    }
    bool isExpanded() const override { return touch("AXExpanded") && expanded; }
    std::vector<AccessibilityElementRef> ownedElements() const override {
        return touch("AXOwns") ? owned : std::vector<AccessibilityElementRef>{};
    }

protected:
    std::vector<AccessibilityElementRef> readChildren(std::int64_t limit) const override {
        if (!touch("AXChildren") || childrenFail) {
            return {};
        }
        const auto count = std::min<std::size_t>(childList.size(), static_cast<std::size_t>(limit));
        return {childList.begin(), childList.begin() + static_cast<std::ptrdiff_t>(count)};
    }
    std::optional<ScreenRect> readTextMarkerBounds(TextRange range) const override {
        return touch("textMarkerBounds") && markerBounds ? markerBounds(range) : std::nullopt;
    }

private:
    // Counts the read and lets time pass; false when the read is scripted to fail.
    bool touch(std::string_view name) const {
        ++reads[std::string(name)];
        if (clock) {
            clock->advance(readLatency);
        }
        settleEdits();
        if (beforeRead) {
            beforeRead(name);
        }
        return !failingReads.contains(name);
    }

    AccessibilityErrorCode edit(std::string_view name, TextRange range,
                                std::function<void()> change) {
        edits.push_back(std::string(name) + "@" + std::to_string(range.location) +
                        (name == "insertText" ? "" : "," + std::to_string(range.length)));
        if (clock) {
            clock->advance(readLatency);
        }
        settleEdits();
        if (const auto found = editAnswers.find(name);
            found != editAnswers.end() && found->second != kAXErrorSuccess) {
            if (appliesUnansweredEdits) {
                change();
            }
            return found->second;
        }
        if (ignoresEdits || (ignoresTextEdits && name != "setSelectedTextRange")) {
            return kAXErrorSuccess;
        }
        auto applied = [this, change = std::move(change), operation = std::string(name)] {
            change();
            if (afterEdit) {
                afterEdit(*this, operation);
            }
        };
        if (delaysTextEdits() && name != "setSelectedTextRange") {
            pendingEdits.emplace_back(
                clock->uptime() + std::chrono::duration_cast<MonotonicClock::duration>(editDelay),
                std::move(applied));
        } else {
            applied();
        }
        return kAXErrorSuccess;
    }

    mutable std::vector<std::pair<MonotonicTime, std::function<void()>>> pendingEdits;
};

using FakeElementRef = std::shared_ptr<FakeAccessibilityElement>;

// A text field with the usual answers: role, value, a collapsed selection at `caret` and
// attributes.
[[nodiscard]] inline FakeElementRef makeFakeTextField(int id, std::string value, std::int64_t caret,
                                                      std::string role = "AXTextField") {
    auto field = FakeAccessibilityElement::make(id, std::move(role));
    field->text = std::move(value);
    field->selection = TextRange{caret, 0};
    field->names =
        std::set<std::string>{"AXRole", "AXValue", "AXSelectedTextRange", "AXPosition", "AXSize"};
    field->settable["AXValue"] = true;
    return field;
}

} // namespace tavlo
