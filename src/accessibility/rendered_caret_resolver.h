#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/bounded_tree_reader.h"
#include "foundation/clock.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// A web document editor that types into an invisible inner frame and draws its own caret element.
struct RenderedCaretEditor {
    std::function<std::optional<std::string>(std::string_view url)> documentIdentity;
    std::string caretDOMIdentifier;

    // The identity of a document URL of the recognised editor: https, the editor's host, a path
    // /document/.../d/<identity>/...; none otherwise.
    [[nodiscard]] static std::optional<std::string> webDocumentIdentity(std::string_view url);
    // The fixed list the anchor resolver passes.
    [[nodiscard]] static const std::vector<RenderedCaretEditor> &knownEditors();
};

// The host under which the recognised editor serves its documents.
inline constexpr std::string_view kWebDocumentEditorHost = "docs.google.com";

// The outcome of a lookup: a usable caret rectangle, a recognised editor without a usable caret (with
// the rejected frame when one was read), or not an editor situation at all.
struct RenderedCaretLookup {
    enum class Kind { caretUnavailable, caret, notApplicable };
    Kind kind = Kind::notApplicable;
    std::optional<ScreenRect> rect;
    friend bool operator==(const RenderedCaretLookup &, const RenderedCaretLookup &) = default;
};

// Finds the drawn caret of a recognised web editor by its DOM identifier within 0.1 s of bounded reads:
// at most 12 ancestors, 512 queued elements and 16 levels below the document. Keeps no state. Main
// thread.
class RenderedCaretResolver {
public:
    static constexpr AccessibilitySeconds kBudget{0.1};
    static constexpr int kMaximumAncestors = 12;
    static constexpr std::size_t kMaximumQueue = 512;
    static constexpr int kMaximumDepth = 15;

    [[nodiscard]] static RenderedCaretLookup lookup(const AccessibilityElementRef &element,
                                                    const std::vector<RenderedCaretEditor> &editors,
                                                    const Clock &clock);

    struct TypingProxy {
        AccessibilityElementRef typingFrame;
        AccessibilityElementRef document;
        const RenderedCaretEditor *editor = nullptr;
    };
    [[nodiscard]] static std::optional<TypingProxy> typingProxy(const AccessibilityElementRef &element,
                                                                const std::vector<RenderedCaretEditor> &editors,
                                                                const BoundedTreeReader &reader);
};

} // namespace tavlo
