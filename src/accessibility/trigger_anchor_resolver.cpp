/*
 * Finds the rectangle the picker is placed at by trying sources in a fixed order and taking the
 * first that passes the rejection tests. resolve looks for a rendered caret, then runs
 * accessibilityStrategies where no rendered caret applies, and falls back to the focused window.
 * What the strategies find goes through drawnPosition before it becomes the anchor. The on-screen
 * test depends on displays_, so resolve and accessibilityAnchor refill it before they test
 * anything. resolve records its event last, when the anchor and the elapsed time are known.
 */
#include "accessibility/trigger_anchor_resolver.h"

#include <cmath>

#include "accessibility/rendered_caret_resolver.h"
#include "accessibility/reported_text_geometry.h"
#include "debug_log/debug_log.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/text.h"

namespace tavlo {

namespace {

// The reason text "taller than 300" in rejectionReason repeats this number, so the two must change
// together.
constexpr double kMaximumHeight = 300;
constexpr double kElementSlack = 8;
constexpr double kTallElement = 60;
constexpr double kElementHeightShare = 0.9;
constexpr double kSameTopTolerance = 2;
// Ancestors read for the offset of an embedded document: LibreOffice's top level is 5 above its
// paragraphs; most toolkits have an ancestor that ends at the window's bottom within a few.
constexpr int kMaximumEmbeddingAncestors = 12;
// Children of a window read to find an ancestor among them (LibreOffice's window lists 12).
constexpr std::int64_t kMaximumListedChildren = 64;

namespace geometry = reported_text_geometry;

// The comparisons include equality, so rectangles that share only an edge count, and so does a
// caret of zero width.
bool overlapsOrTouches(const ScreenRect &a, const ScreenRect &b) {
    return a.minX() <= b.maxX() && a.maxX() >= b.minX() && a.minY() <= b.maxY() && a.maxY() >= b.minY();
}

DebugRect debugRect(const ScreenRect &rect) {
    return {rect.x, rect.y, rect.width, rect.height, rect.isNull()};
}

} // namespace

std::string_view rawValue(TriggerAnchor::Source source) {
    switch (source) {
    case TriggerAnchor::Source::renderedCaret:
        return "renderedCaret";
    case TriggerAnchor::Source::characterBounds:
        return "characterBounds";
    case TriggerAnchor::Source::markerBounds:
        return "markerBounds";
    case TriggerAnchor::Source::currentLine:
        return "currentLine";
    case TriggerAnchor::Source::focusedElement:
        return "focusedElement";
    case TriggerAnchor::Source::displayFallback:
        break;
    }
    return "displayFallback";
}

std::optional<TriggerAnchor::Source> parseTriggerAnchorSource(std::string_view raw) {
    using S = TriggerAnchor::Source;
    for (const auto source : {S::renderedCaret, S::characterBounds, S::markerBounds, S::currentLine, S::focusedElement,
                              S::displayFallback}) {
        if (rawValue(source) == raw) {
            return source;
        }
    }
    return std::nullopt;
}

std::string_view diagnosticCode(TriggerAnchor::Source source) {
    const auto code = diagnosticCodeForAnchorSource(rawValue(source));
    return code ? rawValue(*code) : std::string_view("A5");
}

// The clock and the log are held by reference and must outlive the resolver.
TriggerAnchorResolver::TriggerAnchorResolver(FocusedWindowFrame focusedWindowFrame, DisplayBounds displayBounds,
                                             const Clock &clock, DebugLog &debugLog)
    : focusedWindowFrame_(std::move(focusedWindowFrame)), displayBounds_(std::move(displayBounds)), clock_(clock),
      debugLog_(debugLog) {}

bool TriggerAnchorResolver::isOnScreen(const ScreenRect &rect) const {
    // With no display known nothing can be called off screen, so the test passes everything.
    if (displays_.empty()) {
        return true;
    }
    // One unit of tolerance on each side: beside a display that ends at x 1920, a caret at 1921
    // still touches it, one at 1922 does not.
    const auto grown = rect.insetBy(-1, -1);
    for (const auto &display : displays_) {
        if (overlapsOrTouches(grown, display)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> TriggerAnchorResolver::rejectionReason(const ScreenRect &rect,
                                                                  const std::optional<ScreenRect> &elementFrame) const {
    // Comes first because NaN makes every comparison false and would slip through the size tests
    // below.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height)) {
        return "not finite";
    }
    // Zero width is allowed, as a caret may be reported without one; zero height is not.
    if (rect.width < 0 || rect.height <= 0) {
        return "empty";
    }
    if (rect.height > kMaximumHeight) {
        return "taller than 300";
    }
    // A box at the origin with height 18 but no width passes the tests above, yet it is treated as
    // no position at all.
    if (rect.x == 0 && rect.y == 0 && rect.width <= 0) {
        return "all zero";
    }
    if (!isOnScreen(rect)) {
        return "off screen";
    }
    if (elementFrame) {
        // The negative inset grows the element by 8 on each side, so a box slightly outside its
        // frame is still accepted.
        if (!overlapsOrTouches(elementFrame->insetBy(-kElementSlack, -kElementSlack), rect)) {
            return "outside element";
        }
        // Refuses a box that is really the element's own frame. In an element 100 high at y 200, a
        // box 92 high at y 201 is refused: 92 is at least 90 and the tops differ by 1. Elements up
        // to 60 high are exempt, since one line may fill them.
        if (elementFrame->height > kTallElement && rect.height >= kElementHeightShare * elementFrame->height &&
            std::fabs(rect.minY() - elementFrame->minY()) < kSameTopTolerance) {
            return "is the element";
        }
    }
    return std::nullopt;
}

// Element and window frames are often higher than 300, so rejectionReason would refuse good ones.
// Only finite numbers, a positive size and the on-screen test are asked for here.
std::optional<std::string> TriggerAnchorResolver::fallbackRejectionReason(const ScreenRect &frame) const {
    if (std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width) && std::isfinite(frame.height) &&
        frame.width > 0 && frame.height > 0) {
        return isOnScreen(frame) ? std::nullopt : std::optional<std::string>("off screen");
    }
    return "empty";
}

TriggerAnchor TriggerAnchorResolver::resolve(std::int32_t processIdentifier, const AccessibilityElementRef &element,
                                             std::string_view triggerText) {
    const auto start = clock_.uptime();
    // Read again for each resolution, so a changed display layout is seen the next time.
    displays_ = displayBounds_ ? displayBounds_() : std::vector<ScreenRect>{};
    std::optional<ScreenRect> elementFrame;
    std::optional<CaretLocation> caret;
    std::optional<TriggerAnchor> anchor;
    if (element) {
        elementFrame = element->frame();
        caret = caretLocation(*element);
        const auto rendered = RenderedCaretResolver::lookup(element, RenderedCaretEditor::knownEditors(), clock_);
        switch (rendered.kind) {
        case RenderedCaretLookup::Kind::caret:
            // No element frame is passed, so the two tests that compare with the element do not
            // apply to a rendered caret.
            if (rendered.rect && !rejectionReason(*rendered.rect, std::nullopt)) {
                anchor = TriggerAnchor{*rendered.rect, TriggerAnchor::Source::renderedCaret};
            }
            break;
        // Neither this case nor a rejected rendered caret goes on to the accessibility strategies;
        // both end at the window fallback below.
        case RenderedCaretLookup::Kind::caretUnavailable:
            break;
        case RenderedCaretLookup::Kind::notApplicable:
            if (const auto found = accessibilityStrategies(*element, caret, toUtf16(triggerText), elementFrame)) {
                // The window is asked for only once a strategy has found something. Without it
                // drawnPosition returns the rectangle unchanged.
                const auto window = focusedWindowFrame_ && processIdentifier > 0
                                        ? focusedWindowFrame_(processIdentifier)
                                        : std::nullopt;
                anchor = TriggerAnchor{drawnPosition(*element, elementFrame, window, found->rect),
                                       found->source};
            }
            break;
        }
    }
    if (!anchor) {
        const auto window = focusedWindowFrame_ && processIdentifier > 0 ? focusedWindowFrame_(processIdentifier)
                                                                         : std::nullopt;
        // An unusable window frame is replaced by the null rectangle, so the result is always an
        // anchor.
        anchor = window && !fallbackRejectionReason(*window)
                     ? TriggerAnchor{*window, TriggerAnchor::Source::displayFallback}
                     : TriggerAnchor{ScreenRect::null(), TriggerAnchor::Source::displayFallback};
    }
    const auto elapsed = std::chrono::duration<double, std::milli>(clock_.uptime() - start).count();
    record(*anchor, elementFrame, caret, elapsed);
    return *anchor;
}

std::optional<TriggerAnchorResolving::Estimate>
TriggerAnchorResolver::accessibilityAnchor(const AccessibilityElementRef &element) {
    if (!element) {
        return std::nullopt;
    }
    displays_ = displayBounds_ ? displayBounds_() : std::vector<ScreenRect>{};
    // The empty trigger text makes characterAnchor measure the character before the caret instead
    // of looking for a trigger.
    return accessibilityStrategies(*element, caretLocation(*element), u"", element->frame());
}

ScreenRect TriggerAnchorResolver::drawnPosition(const AccessibilityElement &element,
                                                const std::optional<ScreenRect> &elementFrame,
                                                const std::optional<ScreenRect> &window,
                                                const ScreenRect &rect) const {
    // An element that already reaches the window's bottom is taken to be reported where it is
    // drawn.
    if (!elementFrame || !window || geometry::reachesWindowBottom(*elementFrame, *window)) {
        return rect;
    }
    const auto moved = [&](const std::optional<ScreenPoint> &offset) {
        return offset ? ScreenRect{rect.x + offset->x, rect.y + offset->y, rect.width, rect.height}
                      : rect;
    };
    // Up to the first ancestor that ends where the window does (most toolkits have one within a
    // few levels), or to the top level.
    AccessibilityElementRef child;
    // `childFrame` starts as the element's own frame while `child` stays empty until one ancestor
    // has been passed.
    auto childFrame = *elementFrame;
    auto current = element.parent();
    for (int i = 0; i < kMaximumEmbeddingAncestors; ++i) {
        const auto frame = current ? current->frame() : std::nullopt;
        // The top level is reached, or an ancestor gives no frame. The last frame that was read is
        // then measured against the window.
        if (!frame) {
            return moved(geometry::embeddingOffset(childFrame, *window));
        }
        if (geometry::reachesWindowBottom(*frame, *window)) {
            // A layout that leaves a bar out is the window's own unless its child is one the window
            // does not list: a document another toolkit layer embeds (LibreOffice's root pane).
            const auto offset = geometry::embeddingOffset(childFrame, *window);
            // When the element's direct parent already reaches the bottom, `child` is still empty
            // and the rectangle stays as it is.
            return offset && child && !listsChild(*current, child) ? moved(offset) : rect;
        }
        child = current;
        childFrame = *frame;
        current = current->parent();
    }
    // None of the ancestors read reached the window's bottom, so there is no basis for a shift.
    return rect;
}

bool TriggerAnchorResolver::listsChild(const AccessibilityElement &parent,
                                       const AccessibilityElementRef &child) {
    for (const auto &listed : parent.children(kMaximumListedChildren)) {
        if (sameElement(listed, child)) {
            return true;
        }
    }
    return false;
}

std::optional<TriggerAnchorResolving::Estimate>
TriggerAnchorResolver::accessibilityStrategies(const AccessibilityElement &element,
                                               const std::optional<CaretLocation> &caret,
                                               std::u16string_view triggerText,
                                               const std::optional<ScreenRect> &elementFrame) const {
    if (caret) {
        if (auto found = characterAnchor(element, *caret, triggerText, elementFrame)) {
            return found;
        }
    }
    // The selection marker needs no caret location, so it is tried even when `caret` is empty.
    if (const auto marker = element.selectedTextMarkerBounds(); marker && !rejectionReason(*marker, elementFrame)) {
        return Estimate{*marker, TriggerAnchor::Source::markerBounds};
    }
    if (caret) {
        if (auto found = lineAnchor(element, *caret, elementFrame)) {
            return found;
        }
    }
    // The whole frame needs the looser test: in a tall element rejectionReason would refuse it as
    // "is the element".
    if (elementFrame && !fallbackRejectionReason(*elementFrame)) {
        return Estimate{*elementFrame, TriggerAnchor::Source::focusedElement};
    }
    return std::nullopt;
}

std::optional<TriggerAnchorResolving::Estimate>
TriggerAnchorResolver::characterAnchor(const AccessibilityElement &element, const CaretLocation &caret,
                                       std::u16string_view triggerText,
                                       const std::optional<ScreenRect> &elementFrame) const {
    const auto a = caret.index;
    // Counted in UTF-16 units, like the string it is compared with, so that it can be subtracted
    // from the caret index.
    const auto n = static_cast<std::int64_t>(triggerText.size());
    std::optional<std::int64_t> start;
    // Where the field and the typed trigger text disagree by letters in flight (typed before the
    // caret was read, or known from the keys before the field shows them), the trigger is found
    // behind or before them; any other text means the caret moved away.
    const auto fromTrigger = [&]() -> std::optional<std::int64_t> {
        // Reads the trigger's length plus the permitted late letters before the caret, cut off at
        // the start of the text. With the caret at 12 and a distance of 4, the trigger starts at
        // 8.
        const auto from = std::max<std::int64_t>(0, a - n - geometry::kMaximumLateLetters);
        const auto before = element.string({from, a - from});
        const auto distance =
            before ? geometry::triggerDistanceFromCaret(toUtf16(*before), triggerText)
                   : std::nullopt;
        return distance ? std::optional(a - *distance) : std::nullopt;
    };
    // At caret 0 this gives -1, which the check before the bounds calls refuses; the empty range
    // at the caret is then what remains to try.
    if (n == 0) {
        start = a - 1;
    } else if (a >= n) {
        // The usual case has the caret right behind the trigger: caret 12 and "@ab" give 9. If the
        // text cannot be read, this position is kept. If it reads differently and the search fails
        // too, the method gives up, since the box would belong to other text.
        start = a - n;
        if (const auto typed = element.string({a - n, n}); typed && toUtf16(*typed) != triggerText) {
            start = fromTrigger();
            if (!start) {
                return std::nullopt;
            }
        }
    } else if (a > 0) {
        // The caret index is smaller than the trigger is long, as when the field does not show all
        // typed letters yet. At caret 0 `start` stays empty.
        start = fromTrigger();
    }
    std::optional<ScreenRect> topOnly;
    // More than a test: it also keeps the first top-only box it meets, even while refusing it, for
    // the fallback at the end. That fallback must therefore come after all the calls.
    const auto usable = [&](const ScreenRect &rect) {
        if (geometry::isTopOnly(rect) && !topOnly) {
            topOnly = rect;
        }
        return !geometry::isThinnerThanText(rect) && !rejectionReason(rect, elementFrame);
    };
    if (start && *start >= 0) {
        const auto rangeRect = element.bounds({*start, 1});
        const auto markerRect = element.textMarkerBounds({*start, 1});
        // The empty rectangles only fill the gap; `present` below keeps a missing answer from
        // being used.
        const Estimate byRange{rangeRect.value_or(ScreenRect{}), TriggerAnchor::Source::characterBounds};
        const Estimate byMarker{markerRect.value_or(ScreenRect{}), TriggerAnchor::Source::markerBounds};
        // A caret that came from text markers has the marker bounds tried first, any other caret
        // the range bounds. The second kind is still tried when the first is missing or refused.
        const bool markerFirst = caret.source == CaretLocation::Source::textMarker;
        const std::pair<bool, Estimate> order[] = {
            markerFirst ? std::pair{markerRect.has_value(), byMarker} : std::pair{rangeRect.has_value(), byRange},
            markerFirst ? std::pair{rangeRect.has_value(), byRange} : std::pair{markerRect.has_value(), byMarker}};
        for (const auto &[present, estimate] : order) {
            if (present && usable(estimate.rect)) {
                return onItsOwnLine(element, *start, estimate, elementFrame);
            }
        }
    }
    // Without a trigger text the empty range at the caret may serve too. With one it is skipped,
    // as it would mark the end of the typed text and not its start.
    if (n == 0) {
        if (const auto atCaret = element.bounds({a, 0}); atCaret && usable(*atCaret)) {
            return Estimate{*atCaret, TriggerAnchor::Source::characterBounds};
        }
    }
    // A character without height still tells where its line starts; the line below it is what the
    // user types on.
    if (topOnly) {
        // The line's box is looked up for the trigger's start, or for the caret where no start was
        // found. The result is a new rectangle and has to pass the rejection tests itself.
        const auto line = geometry::lineBelowTop(*topOnly, lineBox(element, start.value_or(a)));
        if (!rejectionReason(line, elementFrame)) {
            return Estimate{line, TriggerAnchor::Source::characterBounds};
        }
    }
    return std::nullopt;
}

TriggerAnchorResolving::Estimate
TriggerAnchorResolver::onItsOwnLine(const AccessibilityElement &element, std::int64_t index,
                                    const Estimate &estimate,
                                    const std::optional<ScreenRect> &elementFrame) const {
    // Lines count from 0, and the first one is the reference the others are moved from, so it
    // needs no correction. An unknown line leaves the estimate alone.
    const auto lineNumber = element.line(index);
    if (!lineNumber || *lineNumber < 1) {
        return estimate;
    }
    // The box of the first line's first character is the yardstick: geometry::onItsOwnLine
    // compares the estimate with it and uses the line number to decide on a move.
    const auto firstLine = element.range(0);
    const auto firstBox = firstLine && firstLine->location >= 0
                              ? element.bounds({firstLine->location, 1})
                              : std::nullopt;
    if (!firstBox) {
        return estimate;
    }
    if (const auto moved =
            geometry::onItsOwnLine(estimate.rect, *firstBox, *lineNumber, elementFrame)) {
        // The source is kept, so the log still tells which strategy found the box.
        return Estimate{*moved, estimate.source};
    }
    return estimate;
}

std::optional<ScreenRect> TriggerAnchorResolver::lineBox(const AccessibilityElement &element,
                                                         std::int64_t index) const {
    // Goes from index to line number, from there to the line's range and then to its box. An
    // element that cannot answer one of these steps gives none.
    const auto line = element.line(index);
    if (!line) {
        return std::nullopt;
    }
    const auto range = element.range(*line);
    if (!range || range->location < 0) {
        return std::nullopt;
    }
    return element.bounds(*range);
}

std::optional<TriggerAnchorResolving::Estimate>
TriggerAnchorResolver::lineAnchor(const AccessibilityElement &element, const CaretLocation &caret,
                                  const std::optional<ScreenRect> &elementFrame) const {
    const auto rect = lineBox(element, caret.index);
    // Written as a negation so that a NaN width is refused as well. Unlike a character box, a line
    // must have some width.
    if (!rect || !(rect->width > 0) || geometry::isThinnerThanText(*rect) ||
        rejectionReason(*rect, elementFrame)) {
        return std::nullopt;
    }
    return Estimate{*rect, TriggerAnchor::Source::currentLine};
}

void TriggerAnchorResolver::record(const TriggerAnchor &anchor, const std::optional<ScreenRect> &elementFrame,
                                   const std::optional<CaretLocation> &caret, double milliseconds) {
    std::optional<DiagnosticCaretPosition> caretPosition;
    if (caret) {
        caretPosition = DiagnosticCaretPosition{caret->source == CaretLocation::Source::textMarker
                                                    ? DiagnosticCaretPosition::Source::selectedTextMarkerRange
                                                    : DiagnosticCaretPosition::Source::selectedTextRange,
                                                static_cast<std::size_t>(caret->index)};
    }
    // Ending at the window or the null rectangle is logged as a warning, because no position in
    // the element was found.
    const auto level = anchor.source == TriggerAnchor::Source::displayFallback ? DebugEvent::Level::warning
                                                                                : DebugEvent::Level::info;
    // The fields hold rectangles, the caret's index and the time taken; the trigger text is not
    // passed in and stays out of the log.
    debugLog_.record("anchor.resolve", level,
                     {{"source", std::string(diagnosticCode(anchor.source))},
                      {"rect", debugRectDescription(debugRect(anchor.rect))},
                      {"element", elementFrame ? debugRectDescription(debugRect(*elementFrame)) : "none"},
                      {"caret", caretFieldValue(caretPosition)},
                      {"ms", std::to_string(std::llround(milliseconds))}});
}

} // namespace tavlo
