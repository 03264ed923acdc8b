/*
 * Turns the tutorial's stage and progress flags into the texts of the mission card, and builds the
 * card's accessibility label from the result. Both functions only read the tutorial, so the text
 * must be asked for again after its state changes. Stages with two parts switch their text as soon
 * as the first part is recorded.
 */
#include "onboarding/onboarding_tutorial_instruction.h"

namespace tavlo {

using Stage = OnboardingTutorial::Stage;
using Status = OnboardingTutorial::MissionStatus;

namespace {

// The trigger as literal text of the visible markup: a trigger of "`", "*" or "\" would otherwise
// open or close a span, or vanish into one.
std::string markupLiteral(std::string_view text) {
    std::string literal;
    for (const char c : text) {
        // A trigger of "*" becomes "\*", while ":" passes through unchanged.
        if (c == '`' || c == '*' || c == '\\') {
            literal += '\\';
        }
        literal += c;
    }
    return literal;
}

} // namespace

OnboardingTutorialInstruction onboardingTutorialInstruction(const OnboardingTutorial &tutorial,
                                                            std::string_view triggerCharacter) {
    // The plain trigger goes into the spoken text and the field hint, which carry no markup; only
    // the visible text takes the escaped form.
    const std::string t(triggerCharacter);
    const auto literal = markupLiteral(triggerCharacter);
    switch (tutorial.stage().value()) {
    case Stage::summon: {
        auto spoken = "Type " + t + " to show Tavlo";
        return {"Type `" + literal + "` to show Tavlo", spoken, spoken};
    }
    case Stage::search:
        return {"Just start typing to search for an emoji. Try `cool`.",
                "Just start typing to search for an emoji. Try cool.",
                "Type cool to search for the smiling face with sunglasses emoji"};
    case Stage::choose:
        // The arrow text stays until a move is recorded, even if an emoji was inserted first,
        // because the mission needs both.
        if (!tutorial.didNavigatePicker().value()) {
            return {"Use **\u2190  \u2192** to move around",
                    "Use the left and right arrow keys to choose an emoji",
                    "Use the left and right arrow keys to choose an emoji"};
        }
        return {"Press **Return** to insert it. Try \U0001F60E.",
                "Press Return to insert it. Try the smiling face with sunglasses emoji.",
                "Press Return to insert the selected emoji"};
    case Stage::browse:
        if (!tutorial.didExpandPicker().value()) {
            auto spoken = "Type " + t + ", then press the down arrow to browse all emojis";
            return {"Type **" + literal + "** and press **\u2193** to browse all emojis", spoken,
                    spoken};
        }
        return {"Try typing `food`, then choose any emoji and press **Return**.",
                "Try typing food, then choose any emoji and press Return.",
                "Type food, then choose any emoji and press Return"};
    case Stage::keepOpen:
        // Tested before the count, since a finished mission also has a count above 0. The texts
        // run from holding Shift at 0, through "Keep going!" at 1, to "Nice!" once the second
        // insertion finishes the mission.
        if (tutorial.missionStatus().value() == Status::done) {
            return {"Nice! You did it.", "Nice! You did it.", "Mission complete"};
        }
        if (tutorial.keptOpenInsertions().value() < 1) {
            return {"Try holding \u21E7 while inserting an emoji to keep Tavlo open and insert it "
                    "repeatedly",
                    "Try holding Shift while inserting an emoji to keep Tavlo open and insert it "
                    "repeatedly",
                    "Type " + t +
                        ", then press Shift and Return to insert an emoji and keep Tavlo open"};
        }
        return {"Keep going! Add a few more.", "Keep going! Add a few more.",
                "Insert one more emoji while holding Shift"};
    case Stage::complete:
        return {"You\u2019re all set!", "You\u2019re all set!", "Tutorial complete"};
    }
    // Reached only by a value outside the enum; all three texts are then empty.
    return {};
}

std::string onboardingMissionCardLabel(const OnboardingTutorial &tutorial,
                                       const OnboardingTutorialInstruction &instruction) {
    if (tutorial.missionStatus().value() == Status::done) {
        return "Completed: " + instruction.spoken;
    }
    return "Mission " + std::to_string(missionNumber(tutorial.stage().value())) +
           " of 5: " + instruction.spoken;
}

} // namespace tavlo
