/*
 * Checks the row of example emoji that changes skin tone one slot after another. A manual queue
 * replaces real time, so the tests can stop between two steps and look at a half-finished change.
 * A listener records the index of each slot that changes, which shows both the order and any slot
 * that was skipped. The cases cover a full run, reduced motion, a tone that interrupts a running
 * change, and tones that change nothing.
 */
#include "settings/skin_tone_examples.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// Unicode puts a skin tone modifier directly after the base emoji, so plain string concatenation
// gives the toned glyph.
const std::string kDark = "\U0001F3FF";
const std::string kLight = "\U0001F3FB";
const std::string kMediumDark = "\U0001F3FE";

TEST(SkinToneExamples, ExampleEmojiAreTheSixBaseGlyphsWithTheTonesModifier) {
    const SkinToneExamples::Glyphs base{"\U0001F44B", "\U0001F44D", "\U0001F44F",
                                        "\U0001F64F", "\U0001F4AA", "\U0001F937"};
    // With no preference the base glyphs appear without any modifier.
    EXPECT_EQ(SkinToneExamples::exampleEmoji(SkinTonePreference::none), base);
    const auto dark = SkinToneExamples::exampleEmoji(SkinTonePreference::dark);
    for (std::size_t slot = 0; slot < SkinToneExamples::kCount; ++slot) {
        EXPECT_EQ(dark[slot], base[slot] + kDark);
    }
}

class SkinToneExamplesTest : public testing::Test {
protected:
    // Tests call this after construction, so the list holds only changes made by setTone and not
    // the initial display.
    void follow(SkinToneExamples &examples) {
        examples.setOnSlotChanged([this](std::size_t slot) { changed.push_back(slot); });
    }

    ManualClock clock;
    // The queue runs on the fixture's clock and belongs to the fixture, so it outlives the
    // examples object that each test creates locally.
    ManualMainQueue queue{clock};
    std::vector<std::size_t> changed;
};

TEST_F(SkinToneExamplesTest, ATonesChangeWalksTheSlots60MillisecondsApart) {
    SkinToneExamples examples(queue, SkinTonePreference::none);
    follow(examples);
    examples.setTone(SkinTonePreference::light, false);
    // The first slot changes within the setTone call itself, before any time has passed.
    EXPECT_EQ(changed, std::vector<std::size_t>{0});
    queue.advance(59ms);
    // One millisecond short of the step, nothing more may have happened.
    EXPECT_EQ(changed.size(), 1U);
    queue.advance(1ms);
    EXPECT_EQ(changed, (std::vector<std::size_t>{0, 1}));
    queue.advance(240ms); // 300 ms: the last slot
    EXPECT_EQ(changed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    // The last slot also waits its 60 milliseconds, so the change still counts as running although
    // all six glyphs are already right.
    EXPECT_TRUE(examples.isChanging());
    queue.advance(60ms); // its wait ends the change at 360 ms
    EXPECT_FALSE(examples.isChanging());
    EXPECT_EQ(examples.displayed(), SkinToneExamples::exampleEmoji(SkinTonePreference::light));
}

TEST_F(SkinToneExamplesTest, ReduceMotionChangesEverySlotInOneStep) {
    SkinToneExamples examples(queue, SkinTonePreference::none);
    follow(examples);
    examples.setTone(SkinTonePreference::dark, true);
    EXPECT_EQ(changed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(examples.isChanging());
    // No step may remain queued, or it would run after the change was reported as finished.
    EXPECT_EQ(queue.delayedCount(), 0U);
}

TEST_F(SkinToneExamplesTest, ANewerToneStopsTheRunningChangeAndGoesOnFromWhatIsShown) {
    SkinToneExamples examples(queue, SkinTonePreference::none);
    follow(examples);
    examples.setTone(SkinTonePreference::light, false);
    queue.advance(60ms); // slots 0 and 1 are light
    // The running change must be dropped here. Slot 0 takes the new tone at once, slot 1 still
    // shows light and slot 2 was never reached, so three states are visible together.
    examples.setTone(SkinTonePreference::mediumDark, false);
    const auto &shown = examples.displayed();
    EXPECT_EQ(shown[0], SkinToneExamples::baseGlyphs()[0] + kMediumDark);
    EXPECT_EQ(shown[1], SkinToneExamples::baseGlyphs()[1] + kLight);
    EXPECT_EQ(shown[2], SkinToneExamples::baseGlyphs()[2]);
    queue.advance(1s);
    EXPECT_EQ(examples.displayed(), SkinToneExamples::exampleEmoji(SkinTonePreference::mediumDark));
    // The first 0 and 1 belong to the light tone. The new tone then walks all six slots from the
    // start, and no step of the old change appears among them.
    EXPECT_EQ(changed, (std::vector<std::size_t>{0, 1, 0, 1, 2, 3, 4, 5}));
}

TEST_F(SkinToneExamplesTest, ASlotAlreadyRightDoesNotChangeButTakesItsStep) {
    SkinToneExamples examples(queue, SkinTonePreference::none);
    follow(examples);
    examples.setTone(SkinTonePreference::dark, false);
    queue.advance(60ms); // slots 0 and 1 are dark
    examples.setTone(SkinTonePreference::none, false);
    // At 61 ms slot 0 is back to none, while slot 1 is still dark because its next step is not yet
    // due.
    queue.advance(1ms);
    changed.clear();
    examples.setTone(SkinTonePreference::dark, false); // slot 0 shows none again, 1 is still dark
    queue.advance(60ms);
    // Slot 1 had its turn at 60 ms but was already dark, so the listener hears nothing. Slot 2
    // follows at 120 ms and not earlier, which shows that a skipped slot still uses up its time.
    EXPECT_EQ(changed, std::vector<std::size_t>{0});
    queue.advance(60ms);
    EXPECT_EQ(changed, (std::vector<std::size_t>{0, 2}));
}

TEST_F(SkinToneExamplesTest, TheStartingToneShowsAtOnceAndAnUnchangedToneRunsNothing) {
    SkinToneExamples examples(queue, SkinTonePreference::medium);
    follow(examples);
    EXPECT_EQ(examples.displayed(), SkinToneExamples::exampleEmoji(SkinTonePreference::medium));
    // Setting the tone that is already in use must neither call the listener nor start a run.
    examples.setTone(SkinTonePreference::medium, false);
    EXPECT_TRUE(changed.empty());
    EXPECT_FALSE(examples.isChanging());
}

} // namespace
} // namespace tavlo
