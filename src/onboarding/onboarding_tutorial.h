#pragma once

#include <optional>

#include "foundation/property.h"
#include "picker_ui/emoji_picker_interaction.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

// The first-run tutorial's five missions and the progress that decides each. Inputs that do not
// belong to the current stage set nothing; a done mission waits for advance(), which the step view
// calls a moment later. Nothing is persisted: every showing of the onboarding starts at mission 1.
// Main thread.
class OnboardingTutorial {
public:
    enum class Stage { summon, search, choose, browse, keepOpen, complete };
    enum class MissionStatus { todo, done };
    struct Presentation {
        Stage stage = Stage::summon;
        MissionStatus status = MissionStatus::todo;
        friend bool operator==(const Presentation &, const Presentation &) = default;
    };

    OnboardingTutorial() = default;
    OnboardingTutorial(const OnboardingTutorial &) = delete;
    OnboardingTutorial &operator=(const OnboardingTutorial &) = delete;

    [[nodiscard]] const Property<Stage> &stage() const { return stage_; }
    [[nodiscard]] const Property<MissionStatus> &missionStatus() const { return missionStatus_; }
    [[nodiscard]] const Property<bool> &didNavigatePicker() const { return didNavigatePicker_; }
    [[nodiscard]] const Property<bool> &didExpandPicker() const { return didExpandPicker_; }
    [[nodiscard]] const Property<int> &keptOpenInsertions() const { return keptOpenInsertions_; }
    [[nodiscard]] const Property<bool> &didOpenPicker() const { return didOpenPicker_; }
    [[nodiscard]] const Property<bool> &didSearchPicker() const { return didSearchPicker_; }
    [[nodiscard]] const Property<bool> &didInsertEmoji() const { return didInsertEmoji_; }
    [[nodiscard]] const Property<bool> &didInsertFromExpandedPicker() const {
        return didInsertFromExpandedPicker_;
    }
    [[nodiscard]] Presentation presentation() const {
        return {stage_.value(), missionStatus_.value()};
    }
    // Restarting loses something only past the first mission or once it is done.
    [[nodiscard]] bool hasProgress() const {
        return stage_.value() != Stage::summon || missionStatus_.value() == MissionStatus::done;
    }

    void record(EmojiPickerInteraction interaction);
    void recordInsertion();
    void updateMissionStatus();
    void advance();
    // Writes only the properties that differ from their start, so a fresh model notifies nothing.
    void reset();

private:
    [[nodiscard]] bool currentRuleHolds() const;

    Property<Stage> stage_{Stage::summon};
    Property<MissionStatus> missionStatus_{MissionStatus::todo};
    Property<bool> didNavigatePicker_{false};
    Property<bool> didExpandPicker_{false};
    Property<int> keptOpenInsertions_{0};
    Property<bool> didOpenPicker_{false};
    Property<bool> didSearchPicker_{false};
    Property<bool> didInsertEmoji_{false};
    Property<bool> didInsertFromExpandedPicker_{false};
};

// The mission number shown on the card: 1 to 5 for the missions, 5 once complete.
[[nodiscard]] int missionNumber(OnboardingTutorial::Stage stage);
// The analytics task of the same name as a mission stage; none for `complete`.
[[nodiscard]] std::optional<AnalyticsTutorialTask> analyticsTask(OnboardingTutorial::Stage stage);

} // namespace tavlo
