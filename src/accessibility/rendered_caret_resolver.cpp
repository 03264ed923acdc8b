/*
 * Starting from a text area, climbs the ancestors to recognise an editor document around an inner
 * typing frame, then searches that document breadth-first for the caret element and checks the
 * caret's frame against the document's. The URL helpers decide which pages belong to the same
 * document. One deadline, set as the lookup starts, covers the reads of both phases. Until the
 * document is recognised the answer is not applicable; after that a failed step reports the caret
 * as unavailable.
 */
#include "accessibility/rendered_caret_resolver.h"

#include <cmath>
#include <deque>

namespace tavlo {

namespace {

constexpr std::string_view kWebAreaRole = "AXWebArea";
constexpr std::string_view kBlankPage = "about:blank";
constexpr double kFrameShare = 0.5;

// The parts are views into the parsed text, so that text must outlive them.
struct ParsedUrl {
    std::string_view scheme;
    std::string_view host;
    std::vector<std::string_view> pathComponents; // the root "/" first, as file paths list it
};

std::optional<ParsedUrl> parseUrl(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    ParsedUrl parsed;
    parsed.scheme = url.substr(0, schemeEnd);
    auto rest = url.substr(schemeEnd + 3);
    // A query or fragment may follow the host directly, so any of the three characters ends the
    // authority.
    const auto pathStart = rest.find_first_of("/?#");
    auto authority = rest.substr(0, pathStart);
    // User information before the last "@" is dropped, then the port: "u@host:443" gives "host".
    // Without this the host comparison would see the extra parts.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    parsed.host = authority.substr(0, authority.find(':'));
    if (pathStart == std::string_view::npos || rest[pathStart] != '/') {
        return parsed;
    }
    auto path = rest.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    parsed.pathComponents.push_back("/");
    // The rest of the path starts with "/" at the top of each round. Empty components are skipped,
    // so "/a//b/" gives "/", "a" and "b".
    while (!path.empty()) {
        path.remove_prefix(1);
        const auto next = path.find('/');
        const auto component = path.substr(0, next);
        if (!component.empty()) {
            parsed.pathComponents.push_back(component);
        }
        if (next == std::string_view::npos) {
            break;
        }
        path.remove_prefix(next);
    }
    return parsed;
}

bool isFiniteRect(const ScreenRect &rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

bool intersectsOrTouches(const ScreenRect &a, const ScreenRect &b) {
    return a.minX() <= b.maxX() && a.maxX() >= b.minX() && a.minY() <= b.maxY() && a.maxY() >= b.minY();
}

// The first editor that finds an identity in the URL wins. The result points into `editors`, which
// must outlive it.
const RenderedCaretEditor *editorFor(const std::vector<RenderedCaretEditor> &editors, std::string_view url) {
    for (const auto &editor : editors) {
        if (editor.documentIdentity(url)) {
            return &editor;
        }
    }
    return nullptr;
}

// Flattens two levels of none: a read that gave nothing and an element without a frame look the
// same to the caller.
std::optional<ScreenRect> boundedFrame(const BoundedTreeReader &reader, AccessibilityElement &element) {
    return reader.read(element, [](const AccessibilityElement &e) { return e.frame(); }, kFrameShare)
        .value_or(std::nullopt);
}

} // namespace

std::optional<std::string> RenderedCaretEditor::webDocumentIdentity(std::string_view url) {
    const auto parsed = parseUrl(url);
    if (!parsed || parsed->scheme != "https" || parsed->host != kWebDocumentEditorHost) {
        return std::nullopt;
    }
    const auto &components = parsed->pathComponents;
    // Component 0 is the root "/", so the first real folder stands at index 1.
    if (components.size() <= 1 || components[1] != "document") {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        // The first "d" decides: "/document/u/0/d/abc/edit" gives "abc", while a path that ends at
        // "d" has no identity.
        if (components[i] == "d") {
            if (i + 1 < components.size()) {
                return std::string(components[i + 1]);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

const std::vector<RenderedCaretEditor> &RenderedCaretEditor::knownEditors() {
    // Built once and kept until the program ends, so editor pointers into the list stay valid.
    static const std::vector<RenderedCaretEditor> editors{
        RenderedCaretEditor{&RenderedCaretEditor::webDocumentIdentity, "kix-current-user-cursor-caret"}};
    return editors;
}

// Climbs from the element's parent and needs two web areas: the nearest becomes the typing frame,
// the next one the document. Each round looks at one ancestor of whatever role, so both must lie
// within `kMaximumAncestors`. The returned editor points into `editors`.
std::optional<RenderedCaretResolver::TypingProxy>
RenderedCaretResolver::typingProxy(const AccessibilityElementRef &element, const std::vector<RenderedCaretEditor> &editors,
                                   const BoundedTreeReader &reader) {
    auto current = reader.parent(*element);
    AccessibilityElementRef rememberedArea;
    std::optional<std::string> rememberedUrl;
    for (int round = 0; round < kMaximumAncestors; ++round) {
        if (!current || reader.hasExpired()) {
            return std::nullopt;
        }
        if (reader.stringAttribute(*current, "AXRole") != kWebAreaRole) {
            current = reader.parent(*current);
            continue;
        }
        const auto url = reader.url(*current);
        if (!url) {
            return std::nullopt;
        }
        // The inner area may be blank or show an editor document itself; any other page ends the
        // search before the outer one is looked for.
        if (!rememberedArea) {
            if (*url != kBlankPage && !editorFor(editors, *url)) {
                return std::nullopt;
            }
            rememberedArea = current;
            rememberedUrl = url;
            current = reader.parent(*current);
            continue;
        }
        const auto *editor = editorFor(editors, *url);
        if (!editor) {
            return std::nullopt;
        }
        // A blank frame has no identity to compare and takes the document around it. Otherwise
        // both URLs must name the same document, so a document embedded in a different one is
        // refused.
        if (*rememberedUrl == kBlankPage ||
            editor->documentIdentity(*rememberedUrl) == editor->documentIdentity(*url)) {
            return TypingProxy{rememberedArea, current, editor};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

RenderedCaretLookup RenderedCaretResolver::lookup(const AccessibilityElementRef &element,
                                                  const std::vector<RenderedCaretEditor> &editors, const Clock &clock) {
    const auto deadline = clock.uptime() + std::chrono::duration_cast<MonotonicClock::duration>(kBudget);
    const BoundedTreeReader reader(clock, deadline);
    if (!element || reader.stringAttribute(*element, "AXRole") != "AXTextArea") {
        return {};
    }
    const auto proxy = typingProxy(element, editors, reader);
    if (!proxy) {
        return {};
    }
    const auto unavailable = [](std::optional<ScreenRect> rect) {
        return RenderedCaretLookup{RenderedCaretLookup::Kind::caretUnavailable, rect};
    };
    const auto documentFrame = boundedFrame(reader, *proxy->document);
    if (!documentFrame || !isFiniteRect(*documentFrame) || documentFrame->width <= 0 || documentFrame->height <= 0) {
        return unavailable(std::nullopt);
    }

    struct Entry {
        AccessibilityElementRef element;
        int depth;
        bool marked;
    };
    // Breadth-first below the document; the queue keeps every entry so its length bounds the walk.
    std::vector<Entry> queue{{proxy->document, 0, false}};
    std::optional<BoundedTreeReader::Match> match;
    for (std::size_t next = 0; next < queue.size() && !match; ++next) {
        // Running out of time leaves no match, which is reported below as an unavailable caret.
        if (reader.hasExpired()) {
            break;
        }
        // Copied rather than referenced, because the `push_back` below may reallocate the queue.
        const auto entry = queue[next];
        // The mark passes from the typing frame to everything queued below it, so a match knows
        // its branch without climbing back up.
        const bool marked = entry.marked || sameElement(entry.element, proxy->typingFrame);
        if (reader.stringAttribute(*entry.element, "AXDOMIdentifier") == proxy->editor->caretDOMIdentifier) {
            match = BoundedTreeReader::Match{entry.element, marked};
            break;
        }
        // An entry at depth 15 still has its children queued, which makes 16 the deepest level
        // looked at. The queue never shrinks, so `room` counts visited entries too, and the check
        // in the loop holds the limit whatever number of children comes back.
        if (entry.depth <= kMaximumDepth && queue.size() < kMaximumQueue) {
            const auto room = static_cast<std::int64_t>(kMaximumQueue - queue.size());
            const auto children =
                reader.read(*entry.element, [room](const AccessibilityElement &e) { return e.children(room); });
            if (children) {
                for (const auto &child : *children) {
                    if (child && queue.size() < kMaximumQueue) {
                        queue.push_back({child, entry.depth + 1, marked});
                    }
                }
            }
        }
    }
    if (!match) {
        return unavailable(std::nullopt);
    }
    // A match in the typing frame's own branch is not taken for the drawn caret, and the lookup
    // answers not applicable instead of unavailable.
    if (match->isInsideMarkedBranch) {
        return {};
    }
    const auto caretFrame = boundedFrame(reader, *match->element);
    if (!caretFrame || !isFiniteRect(*caretFrame)) {
        return unavailable(std::nullopt);
    }
    // A caret may have no width but must have a height; the rejected frame goes back to the
    // caller.
    if (caretFrame->width < 0 || caretFrame->height <= 0) {
        return unavailable(caretFrame);
    }
    // One pixel of tolerance on each side: with a document starting at x = 100, a caret of no
    // width at x = 99 widens to 98 to 100 and still touches it. The caller gets the caret's frame
    // unwidened.
    const ScreenRect widened{caretFrame->x - 1, caretFrame->y, caretFrame->width + 2, caretFrame->height};
    if (intersectsOrTouches(widened, *documentFrame)) {
        return {RenderedCaretLookup::Kind::caret, caretFrame};
    }
    return unavailable(caretFrame);
}

} // namespace tavlo
