#pragma once

#include <string>
#include <string_view>

#include "onboarding/onboarding_tutorial.h"

namespace tavlo {

// What the mission card says for the tutorial's current state. `visible` marks bold with a pair of
// double asterisks and code with a pair of backquotes, and a backslash makes the character after it
// literal; `spoken` is for assistive technologies and `fieldHint` is the practice field's hint. The
// trigger character is inserted as stored, escaped in `visible` where it is a markup character.
struct OnboardingTutorialInstruction {
    std::string visible;
    std::string spoken;
    std::string fieldHint;
    friend bool operator==(const OnboardingTutorialInstruction &,
                           const OnboardingTutorialInstruction &) = default;
};

[[nodiscard]] OnboardingTutorialInstruction
onboardingTutorialInstruction(const OnboardingTutorial &tutorial,
                              std::string_view triggerCharacter);

// The card's accessibility label: "Mission n of 5: …" while todo, "Completed: …" when done.
[[nodiscard]] std::string
onboardingMissionCardLabel(const OnboardingTutorial &tutorial,
                           const OnboardingTutorialInstruction &instruction);

} // namespace tavlo
