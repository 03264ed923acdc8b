/*
 * Drives one picker session at a time on behalf of its owner. The first show builds a controller,
 * a panel and its window; later shows reuse them with a new query, target and anchor, and hide
 * moves the panel to a retiring list until its fade-out has finished. Callbacks given to the panel
 * and to the click monitor reach the manager through a weak handle, so they do nothing once it is
 * gone. The observable values and the monitor follow the same show and hide calls.
 */
#include "picker_ui/popover_manager.h"

#include <algorithm>

#include "catalog/emoji.h"
#include "foundation/main_queue.h"
#include "foundation/notification_hub.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

PopoverManager::PopoverManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

// Clearing the shared pointer first means a callback that still manages to lock the handle while
// the monitor stops finds no manager to call.
PopoverManager::~PopoverManager() {
    *self_ = nullptr;
    dependencies_.outsideClickMonitor.stop();
}

// Listeners of the local signal receive the interaction itself, while the hub's signal is sent
// without a value.
void PopoverManager::postInteraction(EmojiPickerInteraction interaction) {
    pickerInteraction_.notify(interaction);
    dependencies_.notifications.emojiPickerInteraction.notify();
}

void PopoverManager::show(const TriggerAnchor &anchor, const std::string &query,
                          const std::optional<FocusedElementIdentity> &origin,
                          TriggerTextEvidence evidence) {
    if (currentWindow_) {
        auto &controller = currentWindow_->controller();
        // An open emoji menu belongs to the results of the old query, so a changed query closes it
        // before the new search. Showing again with the same query, for example because the caret
        // moved, leaves the menu open.
        if (query != controller.state().filterText().value()) {
            controller.state().setEmojiMenu(std::nullopt);
        }
        controller.search(query);
        // Only the element and the evidence are replaced in this copy of the target. The frontmost
        // application found when the panel was created stays as it was for the whole session.
        auto target = controller.replacementTarget();
        target.element = origin;
        target.evidence = evidence;
        controller.setReplacementTarget(std::move(target));
        currentWindow_->show(anchor);
    } else {
        createPanel(anchor, query, origin, evidence);
    }
    popoverAnchor_.set(anchor);
    filterText_.set(query);
    isPopoverVisible_.set(true);

    // Started on every show, including repeated ones in the same session; hide() and the
    // destructor stop it.
    dependencies_.outsideClickMonitor.start(
        [weak = std::weak_ptr<PopoverManager *>(self_)](ScreenPoint position) {
            if (auto self = weak.lock(); self && *self) {
                (*self)->handleOutsideClick(position);
            }
        });
    // Repeated shows post this too, so one session can report it several times. An empty query
    // adds no searched interaction.
    postInteraction(EmojiPickerInteraction::opened);
    if (!query.empty()) {
        postInteraction(EmojiPickerInteraction::searched);
    }
}

void PopoverManager::createPanel(const TriggerAnchor &anchor, const std::string &query,
                                 const std::optional<FocusedElementIdentity> &origin,
                                 TriggerTextEvidence evidence) {
    const auto frontmost = dependencies_.frontmostApp ? dependencies_.frontmostApp() : std::nullopt;
    // When the program itself is frontmost, the session gets no analytics ID and does not count as
    // a picker opening. An unknown frontmost application counts as a foreign one.
    const auto ownSession = frontmost && *frontmost == kOwnBundleIdentifier;

    auto &hub = dependencies_.notifications;
    const auto &sources = dependencies_.sources;
    EmojiPickerController::Services services{
        dependencies_.insertion,
        dependencies_.pasteboard,
        dependencies_.customization,
        dependencies_.debugLog,
        dependencies_.clock,
        dependencies_.mainQueue,
        sources.search,
        sources.availability,
        sources.catalogue,
        sources.favorites,
        sources.visibleEmojis,
        [&hub](const UsageAnalyticsAction &action) { hub.usageAnalyticsAction.notify(action); }};
    std::optional<std::string> analyticsID;
    if (!ownSession && dependencies_.makeAnalyticsID) {
        analyticsID = dependencies_.makeAnalyticsID();
    }
    auto controller = std::make_unique<EmojiPickerController>(
        std::move(services), EmojiPickerController::ReplacementTarget{origin, evidence, frontmost},
        std::move(analyticsID));

    const auto weak = std::weak_ptr<PopoverManager *>(self_);
    // Each callback looks the manager up again when it runs. The result is null both after
    // destruction and while the destructor is running.
    const auto manager = [weak]() -> PopoverManager * {
        auto self = weak.lock();
        return self ? *self : nullptr;
    };
    PopoverPanel::Callbacks callbacks;
    callbacks.onInsertionStarted = [manager] {
        if (auto *self = manager(); self && self->onInsertionStarted_) {
            self->onInsertionStarted_();
        }
    };
    callbacks.onInsertionFailed = [manager] {
        if (auto *self = manager(); self && self->onInsertionFailed_) {
            self->onInsertionFailed_();
        }
    };
    callbacks.onSessionEndRequested = [manager] {
        if (auto *self = manager(); self && self->onSessionEndRequested_) {
            self->onSessionEndRequested_();
        }
    };
    callbacks.onCreateAliasRequested = [manager](const Emoji &emoji) {
        if (auto *self = manager()) {
            self->dependencies_.notifications.customAliasRequested.notify(emoji);
        }
    };
    callbacks.onInteraction = [manager](EmojiPickerInteraction interaction) {
        if (auto *self = manager()) {
            self->postInteraction(interaction);
        }
    };

    auto panel = std::make_unique<PopoverPanel>(
        PopoverPanel::Services{dependencies_.mainQueue, dependencies_.debugLog,
                               dependencies_.screens, dependencies_.motion,
                               dependencies_.userDefaults, dependencies_.updateOffer},
        std::move(callbacks), std::move(controller), query);
    auto *raw = panel.get();
    // Set after construction because the callback needs the panel's own address. release() uses
    // that address only to find the entry in the retiring list and never dereferences it.
    panel->setOnHidden([manager, raw] {
        if (auto *self = manager()) {
            self->release(raw);
        }
    });
    // The factory takes the finished panel by reference, so the window can only be attached
    // afterwards. It must happen before show(), which otherwise lays out the panel without putting
    // anything on screen.
    if (dependencies_.makeWindow) {
        panel->attachWindow(dependencies_.makeWindow(*panel));
    }
    auto &state = panel->state();
    // The state belongs to the controller the panel owns, so capturing the bare panel pointer is
    // enough here.
    state.setOnNameRevealChange([raw] { raw->nameRevealDidChange(); });
    state.setOnEmojiMenuChange([raw] { raw->emojiMenuDidChange(); });

    currentWindow_ = std::move(panel);
    currentWindow_->show(anchor);
    if (!ownSession) {
        hub.usagePickerOpened.notify();
    }
}

