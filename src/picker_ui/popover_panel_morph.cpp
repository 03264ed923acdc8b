// The picker panel's morph between strip and browser, and its animated strip width.
#include <cmath>

#include "foundation/main_queue.h"
#include "picker_ui/popover_panel.h"

namespace tavlo {

namespace {

// Rounds instead of truncating, so a product that falls just short of a whole nanosecond does not
// lose one.
[[nodiscard]] std::chrono::nanoseconds durationOfSeconds(double value) {
    return std::chrono::nanoseconds{static_cast<long long>(std::llround(value * 1e9))};
}

} // namespace

// Sizes the window to cover both ends of the motion, applies it at once, and lets the content
// animate inside it. The animation starts in a later queue task, and finishMorph() settles the
// final frames.
void PopoverPanel::morph(bool toExpanded) {
    // During a motion the surface may be anywhere in the current window, so the window without its
    // margin serves as the start.
    const auto start = (isMorphing_ || isResizing_)
                           ? windowFrame_.insetBy(kGlassMargin, kGlassMargin)
                           : pickerFrame_;
    const auto layout = makeLayout();
    const auto target = toExpanded ? layout.expandedSize : layout.compactSize;

    // Without a placement the top-left corner stays put. With y up, a top at 500 and a target
    // height of 300 give a bottom at 200.
    PopoverLayout::PlacedSurface surface{
        {pickerFrame_.minX(), pickerFrame_.maxY() - target.height, target.width, target.height},
        std::nullopt};
    if (latestAnchor_ && layout.menuBarDisplay) {
        if (auto placed = layout.placement.place(target, *latestAnchor_, layout.displays,
                                                 *layout.menuBarDisplay, layout.flip)) {
            surface = {placed->frame, placed};
        }
    }
    if (!toExpanded) {
        surface.frame = layout.widenedCompact(surface);
    }
    const auto window =
        start.unionWith(surface.frame).insetBy(-layout.glassMargin, -layout.glassMargin);

    PopoverLayout::Frames frames;
    frames.placement = surface.placement;
    frames.pickerFrame = surface.frame;
    frames.windowFrame = window;
    // Both frames are made relative to the same window; the direction decides which is the compact
    // one and which the expanded one.
    const auto before = localFrame(pickerFrame_, window);
    const auto after = localFrame(surface.frame, window);
    frames.compactFrame = toExpanded ? before : after;
    frames.expandedFrame = toExpanded ? after : before;
    if (!toExpanded && surface.placement) {
        frames.compactSide = surface.placement->side;
    }

    isMorphing_ = true;
    // A new generation makes queued steps of an earlier morph return early. A running resize is
    // ended the same way, and its end task is cancelled too.
    const auto generation = ++morphGeneration_;
    isResizing_ = false;
    ++resizeGeneration_;
    resizeEndTask_.cancel();

    applyFrames(frames, capsuleWidth());
    layoutPass();
    if (toExpanded) {
        // The controller expands the state and reports the browser to usage analytics, once.
        controller_->expand();
    }
    layoutPass();
    morphStepTask_ =
        services_.mainQueue.postAfter(std::chrono::nanoseconds{0}, [this, generation, toExpanded] {
            runMorph(generation, toExpanded);
        });
}

void PopoverPanel::runMorph(std::uint64_t generation, bool toExpanded) {
    if (morphGeneration_ != generation || !isMorphing_) {
        return;
    }
    // With reduced motion the switch happens unanimated and the morph finishes in this same call.
    if (reducesMotion()) {
        presentation_.setExpanded(toExpanded);
        finishMorph(generation);
        return;
    }
    const auto duration = toExpanded ? kExpandSeconds : kCollapseSeconds;
    presentation_.withAnimation(PickerAnimation::springOf(duration, 1.0),
                                [&] { presentation_.setExpanded(toExpanded); });
    morphEndTask_ = services_.mainQueue.postAfter(durationOfSeconds(duration),
                                                  [this, generation] { finishMorph(generation); });
}

void PopoverPanel::finishMorph(std::uint64_t generation) {
    if (morphGeneration_ != generation || !isMorphing_) {
        return;
    }
    // Cleared before show(), which must not find a morph still running. With no anchor to place
    // by, the frames are derived from the current picker frame.
    isMorphing_ = false;
    if (latestAnchor_) {
        show(*latestAnchor_);
        return;
    }
    const auto layout = makeLayout();
    applyFrames(layout.frames(presentation_.isExpanded().value(), std::nullopt, pickerFrame_),
                capsuleWidth());
}

// `frames` is applied as given only with reduced motion; otherwise frames that also span the
// previous extent are computed here.
void PopoverPanel::resize(const PopoverLayout::Frames &frames, const TriggerAnchor &anchor) {
    if (reducesMotion()) {
        applyFrames(frames, capsuleWidth());
        return;
    }
    const auto previousExtent =
        isResizing_ ? windowFrame_.insetBy(kGlassMargin, kGlassMargin) : pickerFrame_;
    const auto layout = makeLayout();
    const auto resized = layout.resizeFrames(anchor, pickerFrame_, previousExtent);
    isResizing_ = true;
    const auto generation = ++resizeGeneration_;
    // Keeps the width currently shown, so that the spring below has a starting point to animate
    // from towards the new one.
    applyFrames(resized, presentation_.capsuleWidth().value());
    layoutPass();
    const auto width = capsuleWidth();
    presentation_.withAnimation(PickerAnimation::springOf(kResizeSeconds, 1.0), [&] {
        if (resized.targetCompactFrame) {
            presentation_.setCompactFrame(*resized.targetCompactFrame);
        }
        presentation_.setCapsuleWidth(width);
    });
    resizeEndTask_ = services_.mainQueue.postAfter(
        durationOfSeconds(kResizeSeconds), [this, generation] { finishResize(generation); });
}

void PopoverPanel::finishResize(std::uint64_t generation) {
    // A later resize or a morph has raised the generation, and this end then no longer applies.
    if (resizeGeneration_ != generation || !isResizing_) {
        return;
    }
    isResizing_ = false;
    if (latestAnchor_) {
        show(*latestAnchor_);
    }
}

} // namespace tavlo
