/*
 * Drives the alias section through an alias store and checks what is stored, selected, focused and
 * reported. Picking an emoji opens a draft, which a commit, a loss of focus or a cancel then ends;
 * renaming a stored row has its own calls with the same three endings. Focus arrives when the
 * manual main queue runs, so tests call runUntilIdle() before they rely on it. Store changes
 * travel through the hub to the collected reports.
 */
#include "settings/search/search_aliases_section_model.h"

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using testing_personal::makeEmoji;
using testing_personal::Reported;
using testing_personal::ReportedActions;
using Rejection = CustomAliasStore::Rejection;

class SearchAliasesSectionModelTest : public testing::Test {
protected:
    std::vector<std::string> listed() const {
        std::vector<std::string> texts;
        for (const auto &entry : store.aliases().value()) {
            texts.push_back(entry.alias + "=" + entry.emoji.id);
        }
        return texts;
    }
    // Compares the spelling exactly, so a test can tell "SHIP_IT" from "ship-it" even though the
    // store treats them as the same alias. Gives an empty string when no entry matches.
    std::string idOf(std::string_view alias) const {
        for (const auto &entry : store.aliases().value()) {
            if (entry.alias == alias) {
                return entry.id;
            }
        }
        return {};
    }
    // Runs the queue before setting the text so that the draft already holds the focus, which some
    // tests then take away.
    void draft(const Emoji &emoji, std::string text) {
        model.beginDraft(emoji);
        queue.runUntilIdle();
        model.setDraftText(std::move(text));
    }

    std::vector<Emoji> catalogue{makeEmoji("1F680"), makeEmoji("1F44D"), makeEmoji("2705")};
    // These refer to elements of the vector, so it must be declared first and must not be resized
    // afterwards.
    const Emoji &rocket = catalogue[0];
    const Emoji &thumbs = catalogue[1];
    // The queue and the log take the clock, and the model takes the store and the queue, so this
    // order of declaration has to be kept.
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    ReportedActions reported{hub};
    CustomAliasStore store{defaults, hub, catalogue, log};
    SearchAliasesSectionModel model{store, queue};
};

TEST_F(SearchAliasesSectionModelTest, APickOpensASelectedDraftFocusedOnTheNextTurn) {
    model.setChooserPresented(true);
    model.beginDraft(rocket);
    ASSERT_TRUE(model.draft());
    EXPECT_FALSE(model.isChooserPresented());
    EXPECT_EQ(model.selection(), std::set<std::string>{model.draft()->id});
    // The draft is already selected here, but its focus is still waiting in the queue.
    EXPECT_EQ(model.focusedAliasID(), std::nullopt);
    queue.runUntilIdle();
    EXPECT_EQ(model.focusedAliasID(), model.draft()->id);
    // The draft takes up a row but is not an alias yet, hence one row and "0 aliases".
    EXPECT_EQ(model.rowCount(), 1U);
    EXPECT_EQ(model.countLabel(), "0 aliases");
}

TEST_F(SearchAliasesSectionModelTest, CommittingStoresTheTrimmedTextAndSelectsItsRow) {
    draft(rocket, "  shipit  ");
    model.commitDraft();
    EXPECT_FALSE(model.draft());
    EXPECT_EQ(listed(), std::vector<std::string>{"shipit=emoji_1f680"});
    // The selection moves from the draft's id to that of the stored entry, so the same row appears
    // to stay selected.
    EXPECT_EQ(model.selection(), std::set<std::string>{idOf("shipit")});
    EXPECT_EQ(model.focusedAliasID(), std::nullopt);
    EXPECT_EQ(reported.all,
              (std::vector<Reported>{{AnalyticsCustomization::customAliases, AnalyticsChange::add,
                                      AnalyticsSource::settings, 1}}));
    EXPECT_EQ(model.countLabel(), "1 alias");
}

struct DraftCase {
    std::string_view name, text;
    // Empty means that the commit is not refused; for the blank row, the draft simply disappears.
    std::optional<Rejection> rejection;
};

// The base is already a testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class DraftCommit : public SearchAliasesSectionModelTest,
                    public testing::WithParamInterface<DraftCase> {};

TEST_P(DraftCommit, RefusedDraftsStayToBeCorrectedAndStoreNothing) {
    draft(rocket, std::string(GetParam().text));
    const auto id = model.draft()->id;
    model.commitDraft();
    const bool refused = GetParam().rejection.has_value();
    // A blank draft goes quietly; a refused one keeps its row, text, selection and focus.
    ASSERT_EQ(model.draft().has_value(), refused);
    if (refused) {
        EXPECT_EQ(model.draft()->id, id);
        EXPECT_EQ(model.draft()->text, GetParam().text);
        EXPECT_EQ(model.selection(), std::set<std::string>{id});
        // Checked after the queue has run, so that a focus change still waiting there would be
        // noticed.
        queue.runUntilIdle();
        EXPECT_EQ(model.focusedAliasID(), id);
    } else {
        EXPECT_TRUE(model.selection().empty());
    }
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(model.rejection(), GetParam().rejection);
    EXPECT_TRUE(reported.all.empty());
}

