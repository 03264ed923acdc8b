#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/emoji.h"
#include "foundation/property.h"
#include "foundation/signal.h"
#include "picker_ui/emoji_picker_interaction.h"

class QWidget;

namespace tavlo {

class Clock;
class EmojiGlyphCache;
class FavoriteEmojiStore;
class LaunchAtLoginController;
class MainQueue;
class NotificationHub;
class OnboardingState;
class OnboardingTutorialCompletionSound;
class TelemetryConsentStore;
class UserDefaults;

// The launch-at-login choice of the introduction step, answered by the program's login-item
// controller.
struct OnboardingLaunchAtLogin {
    std::function<bool(bool isFirstRun)> selection;
    // False when the login item could not be changed; `error` then says why.
    std::function<bool(bool choice, bool isFirstRun)> apply;
    std::function<std::optional<std::string>()> error;
};

// What the onboarding window reads and drives besides the onboarding state. References outlive the
// window. Main thread.
struct OnboardingWindowServices {
    OnboardingState &state;
    UserDefaults &userDefaults;
    FavoriteEmojiStore &favorites;
    // The emoji offered on the favorites step.
    std::vector<Emoji> favoriteSuggestions;
    // Absent: the privacy step shows no choices.
    TelemetryConsentStore *consent = nullptr;
    const Property<bool> &trusted;
    const Property<bool> &needsRestart;
    std::function<void()> requestPermission;
    std::function<void()> restart;
    // Makes the trigger session forget typing that came before the practice field.
    std::function<void()> prepareTutorialField;
    OnboardingLaunchAtLogin launchAtLogin;
    // The picker's "emojiPickerInteraction"; absent without a picker.
    Signal<EmojiPickerInteraction> *pickerInteractions = nullptr;
    NotificationHub &hub;
    MainQueue &mainQueue;
    bool reduceMotion = false;
    // Draws the skin-tone examples and the introduction's picker preview; absent, the examples are
    // plain text and the introduction shows no preview.
    EmojiGlyphCache *glyphs = nullptr;
    // The introduction's switch and its error alert; absent, a plain switch shows the error.
    LaunchAtLoginController *launchAtLoginController = nullptr;
    // Makes the favorites step's editor over the program's catalog and search; absent, the step
    // offers a grid of `favoriteSuggestions`.
    std::function<QWidget *(QWidget *parent)> makeFavoritesEditor;
    // The tutorial's chime when a mission is done; absent, the tutorial is silent.
    OnboardingTutorialCompletionSound *completionSound = nullptr;
    // What the recommended applications' strip scrolls by; absent, the system clock.
    const Clock *clock = nullptr;
    // The product's privacy page, linked from the privacy step; left out unless it is an http or
    // https address with a host.
    std::optional<std::string> privacyPageAddress{};
};

} // namespace tavlo
