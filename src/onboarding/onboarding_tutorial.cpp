#include "onboarding/onboarding_tutorial.h"

namespace tavlo {

using Stage = OnboardingTutorial::Stage;
using MissionStatus = OnboardingTutorial::MissionStatus;

void OnboardingTutorial::record(EmojiPickerInteraction interaction) {
    switch (stage_.value()) {
    case Stage::summon:
        if (interaction == EmojiPickerInteraction::opened) {
            didOpenPicker_.set(true);
        }
        break;
    case Stage::search:
        // A showing counts for this mission only with a query typed after the advance.
        if (interaction == EmojiPickerInteraction::searched) {
            // The picker may have been opened before this stage began, so a search also marks it
            // as open.
            didOpenPicker_.set(true);
            didSearchPicker_.set(true);
        }
        break;
    case Stage::choose:
        if (interaction == EmojiPickerInteraction::movedSelection) {
            didNavigatePicker_.set(true);
        }
        break;
    case Stage::browse:
        if (interaction == EmojiPickerInteraction::expanded) {
            didExpandPicker_.set(true);
        }
        break;
    case Stage::keepOpen:
        if (interaction == EmojiPickerInteraction::keptOpen) {
            keptOpenInsertions_.set(keptOpenInsertions_.value() + 1);
        }
        break;
    case Stage::complete:
        break;
    }
    updateMissionStatus();
}

void OnboardingTutorial::recordInsertion() {
    switch (stage_.value()) {
    case Stage::choose:
        didInsertEmoji_.set(true);
        break;
    case Stage::browse:
        // Order matters here: an insertion made before the picker was expanded does not count. In
        // the choose stage, moving and inserting may come in either order.
        if (didExpandPicker_.value()) {
            didInsertFromExpandedPicker_.set(true);
        }
        break;
    default:
        break;
    }
    updateMissionStatus();
}

bool OnboardingTutorial::currentRuleHolds() const {
    switch (stage_.value()) {
    case Stage::summon:
        return didOpenPicker_.value();
    case Stage::search:
        return didSearchPicker_.value();
    case Stage::choose:
        return didNavigatePicker_.value() && didInsertEmoji_.value();
    case Stage::browse:
        return didExpandPicker_.value() && didInsertFromExpandedPicker_.value();
    case Stage::keepOpen:
        // Two insertions are needed: after the first, 1 > 1 fails; after the second, 2 > 1 holds.
        return keptOpenInsertions_.value() > 1;
    case Stage::complete:
        return true;
    }
    return false;
}

void OnboardingTutorial::updateMissionStatus() {
    if (missionStatus_.value() == MissionStatus::todo && currentRuleHolds()) {
        missionStatus_.set(MissionStatus::done);
    }
}

void OnboardingTutorial::advance() {
    if (missionStatus_.value() != MissionStatus::done || stage_.value() == Stage::complete) {
        return;
    }
    // Relies on the declaration order of Stage: summon is 0, so the next value, 1, is search. A
    // new stage must be placed where it should be played.
    const auto next = static_cast<Stage>(static_cast<int>(stage_.value()) + 1);
    stage_.set(next);
    // The complete stage has no mission of its own and starts out done.
    missionStatus_.set(next == Stage::complete ? MissionStatus::done : MissionStatus::todo);
    updateMissionStatus();
}

void OnboardingTutorial::reset() {
    stage_.set(Stage::summon);
    missionStatus_.set(MissionStatus::todo);
    didOpenPicker_.set(false);
    didSearchPicker_.set(false);
    didNavigatePicker_.set(false);
    didInsertEmoji_.set(false);
    didExpandPicker_.set(false);
    didInsertFromExpandedPicker_.set(false);
    keptOpenInsertions_.set(0);
}

int missionNumber(Stage stage) {
    // Stages count from 0, so keepOpen (4) is mission 5; complete would give 6 and is held at 5.
    return stage == Stage::complete ? 5 : static_cast<int>(stage) + 1;
}

std::optional<AnalyticsTutorialTask> analyticsTask(Stage stage) {
    switch (stage) {
    case Stage::summon:
        return AnalyticsTutorialTask::summon;
    case Stage::search:
        return AnalyticsTutorialTask::search;
    case Stage::choose:
        return AnalyticsTutorialTask::choose;
    case Stage::browse:
        return AnalyticsTutorialTask::browse;
    case Stage::keepOpen:
        return AnalyticsTutorialTask::keepOpen;
    case Stage::complete:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tavlo