void PopoverManager::release(PopoverPanel *panel) {
    // The fade-out's completion runs inside the panel: release it on the next turn.
    dependencies_.mainQueue.post([weak = std::weak_ptr<PopoverManager *>(self_), panel] {
        auto self = weak.lock();
        if (!self || !*self) {
            return;
        }
        auto &retiring = (*self)->retiring_;
        // The panel is matched by address; if no entry matches, the list stays unchanged.
        std::erase_if(retiring, [panel](const auto &owned) { return owned.get() == panel; });
    });
}

void PopoverManager::hide() {
    dependencies_.outsideClickMonitor.stop();
    isPopoverVisible_.set(false);
    filterText_.set("");
    popoverAnchor_.set(std::nullopt);
    if (currentWindow_) {
        // Emptying currentWindow_ first lets the next show build a new panel while this one still
        // fades. The panel enters the retiring list before its hide() because, without a window,
        // that call finishes immediately and requests the release. A second hide() finds no
        // current panel and only sets the values again.
        auto panel = std::move(currentWindow_);
        auto *raw = panel.get();
        retiring_.push_back(std::move(panel));
        raw->hide();
    }
}

bool PopoverManager::handleKey(NavigationKey key, ModifierFlags flags) {
    if (currentWindow_) {
        return currentWindow_->handleKeyDown(key, flags);
    }
    // With no panel to decide, confirm keys and escape still report the session as ended, and
    // other keys do not.
    return isConfirmKey(key) || key == NavigationKey::escape;
}

void PopoverManager::recordPickerEnd(AnalyticsPickerEnd end) {
    if (currentWindow_) {
        currentWindow_->controller().recordPickerEnd(end);
    }
}

bool PopoverManager::canCopyFocusedEmoji() const {
    return currentWindow_ && currentWindow_->canCopyFocusedEmoji();
}

bool PopoverManager::copyFocusedEmoji() {
    return currentWindow_ && currentWindow_->copyFocusedEmoji();
}

void PopoverManager::handleModifierFlags(ModifierFlags flags) {
    if (currentWindow_) {
        currentWindow_->updateModifierFlags(flags);
    }
}

bool PopoverManager::isShowingEmojiMenu() const {
    return currentWindow_ && currentWindow_->state().isShowingEmojiMenu();
}

void PopoverManager::handleOutsideClick(ScreenPoint position) {
    if (!currentWindow_) {
        return;
    }
    const auto frame = currentWindow_->windowRect();
    // The left and top edges count as inside, the right and bottom ones as outside: a window at x
    // 100 with width 270 contains 100 and 369 but not 370. The test uses the whole window,
    // including any room kept around the strip.
    if (frame.x <= position.x && position.x < frame.maxX() && frame.y <= position.y &&
        position.y < frame.maxY()) {
        return;
    }
    // The reason is recorded before the owner is asked to end the session, so dismissal is
    // reported ahead of whatever end the owner records in its answer.
    currentWindow_->controller().recordPickerEnd(AnalyticsPickerEnd::dismissed);
    if (onSessionEndRequested_) {
        onSessionEndRequested_();
    }
    // Closes the picker even when no callback is set or the owner did not hide it.
    hide();
}

} // namespace tavlo