// Outer spaces are trimmed, but one inside the text is refused. The "tooLong" text has 26 + 7 = 33
// letters and nothing else wrong with it, so its length alone must refuse it.
INSTANTIATE_TEST_SUITE_P(
    Rows, DraftCommit,
    testing::Values(DraftCase{"spacesOnly", "   ", std::nullopt},
                    DraftCase{"spaceInside", "ship it", Rejection::containsWhitespace},
                    DraftCase{"trigger", "ship:it", Rejection::containsTrigger},
                    DraftCase{"tooLong", "abcdefghijklmnopqrstuvwxyzabcdefg", Rejection::tooLong}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SearchAliasesSectionModelTest, ADraftMatchingAnAliasRetargetsItAndSelectsIt) {
    draft(rocket, "ship-it");
    model.commitDraft();
    // Matching ignores case and the difference between "-" and "_". The draft therefore takes over
    // the existing entry with its new spelling and emoji, which leaves one alias and no rejection.
    draft(thumbs, "SHIP_IT");
    model.commitDraft();
    EXPECT_EQ(listed(), std::vector<std::string>{"SHIP_IT=emoji_1f44d"});
    EXPECT_EQ(model.selection(), std::set<std::string>{idOf("SHIP_IT")});
    EXPECT_EQ(model.rejection(), std::nullopt);
}

TEST_F(SearchAliasesSectionModelTest, ARefusalShowsUntilAClearingStep) {
    draft(rocket, "a b");
    model.commitDraft();
    EXPECT_EQ(model.rejectionMessage(), "An alias cannot contain spaces.");
    // Opening the chooser keeps it; a new draft clears it.
    model.setChooserPresented(true);
    EXPECT_TRUE(model.rejection());
    model.beginDraft(rocket);
    EXPECT_FALSE(model.rejection());
    EXPECT_EQ(model.rejectionMessage(), "");
}

TEST_F(SearchAliasesSectionModelTest, RenameCommitsOnReturnOrFocusLossAndCancelsOnEscape) {
    draft(rocket, "shipit");
    model.commitDraft();
    draft(thumbs, "lgtm");
    model.commitDraft();
    // The id is read once and used for each rename below, so a refused or cancelled rename must
    // leave it valid.
    const auto ship = idOf("shipit");

    // Two rows, or the draft row, start no rename.
    model.beginRename({ship, idOf("lgtm")});
    EXPECT_FALSE(model.editingAliasID());

    model.beginRename({ship});
    EXPECT_EQ(model.draftAlias(), "shipit");
    queue.runUntilIdle();
    EXPECT_EQ(model.focusedAliasID(), ship);
    model.setDraftAlias("lgtm");
    // A rename onto another row's alias is refused, whereas a draft with the same text would have
    // retargeted that row.
    model.commitRename(ship);
    EXPECT_EQ(model.rejectionMessage(), "That alias is already used.");
    EXPECT_EQ(listed(), (std::vector<std::string>{"lgtm=emoji_1f44d", "shipit=emoji_1f680"}));

    model.beginRename({ship});
    queue.runUntilIdle();
    model.setDraftAlias("launch");
    // Cancelling throws the typed "launch" away, and nothing is left of the earlier rejection.
    model.cancelRename();
    EXPECT_FALSE(model.rejection());
    EXPECT_EQ(listed(), (std::vector<std::string>{"lgtm=emoji_1f44d", "shipit=emoji_1f680"}));

    // A click elsewhere takes the focus away: that saves.
    model.beginRename({ship});
    queue.runUntilIdle();
    model.setDraftAlias("launch");
    model.setFocusedAliasID(std::nullopt);
    EXPECT_FALSE(model.editingAliasID());
    EXPECT_EQ(listed(), (std::vector<std::string>{"launch=emoji_1f680", "lgtm=emoji_1f44d"}));
}

TEST_F(SearchAliasesSectionModelTest, FocusLeavingTheDraftCommitsItOnce) {
    draft(rocket, "shipit");
    model.setFocusedAliasID(std::nullopt);
    EXPECT_EQ(listed(), std::vector<std::string>{"shipit=emoji_1f680"});
    // Committing clears the focus as well, which must not count as another loss of focus and store
    // or report the alias twice.
    EXPECT_EQ(reported.all.size(), 1U);
}

TEST_F(SearchAliasesSectionModelTest, EscapeDropsTheDraftAndItsSelection) {
    draft(rocket, "shipit");
    model.cancelDraft();
    EXPECT_FALSE(model.draft());
    EXPECT_TRUE(model.selection().empty());
    EXPECT_TRUE(listed().empty());
}

TEST_F(SearchAliasesSectionModelTest, RemovingKeepsTheDraftRowWithItsText) {
    draft(rocket, "shipit");
    model.commitDraft();
    draft(thumbs, "lg");
    model.setSelection({idOf("shipit"), model.draft()->id});
    // The selection mixes a stored alias with the draft. Just the stored one is deleted, yet the
    // whole selection is cleared.
    model.removeSelection();
    EXPECT_TRUE(listed().empty());
    ASSERT_TRUE(model.draft());
    EXPECT_EQ(model.draft()->text, "lg");
    EXPECT_TRUE(model.selection().empty());
}

TEST_F(SearchAliasesSectionModelTest, APendingRequestOpensADraftReportedAsFromTheEmojiMenu) {
    Property<std::optional<Emoji>> pending{std::optional<Emoji>(rocket)};
    // Takes the emoji out of the property, so one request cannot open a second draft.
    model.consumePendingAlias(pending);
    EXPECT_EQ(pending.value(), std::nullopt);
    ASSERT_TRUE(model.draft());
    EXPECT_EQ(model.draft()->emoji.id, rocket.id);
    // The source stays with the draft until the commit, where it replaces the usual settings
    // source in the report.
    EXPECT_EQ(model.draftSource(), AnalyticsSource::emojiMenu);
    model.setDraftText("shipit");
    model.commitDraft();
    EXPECT_EQ(reported.all,
              (std::vector<Reported>{{AnalyticsCustomization::customAliases, AnalyticsChange::add,
                                      AnalyticsSource::emojiMenu, 1}}));
    // Nothing pending: nothing happens.
    model.consumePendingAlias(pending);
    EXPECT_FALSE(model.draft());
}

} // namespace
} // namespace tavlo
