// Keys, modifiers, pointer and the root view's actions of the picker panel.
#include "personal/skin_tone_preference.h"
#include "picker_ui/picker_update_offer.h"
#include "picker_ui/popover_panel.h"

namespace tavlo {

namespace {

// Exactly Option and Command among Shift, Control, Option and Command.
[[nodiscard]] bool isMenuChord(ModifierFlags flags) {
    // Masking first means a flag outside those four cannot spoil the match, while Shift or Control
    // held as well does.
    return (flags & kShortcutModifierMask) == (kOptionModifier | kCommandModifier);
}

[[nodiscard]] bool isMouseDown(PanelMouseEvent::Type type) {
    using T = PanelMouseEvent::Type;
    return type == T::leftDown || type == T::rightDown || type == T::otherDown;
}

[[nodiscard]] bool isMouseUp(PanelMouseEvent::Type type) {
    using T = PanelMouseEvent::Type;
    return type == T::leftUp || type == T::rightUp || type == T::otherUp;
}

[[nodiscard]] bool isMouseDrag(PanelMouseEvent::Type type) {
    using T = PanelMouseEvent::Type;
    return type == T::leftDragged || type == T::rightDragged || type == T::otherDragged;
}

} // namespace

// The weak pointer is tested before `this` is touched, so an action still held after `liveness_`
// is gone does nothing.
EmojiPickerController::EndAction PopoverPanel::weakEndSessionAndHide() {
    return [weak = std::weak_ptr<Liveness>(liveness_), this] {
        if (!weak.expired()) {
            endSessionAndHide();
        }
    };
}

// Guarded like the end action, but it leaves the panel showing: a failed insertion only reaches
// the callback.
EmojiPickerController::EndAction PopoverPanel::weakInsertionFailed() {
    return [weak = std::weak_ptr<Liveness>(liveness_), this] {
        if (!weak.expired() && callbacks_.onInsertionFailed) {
            callbacks_.onInsertionFailed();
        }
    };
}

// The callback must leave this panel alive, because hide() still runs on it afterwards.
void PopoverPanel::endSessionAndHide() {
    if (callbacks_.onSessionEndRequested) {
        callbacks_.onSessionEndRequested();
    }
    hide();
}

bool PopoverPanel::handleKeyDown(NavigationKey key, ModifierFlags flags) {
    // Must precede the menu test: a change of modifiers can itself open or close the menu, and so
    // decide who gets this key.
    updateModifierFlags(flags);
    if (state().isShowingEmojiMenu()) {
        handleMenuRequest(controller_->handleEmojiMenuKey(key));
        return false;
    }
    // Expansion and focus are read before the key acts, since acting changes them. Escape in the
    // browser collapses it and returns false; a second Escape, now in the strip, returns true.
    // Enter returns true only when nothing was focused.
    const auto wasExpanded = state().isExpanded().value();
    const auto hadNoFocus = !state().focusedEmoji().has_value();
    handleNavigationKey(key, flags);
    if (isConfirmKey(key)) {
        return hadNoFocus;
    }
    if (key == NavigationKey::escape) {
        return !wasExpanded;
    }
    return false;
}

bool PopoverPanel::handleNavigationKey(NavigationKey key, ModifierFlags flags) {
    const auto focused = state().focusedEmoji();
    // Shift keeps the panel open only when there is an emoji to insert; without focus a confirm
    // key inserts nothing.
    const auto keepOpen = isShiftConfirm(key, flags) && focused.has_value();
    if (isConfirmKey(key) && focused && callbacks_.onInsertionStarted) {
        callbacks_.onInsertionStarted();
    }
    const auto expanded = state().isExpanded().value();
    switch (key) {
    case NavigationKey::leftArrow:
        state().moveFocus(-1);
        break;
    case NavigationKey::rightArrow:
        state().moveFocus(1);
        break;
    case NavigationKey::downArrow:
        if (expanded) {
            state().moveFocusVertically(1);
        } else {
            // In the strip, Down opens the browser and leaves the focus where it is.
            requestExpansion();
        }
        break;
    case NavigationKey::upArrow:
        state().moveFocusVertically(-1);
        break;
    case NavigationKey::enter:
    case NavigationKey::returnKey:
        if (focused) {
            // Post before inserting: a completion run at once may release this panel.
            if (keepOpen) {
                post(EmojiPickerInteraction::keptOpen);
            }
            controller_->insert(*focused, keepOpen, true, weakEndSessionAndHide(),
                                weakInsertionFailed());
        }
        return true;
    case NavigationKey::escape:
        if (expanded) {
            // morph() changes the state itself only when expanding, so the collapse has to be made
            // here first.
            state().collapse();
            morph(false);
        } else {
            controller_->recordPickerEnd(AnalyticsPickerEnd::dismissed);
            endSessionAndHide();
        }
        return true;
    }
    // Vertical moves are not posted as a moved selection; a Down that opens the browser is posted
    // by requestExpansion() instead.
    if (key == NavigationKey::leftArrow || key == NavigationKey::rightArrow) {
        post(EmojiPickerInteraction::movedSelection);
    }
    return true;
}

void PopoverPanel::updateModifierFlags(ModifierFlags flags) {
    // The previous value turns the chord into an edge: further events while it stays down do not
    // open the menu again.
    const auto wasChordDown = isMenuChordDown_;
    isMenuChordDown_ = isMenuChord(flags);
    const auto optionHeld = hasModifier(flags, kOptionModifier);
    const auto optionAndCommand = optionHeld && hasModifier(flags, kCommandModifier);
    // Applies to a menu the chord opened; one opened by the pointer alone survives modifier
    // changes.
    if (!optionAndCommand && isMenuHeldByChord_) {
        // Releasing Command while Option stays down closes the menu without revealing names.
        ignoresOptionUntilReleased_ = optionHeld;
        isMenuHeldByChord_ = false;
        state().setEmojiMenu(std::nullopt);
    }
    // Only letting go of Option ends the suppression. Option+Command, then Command up, reports
    // Option as not pressed; after Option up, the next Option press counts again.
    if (!optionHeld) {
        ignoresOptionUntilReleased_ = false;
    }
    if (isMenuChordDown_ && !wasChordDown && !state().isShowingEmojiMenu()) {
        openEmojiMenu(std::nullopt, true);
        // Opening can be refused, for instance without a focused cell, so the flag is read back
        // from the state rather than assumed.
        isMenuHeldByChord_ = state().isShowingEmojiMenu();
    }
    state().setOptionPressed(optionHeld && !ignoresOptionUntilReleased_);
    state().setShiftPressed(hasModifier(flags, kShiftModifier));
}

bool PopoverPanel::canCopyFocusedEmoji() const {
    const auto focused = state().focusedEmoji();
    return focused && controller_->isAvailable(*focused) && !controller_->hasEnded();
}

bool PopoverPanel::copyFocusedEmoji() {
    if (!canCopyFocusedEmoji()) {
        return false;
    }
    // Reached only once the copy is known to be possible, so a refused copy does not announce a
    // start.
    if (callbacks_.onInsertionStarted) {
        callbacks_.onInsertionStarted();
    }
    return controller_->copyFocusedEmoji(storedSkinTonePreference(services_.userDefaults),
                                         weakEndSessionAndHide());
}

void PopoverPanel::openEmojiMenu(std::optional<EmojiPickerState::Cell> cell,
                                 bool highlightingFirstRow) {
    if (isHiding_) {
        return;
    }
    // Without a given cell, as with the chord, the menu belongs to the focused cell.
    const auto target = cell ? cell : state().focusedCell().value();
    if (!target) {
        return;
    }
    // A cell that is not currently visible gets no menu, even if it holds the focus.
    const auto cells = state().visibleCells();
    if (std::find(cells.begin(), cells.end(), *target) == cells.end()) {
        return;
    }
    // The strip makes room for the menu before it opens, and the layout pass puts that room in
    // place first. While the flag stays set, later openings skip this step.
    if (!state().isShowingEmojiMenu() && !state().isExpanded().value() && !keepsMenuRoom_) {
        keepsMenuRoom_ = true;
        relayout();
        layoutPass();
    }
    controller_->openEmojiMenu(target, highlightingFirstRow);
}

void PopoverPanel::handleMenuRequest(
    const std::optional<EmojiPickerController::MenuRequest> &request) {
    if (!request) {
        return;
    }
    if (request->kind == EmojiPickerController::MenuRequest::Kind::copy) {
        copyFocusedEmoji();
        return;
    }
    if (request->emoji) {
        // The emoji and the callback are copied to locals because ending the session may release
        // what holds them; the alias request then runs after the panel has been told to hide.
        const auto emoji = *request->emoji;
        auto onAlias = callbacks_.onCreateAliasRequested;
        endSessionAndHide();
        if (onAlias) {
            onAlias(emoji);
        }
    }
}

// Returns true to claim an event from the content. A claimed press sets `swallowsMouseUntilUp_`,
// so its drags and its release are claimed too: a right press on a cell opens the menu, and the
// release that follows clears the flag and goes no further.
bool PopoverPanel::interceptMouse(const PanelMouseEvent &event) {
    using T = PanelMouseEvent::Type;
    const auto menuOpen = state().isShowingEmojiMenu();
    const auto &p = event.location;
    const auto controlHeld = hasModifier(event.modifierFlags, kControlModifier);
    // Control with the left button counts as a secondary press.
    const auto secondary = event.type == T::rightDown || (event.type == T::leftDown && controlHeld);

    if (isMouseDown(event.type)) {
        if (!menuOpen) {
            if (!secondary) {
                return false;
            }
            const auto underPointer = state().cellUnderPointer();
            if (!underPointer) {
                return false;
            }
            openEmojiMenu(underPointer, false);
            swallowsMouseUntilUp_ = true;
            return true;
        }
        const auto &menuFrame = presentation_.menuSurfaceFrame();
        if (menuFrame && menuFrame->containsInclusive(p.x, p.y)) {
            // Inside the menu a right press is swallowed, while other presses pass through so that
            // rows can react.
            if (event.type == T::rightDown) {
                swallowsMouseUntilUp_ = true;
                return true;
            }
            return false;
        }
        const auto underPointer = state().cellUnderPointer();
        const auto &menu = state().emojiMenu().value();
        // In the strip, a secondary press on another cell moves the menu there in one step. On the
        // same cell, or in the browser, it falls through and closes the menu.
        if (secondary && !state().isExpanded().value() && underPointer &&
            (!menu || menu->cell != *underPointer)) {
            openEmojiMenu(underPointer, false);
            swallowsMouseUntilUp_ = true;
            return true;
        }
        // The press that dismisses the menu is consumed, so it does not also act on what lies
        // beneath.
        state().setEmojiMenu(std::nullopt);
        swallowsMouseUntilUp_ = true;
        return true;
    }
    if (isMouseUp(event.type)) {
        if (swallowsMouseUntilUp_) {
            swallowsMouseUntilUp_ = false;
            return true;
        }
        return false;
    }
    if (isMouseDrag(event.type)) {
        return swallowsMouseUntilUp_;
    }
    // With the menu open, only scrolling over the menu itself gets through; the content behind it
    // stays still.
    if (event.type == T::scrollWheel) {
        if (!menuOpen) {
            return false;
        }
        const auto &menuFrame = presentation_.menuSurfaceFrame();
        return !(menuFrame && menuFrame->containsInclusive(p.x, p.y));
    }
    return false;
}

void PopoverPanel::requestExpansion() {
    // Keeps a repeated request from restarting the morph or posting the interaction twice.
    if (state().isExpanded().value()) {
        return;
    }
    morph(true);
    post(EmojiPickerInteraction::expanded);
}

void PopoverPanel::select(const Emoji &emoji) {
    // No modifier flags come with a selection, so Shift is taken from the state that
    // updateModifierFlags() maintains.
    const auto keepOpen = state().isShiftPressed().value();
    if (callbacks_.onInsertionStarted) {
        callbacks_.onInsertionStarted();
    }
    controller_->insert(emoji, keepOpen, false, weakEndSessionAndHide(), weakInsertionFailed());
}

void PopoverPanel::startUpdate() {
    // The pointer is fetched before the session ends, because ending it may release this panel and
    // its services.
    auto *offer = services_.updateOffer;
    endSessionAndHide();
    if (offer != nullptr) {
        offer->startUpdate();
    }
}

void PopoverPanel::activateMenuRow(EmojiMenu::Row row) {
    handleMenuRequest(controller_->activateEmojiMenuRow(row));
}

} // namespace tavlo
