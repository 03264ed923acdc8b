/*
 * Tests a card picker for the trigger character together with a hint that shows while the
 * character is a colon. Both widgets work on the same in-memory defaults, so a click or a direct
 * write to the triggerCharacter key moves the selection ring and shows or hides the hint. A
 * missing value counts as a colon. The fourth card opens an editor whose draft reaches the store
 * only when it is committed with Return or the use button.
 */
#include "ui_kit/view/trigger_character_picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"
#include "integration/ui_kit/ui_kit_fixture.h"
#include "picker_ui/motion_preference.h"
#include "ui_kit/view/app_kit_radio_group.h"
#include "ui_kit/view/card_picker.h"
#include "ui_kit/view/reveal.h"

namespace tavlo {
namespace {

constexpr CardPickerMetrics kMetrics{56, 12, 12};

// The defaults and the motion preference are declared before the window, so the window and its
// child widgets are destroyed first, while both objects still exist.
struct TriggerPickerWindow {
    InMemoryUserDefaults defaults;
    FixedMotionPreference motion{true};
    QWidget window;
    TriggerCharacterPicker *picker = nullptr;
    TriggerCharacterColonHint *hint = nullptr;

    explicit TriggerPickerWindow(bool showsRecommendation = true, bool dark = false) {
        test::applyKitScheme(window, dark);
        auto *layout = new QVBoxLayout(&window);
        picker = new TriggerCharacterPicker(defaults, kMetrics, showsRecommendation);
        hint = new TriggerCharacterColonHint(defaults,
                                             TriggerCharacterColonHint::Placement::belowPicker,
                                             &motion);
        layout->addWidget(picker);
        layout->addWidget(hint);
        layout->addStretch(1);
        window.resize(460, 260);
        window.show();
    }
    // The tests rely on the order of the cards: 0 is the colon, 1 the semicolon, 2 the backslash
    // and 3 the custom character.
    void clickCard(int index) {
        auto *button = picker->cards()->group()->buttons().at(static_cast<std::size_t>(index));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Gives the index of the first checked card, or -1 if none is checked, so a lost selection
    // fails a comparison with any card.
    [[nodiscard]] int selectedCard() const {
        const auto &buttons = picker->cards()->group()->buttons();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->isChecked()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Reads the raw setting, which tells a colon that was chosen from one that is merely the
    // default: the latter gives nullopt.
    [[nodiscard]] std::optional<std::string> stored() const {
        return defaults.string("triggerCharacter");
    }
};

TEST(TriggerCharacterPicker, FreshInstallationSelectsColonAndShowsTheHint) {
    test::kitApplication();
    TriggerPickerWindow w;
    EXPECT_EQ(w.selectedCard(), 0);
    EXPECT_TRUE(w.hint->reveal()->isRevealed());
    // Showing the default must not write it, so an untouched installation stays without a stored
    // value.
    EXPECT_EQ(w.stored(), std::nullopt);
}

TEST(TriggerCharacterPicker, ChoosingSemicolonStoresItAndHidesTheHint) {
    test::kitApplication();
    TriggerPickerWindow w;
    w.clickCard(1);
    EXPECT_EQ(w.stored(), ";");
    EXPECT_EQ(w.selectedCard(), 1);
    EXPECT_FALSE(w.hint->reveal()->isRevealed());
    w.clickCard(0);
    EXPECT_EQ(w.stored(), ":");
    EXPECT_TRUE(w.hint->reveal()->isRevealed());
}

// One draft and whether it may be committed. The text must not be empty, because the test looks at
// its first code unit to decide how to enter it.
struct DraftCase {
    const char *name;
    QString typed;
    bool usable;
};

class TriggerCustomDraftTest : public testing::TestWithParam<DraftCase> {};

TEST_P(TriggerCustomDraftTest, UseCharacterFollowsTheDraftAndReturnOnlyCommitsAValidOne) {
    test::kitApplication();
    TriggerPickerWindow w;
    // A known value in the store makes a refused draft visible later: the setting must still be
    // the semicolon.
    w.defaults.set("triggerCharacter", std::string(";"));
    w.clickCard(3);
    ASSERT_TRUE(w.picker->isCustomEditorPresented());
    // The semicolon has a card of its own, so it is not offered as the starting draft.
    EXPECT_EQ(w.picker->customField()->text(), "");
    EXPECT_FALSE(w.picker->useButton()->isEnabled());
    // The ring stays on the stored choice while the editor is open.
    EXPECT_EQ(w.selectedCard(), 1);
    // Key clicks carry Latin-1 only; an emoji arrives as an input method would commit it.
    if (GetParam().typed.front().unicode() < 0x80) {
        QTest::keyClicks(w.picker->customField(), GetParam().typed);
    } else {
        // The emoji takes two UTF-16 units, the first being 0xD83D and thus above the limit, and
        // insert puts both in together.
        w.picker->customField()->insert(GetParam().typed);
    }
    EXPECT_EQ(w.picker->useButton()->isEnabled(), GetParam().usable);
    // Return is pressed for the refused drafts too, since the disabled button alone does not show
    // that the key is blocked.
    QTest::keyClick(w.picker->customField(), Qt::Key_Return);
    if (GetParam().usable) {
        EXPECT_EQ(w.stored(), GetParam().typed.toStdString());
        EXPECT_FALSE(w.picker->isCustomEditorPresented());
    } else {
        EXPECT_EQ(w.stored(), ";");
        EXPECT_TRUE(w.picker->isCustomEditorPresented());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerCustomDraftTest,
                         testing::Values(DraftCase{"letter", "a", false},
                                         DraftCase{"digit", "7", false},
                                         DraftCase{"space", " ", false},
                                         DraftCase{"numberSign", "#", true},
                                         DraftCase{"emoji", QString::fromUtf8("😀"), true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(TriggerCharacterPicker, CommittedCustomCharacterSelectsTheCustomCardAndHidesTheHint) {
    test::kitApplication();
    TriggerPickerWindow w;
    w.clickCard(3);
    QTest::keyClicks(w.picker->customField(), "#!");
    // The second character is cut away; the first stays.
    EXPECT_EQ(w.picker->customField()->text(), "#");
    QTest::mouseClick(w.picker->useButton(), Qt::LeftButton);
    EXPECT_EQ(w.stored(), "#");
    EXPECT_EQ(w.selectedCard(), 3);
    EXPECT_FALSE(w.hint->reveal()->isRevealed());

    // Opening the editor again starts with the custom character; committing a colon returns to
    // the colon card and the hint.
    w.clickCard(3);
    EXPECT_EQ(w.picker->customField()->text(), "#");
    // Without this the colon would be lost: the field keeps only the first character, so typing it
    // after the number sign would leave "#".
    w.picker->customField()->clear();
    QTest::keyClicks(w.picker->customField(), ":");
    QTest::keyClick(w.picker->customField(), Qt::Key_Return);
    EXPECT_EQ(w.stored(), ":");
    // The ring follows the stored value and not the way it was entered, so a colon from the custom
    // editor selects the first card.
    EXPECT_EQ(w.selectedCard(), 0);
    EXPECT_TRUE(w.hint->reveal()->isRevealed());
}

TEST(TriggerCharacterPicker, CancelLeavesTheStoredValueAndTheRing) {
    test::kitApplication();
    TriggerPickerWindow w;
    // The literal is a single backslash, which has its own card at index 2; the ring must be there
    // again after the cancel.
    w.defaults.set("triggerCharacter", std::string("\\"));
    w.clickCard(3);
    QTest::keyClicks(w.picker->customField(), "#");
    QTest::mouseClick(w.picker->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(w.picker->isCustomEditorPresented());
    EXPECT_EQ(w.stored(), "\\");
    EXPECT_EQ(w.selectedCard(), 2);
}

TEST(TriggerCharacterPicker, StoredValueWrittenElsewhereMovesTheRingAndBadgesFollowTheSetting) {
    test::kitApplication();
    TriggerPickerWindow w(false);
    // Two characters match none of the three fixed cards, so the ring goes to the custom card,
    // even though the editor itself would cut such a draft to one character.
    w.defaults.set("triggerCharacter", std::string("ab"));
    EXPECT_EQ(w.selectedCard(), 3);
    EXPECT_FALSE(w.hint->reveal()->isRevealed());
    const auto &buttons = w.picker->cards()->group()->buttons();
    EXPECT_EQ(buttons[1]->accessibleName(), "Semicolon  ;");
    EXPECT_EQ(buttons[3]->accessibleName(), "Custom trigger character");
    // A second window with its own defaults, this time with recommendations on, so the same card
    // can be compared with and without the added word.
    TriggerPickerWindow recommended(true);
    EXPECT_EQ(recommended.picker->cards()->group()->buttons()[1]->accessibleName(),
              "Semicolon  ;, Recommended");
}

TEST(TriggerCharacterPicker, Screenshots) {
    test::kitApplication();
    for (const bool dark : {false, true}) {
        TriggerPickerWindow w(true, dark);
        // Asks for activation before the first picture, but drops the result of the wait, so the
        // pictures are taken even where the window cannot become active.
        w.window.activateWindow();
        (void)QTest::qWaitForWindowActive(&w.window);
        test::saveKitScreenshot(w.window, dark ? "trigger_character_picker_dark"
                                               : "trigger_character_picker_light");
        // Writing the setting is enough to move the ring, so the second picture comes from the
        // same window without opening the editor.
        w.defaults.set("triggerCharacter", std::string("#"));
        test::saveKitScreenshot(w.window, dark ? "trigger_character_picker_custom_dark"
                                               : "trigger_character_picker_custom_light");
    }
}

} // namespace
} // namespace tavlo
