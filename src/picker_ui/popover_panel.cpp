/*
 * Turns the session's state into window frames and keeps them current. A show stores the anchor,
 * builds a layout from the present screens and suggestions, and then either applies its frames
 * directly or hands them to the strip's resize animation. Changes to the name label or the emoji
 * menu alter how much room the next layout reserves, with room given back only after a delay.
 * Hiding invalidates the running animations, ends the controller and reports back once the window
 * has faded out. Frames are held in y-up coordinates and flipped to top-left only at the window
 * and in the log.
 */
#include "picker_ui/popover_panel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "debug_log/debug_log.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/picker_update_offer.h"
#include "picker_ui/screen_providing.h"

namespace tavlo {

namespace {

[[nodiscard]] std::chrono::nanoseconds seconds(double value) {
    return std::chrono::nanoseconds{static_cast<long long>(std::llround(value * 1e9))};
}

[[nodiscard]] std::string wholeNumber(double value) {
    return std::to_string(static_cast<long long>(std::llround(value)));
}

} // namespace

PopoverPanel::PopoverPanel(Services services, Callbacks callbacks,
                           std::unique_ptr<EmojiPickerController> controller,
                           std::string_view filterText)
    : services_(services), callbacks_(std::move(callbacks)), controller_(std::move(controller)) {
    // The search comes before any layout because the strip's width is derived from the
    // suggestions.
    controller_->search(filterText);
}

PopoverPanel::~PopoverPanel() {
    // The window draws the state the controller owns: it goes first.
    window_.reset();
}

void PopoverPanel::attachWindow(std::unique_ptr<PopoverPanelWindowing> window) {
    window_ = std::move(window);
}

bool PopoverPanel::reducesMotion() const { return services_.motion.reducesMotion(); }

bool PopoverPanel::isOnScreen() const { return window_ && window_->isOnScreen(); }

std::chrono::nanoseconds PopoverPanel::roomReleaseDelay() const {
    return seconds(reducesMotion() ? kReducedRoomReleaseSeconds : kRoomReleaseSeconds);
}

bool PopoverPanel::offersUpdate() const {
    return services_.updateOffer != nullptr &&
           services_.updateOffer->availableVersion().has_value();
}

double PopoverPanel::capsuleWidth(std::size_t suggestionCount) {
    if (suggestionCount == 0) {
        return 161;
    }
    const auto n = static_cast<double>(suggestionCount);
    // Three suggestions give 132 + 12 + 57 = 201; five would give 301 and are capped at 270. Zero
    // is handled above because the formula would yield only 51.
    return std::min(270.0, 44 * n + 6 * (n - 1) + 16 + 41);
}

double PopoverPanel::capsuleWidth() const {
    return capsuleWidth(state().suggestions().value().size());
}

ScreenRect PopoverPanel::windowRect() const { return flip_.toTopLeft(windowFrame_); }

PopoverLayout PopoverPanel::makeLayout() {
    const auto screens = screenDisplays(services_.screens.screens());
    if (screens.displays.empty()) {
        services_.debugLog.record("popover.noScreens", DebugEvent::Level::warning);
    } else {
        // With no screens the previous conversion is kept, so windowRect() still works from the
        // last known arrangement.
        flip_ = screens.flip;
    }
    PopoverLayout layout;
    // The update offer widens the surface but not the capsule width given to the presentation:
    // three suggestions make a capsule of 201 on a surface of 325.
    layout.compactSize = {capsuleWidth() + (offersUpdate() ? kUpdateOfferWidth : 0),
                          kCompactHeight};
    layout.expandedSize = kExpandedSize;
    layout.glassMargin = kGlassMargin;
    layout.displays = screens.displays;
    layout.menuBarDisplay = screens.menuBarDisplay;
    layout.flip = screens.flip;
    // While the name label has room, a strip of 201 is laid out at least 270 wide.
    layout.compactMinimumWidth = keepsNameLabelRoom_ ? kNameLabelWidth : 0;
    if (keepsMenuRoom_) {
        layout.menuRoom = kMenuRoom;
    }
    layout.placement = PopoverPlacement{6, 24};
    return layout;
}

void PopoverPanel::show(const TriggerAnchor &anchor) {
    // Stored before any early return, since the end of a morph and later relayouts read the anchor
    // from here.
    latestAnchor_ = anchor;
    if (isMorphing_) {
        return; // the morph's end shows the panel at the latest anchor
    }
    const auto layout = makeLayout();
    const auto frames = layout.frames(presentation_.isExpanded().value(), anchor, pickerFrame_);
    if (!frames.placement) {
        return;
    }
    // Read once before frames are applied or the window animates in, so the whole call treats the
    // panel as it was on entry.
    const auto visible = isOnScreen();
    if (!visible || lastRecordedPlacement_ != frames.placement) {
        logPlacement(*frames.placement, anchor);
    }
    if (visible) {
        if (presentation_.isExpanded().value()) {
            applyFrames(frames, capsuleWidth());
        } else if (capsuleWidth() != presentation_.capsuleWidth().value()) {
            // Only a visible strip whose width changed is animated. If the width is unchanged
            // while a resize is running, no frames are applied and that animation carries on.
            resize(frames, anchor);
        } else if (!isResizing_) {
            applyFrames(frames, capsuleWidth());
        }
    } else {
        // The frames are set before the window animates in, so it appears in its final place.
        applyFrames(frames, capsuleWidth());
        if (window_) {
            window_->animateIn(reducesMotion());
        }
    }
    // Clearing this lets a panel that is shown again during its fade-out be hidden once more.
    isHiding_ = false;
    if (window_) {
        window_->orderFront();
    }
}

void PopoverPanel::applyFrames(const PopoverLayout::Frames &frames, double width) {
    if (frames.compactSide && *frames.compactSide != state().placementSide().value()) {
        state().setPlacementSide(*frames.compactSide);
    }
    pickerFrame_ = frames.pickerFrame;
    presentation_.setCapsuleWidth(width);
    presentation_.setCompactFrame(frames.compactFrame);
    presentation_.setExpandedFrame(frames.expandedFrame);
    // A layout without a menu leaves the last menu frame and direction untouched.
    if (frames.menuFrame) {
        presentation_.setMenuFrame(*frames.menuFrame);
        presentation_.setMenuHangsBelowCapsule(frames.menuHangsBelowCapsule);
    }
    // The window is moved last, after the presentation holds the matching local frames, and only
    // when its frame differs.
    if (windowFrame_ != frames.windowFrame) {
        windowFrame_ = frames.windowFrame;
        if (window_) {
            window_->setFrame(flip_.toTopLeft(windowFrame_));
        }
    }
}

void PopoverPanel::logPlacement(const PopoverPlacement::Result &placement,
                                const TriggerAnchor &anchor) {
    // show() compares against this value, so a visible panel that stays in the same place is not
    // logged again.
    lastRecordedPlacement_ = placement;
    const auto screens = screenDisplays(services_.screens.screens());
    const auto side =
        anchor.source == TriggerAnchor::Source::displayFallback
            ? std::string("fallback")
            : std::string(placement.side == PopoverPlacement::Side::below ? "below" : "above");
    const auto topLeft = screens.flip.toTopLeft(placement.frame);
    std::string display = "none";
    for (std::size_t index = 0; index < screens.displays.size(); ++index) {
        // The display is the first one containing the centre of the placed frame, given as its
        // index in the list; it stays "none" if no display contains it.
        if (screens.displays[index].frame.contains(placement.frame.midX(),
                                                   placement.frame.midY())) {
            display = std::to_string(index);
            break;
        }
    }
    // This is the size before any widening for the name label, so it can be smaller than the
    // logged frame, for example 201 against 270.
    const auto requested =
        presentation_.isExpanded().value()
            ? wholeNumber(kExpandedSize.width) + "\u00D7" + wholeNumber(kExpandedSize.height)
            : wholeNumber(capsuleWidth() + (offersUpdate() ? kUpdateOfferWidth : 0)) + "\u00D7" +
                  wholeNumber(kCompactHeight);
    services_.debugLog.record(
        "popover.place", DebugEvent::Level::info,
        {{"side", side},
         {"frame", debugRectDescription({topLeft.x, topLeft.y, topLeft.width, topLeft.height})},
         {"display", display},
         {"requested", requested}});
}

void PopoverPanel::hide() {
    if (isHiding_) {
        return;
    }
    isHiding_ = true;
    // Cancelling stops tasks still waiting, and the new generations disarm steps that compare
    // them. The two room tasks are left running because they check isHiding_ before touching the
    // layout.
    ++morphGeneration_;
    isMorphing_ = false;
    ++resizeGeneration_;
    isResizing_ = false;
    ++cursorMoveGeneration_;
    morphStepTask_.cancel();
    morphEndTask_.cancel();
    resizeEndTask_.cancel();
    cursorTask_.cancel();
    controller_->end();
    // The window may finish fading after the panel was destroyed, so the liveness token is checked
    // before any member is used. The state is reset before onHidden because that callback may lead
    // to the panel's release.
    const auto finish = [weak = std::weak_ptr<Liveness>(liveness_), this] {
        if (weak.expired()) {
            return;
        }
        state().reset();
        if (callbacks_.onHidden) {
            callbacks_.onHidden();
        }
    };
    if (window_) {
        window_->fadeOut(finish);
    } else {
        // Without a window, onHidden runs before hide() returns.
        finish();
    }
}

void PopoverPanel::relayout() {
    if (isHiding_ || isMorphing_) {
        return;
    }
    // A visible panel goes through show(), so a changed strip width is animated and a new
    // placement is logged. Otherwise the frames are updated quietly, starting from the last picker
    // frame if there is no anchor.
    if (isOnScreen() && latestAnchor_) {
        show(*latestAnchor_);
        return;
    }
    const auto layout = makeLayout();
    applyFrames(layout.frames(presentation_.isExpanded().value(), latestAnchor_, pickerFrame_),
                capsuleWidth());
}

void PopoverPanel::nameRevealDidChange() {
    // Raised on every change, so revealing the name again within the delay voids the pending
    // release.
    const auto generation = ++nameLabelRoomGeneration_;
    if (state().isNameRevealed()) {
        nameRoomTask_.cancel();
        keepsNameLabelRoom_ = true;
        if (isOnScreen() && !isHiding_ && latestAnchor_) {
            show(*latestAnchor_);
        }
        return;
    }
    nameRoomTask_ = services_.mainQueue.postAfter(roomReleaseDelay(), [this, generation] {
        if (nameLabelRoomGeneration_ != generation) {
            return;
        }
        // Dropped even when the panel is off screen or hiding, so the next layout uses the
        // narrower minimum either way.
        keepsNameLabelRoom_ = false;
        if (isOnScreen() && !isHiding_ && latestAnchor_) {
            show(*latestAnchor_);
        }
    });
}

void PopoverPanel::emojiMenuDidChange() {
    const auto isShown = state().isShowingEmojiMenu();
    if (!isShown) {
        isMenuHeldByChord_ = false;
    }
    const auto generation = ++menuRoomGeneration_;
    if (isShown) {
        menuRoomTask_.cancel();
        return;
    }
    // Opening the menu only cancels a pending release here. Closing it keeps the room for another
    // 180 ms, or 80 ms with reduced motion, and schedules nothing if no room was held.
    if (keepsMenuRoom_) {
        menuRoomTask_ = services_.mainQueue.postAfter(roomReleaseDelay(), [this, generation] {
            if (menuRoomGeneration_ != generation) {
                return;
            }
            keepsMenuRoom_ = false;
            // Does nothing during a morph or while hiding, but the flag is already cleared, so the
            // next layout reserves no menu room.
            relayout();
        });
    }
}

void PopoverPanel::layoutPass() {
    if (window_) {
        window_->layoutPass();
    }
}

void PopoverPanel::post(EmojiPickerInteraction interaction) const {
    if (callbacks_.onInteraction) {
        callbacks_.onInteraction(interaction);
    }
}

void PopoverPanel::pointerMoved() {
    if (window_) {
        window_->setArrowCursor();
    }
    // Each move restarts the wait: moves at 0 and 30 ms lead to one repeat at about 80 ms.
    const auto generation = ++cursorMoveGeneration_;
    // Desktops may put their own cursor back while the program is inactive: set it once more after
    // the pointer settled.
    cursorTask_ = services_.mainQueue.postAfter(std::chrono::milliseconds{50}, [this, generation] {
        if (cursorMoveGeneration_ == generation && window_) {
            window_->setArrowCursor();
        }
    });
}

void PopoverPanel::pointerExited() {
    // Without this, the delayed repeat could set the arrow after the pointer has moved on to
    // something else.
    ++cursorMoveGeneration_;
    cursorTask_.cancel();
}

} // namespace tavlo
