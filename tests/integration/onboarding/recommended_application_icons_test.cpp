/*
 * Checks the row of application icons on the exclusions page, first as a bare widget and then
 * inside a whole onboarding window. Time comes from a manual clock, so the strip's offset is an
 * exact number: it moves 24 points a second, and a test reads it right after advancing the clock.
 * The window tests change the step or the list through the world's state, let the waiting events
 * run, and then fetch the icons from the current page again, because a page shown anew may hold a
 * different widget.
 */
#include "onboarding/view/recommended_application_icons.h"

#include <string>

#include <QPushButton>
#include <gtest/gtest.h>

#include "integration/onboarding/onboarding_view_fixture.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using Step = OnboardingState::Step;

// Hands out the six known entries in turn and, past the sixth, adds the index to the identifier:
// applications(8) ends with "code-6" and "org.gnome.Terminal-7". Identifiers stay distinct while
// names repeat, and the count of "Terminal" below relies on both.
std::vector<DisabledApplication> applications(std::size_t count) {
    const std::vector<DisabledApplication> known{
        {"code", "Visual Studio Code", std::nullopt},
        {"org.gnome.Terminal", "Terminal", std::nullopt},
        {"org.kde.konsole", "Konsole", std::nullopt},
        {"org.gnome.TextEditor", "Text Editor", std::nullopt},
        {"emacs", "Emacs", std::nullopt},
        {"xterm", "XTerm", std::nullopt}};
    std::vector<DisabledApplication> made;
    for (std::size_t i = 0; i < count; ++i) {
        auto application = known[i % known.size()];
        if (i >= known.size()) {
            application.bundleIdentifier += "-" + std::to_string(i);
        }
        made.push_back(application);
    }
    return made;
}

// Looks only inside the page shown now and gives null if it has no such widget. The result is good
// for that page, so ask again after a change of step.
RecommendedApplicationIcons *iconsOf(OnboardingWindow &window) {
    return window.currentPage()->findChild<RecommendedApplicationIcons *>();
}

TEST(RecommendedApplicationIcons, FewApplicationsOrReducedMotionMakeAStillRow) {
    // Qt needs its application object before the first widget is made, and this test builds a
    // widget without a world.
    test::onboardingApplication();
    struct Case {
        std::size_t count;
        bool reduceMotion;
        bool scrolls;
    };
    // The first two cases sit on either side of the limit: four icons stand still, five scroll.
    // Twenty would scroll too, but reduced motion outweighs the count.
    for (const auto &c : {Case{4, false, false}, Case{5, false, true}, Case{20, true, false}}) {
        ManualClock clock;
        RecommendedApplicationIcons icons(applications(c.count), c.reduceMotion, clock);
        icons.resize(600, 58);
        icons.show();
        EXPECT_EQ(icons.isAnimating(), c.scrolls) << c.count << " applications";
        clock.advance(2s);
        EXPECT_EQ(icons.offset(), c.scrolls ? 48 : 0) << c.count << " applications";
        if (!c.scrolls) {
            // Icons of 58 with gaps of 22, however wide that gets.
            const auto count = static_cast<int>(c.count);
            // Four icons give 4 × 58 + 3 × 22 = 298. Twenty give 1578, far more than the 600 the
            // widget was resized to, so the hint does not depend on the actual width.
            EXPECT_EQ(icons.sizeHint().width(), count * 58 + (count - 1) * 22);
        }
        // "Terminal" stands at index 1, 7, 13 and 19. Whole-number division gives 8 / 6 = 1 for
        // four entries, 9 / 6 = 1 for five and 24 / 6 = 4 for twenty.
        EXPECT_EQ(icons.accessibleDescription().count(QStringLiteral("Terminal")),
                  static_cast<qsizetype>((c.count + 4) / 6))
            << "each application is named once";
    }
}

TEST(RecommendedApplicationIcons, StripScrollsByTheClockOnlyWhileShown) {
    test::OnboardingWorld world(applications(6), false, false);
    world.trusted.set(true);
    auto &window = *world.window;
    window.show();
    world.state->goToStep(Step::appExclusions);
    QApplication::processEvents();
    auto *icons = iconsOf(window);
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->layout(), RecommendedApplicationLayout::marquee);
    EXPECT_TRUE(icons->isAnimating());
    EXPECT_EQ(icons->offset(), 0);
    world.clock.advance(10s);
    EXPECT_DOUBLE_EQ(icons->offset(), 240);
    world.clock.advance(10s);
    // Twenty seconds make 480 points, and 480 - 468 = 12. The moving strip counts 78 for each
    // icon, not the 80 (58 + 22) of the still row.
    EXPECT_DOUBLE_EQ(icons->offset(), 12) << "480 points wrap at 6 × 78";

    world.clock.advance(1500ms);
    for (const bool dark : {false, true}) {
        test::applyScheme(window, dark);
        // Going away and back shows the step anew. A strip that kept its old start would have
        // reached 120 by the end of the loop; one that starts again has only the last 1.5 s behind
        // it, 36 points.
        world.state->goToStep(Step::privacy);
        world.state->goToStep(Step::appExclusions);
        QApplication::processEvents();
        world.clock.advance(1500ms);
        test::saveScreenshot(window, std::string("onboarding-appExclusions-marquee") +
                                         (dark ? "-dark" : "-light"));
    }
    icons = iconsOf(window);
    ASSERT_NE(icons, nullptr);
    EXPECT_DOUBLE_EQ(icons->offset(), 36) << "a step shown anew starts its strip again";

    // The clock stands still between hiding and showing, so the unchanged 36 proves that showing
    // did not set a new start, which would have read 0.
    window.hide();
    EXPECT_FALSE(icons->isAnimating()) << "no redraws while not shown";
    window.show();
    EXPECT_TRUE(icons->isAnimating());
    EXPECT_DOUBLE_EQ(icons->offset(), 36) << "showing the same strip again keeps its start";
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// The window is up before the installed applications have been looked up: the exclusions page
// waits without them and cannot be left forward, then fills in when they arrive.
TEST(RecommendedApplicationIcons, TheExclusionsPageFillsInWhenTheLookupArrives) {
    test::OnboardingWorld world{test::OnboardingWorld::LookingUpApplications{}};
    world.trusted.set(true);
    auto &window = *world.window;
    window.show();
    // The dark pass runs last, so the window is still dark for the "arrived" screenshot after the
    // loop.
    for (const bool dark : {false, true}) {
        test::applyScheme(window, dark);
        world.state->goToStep(Step::appExclusions);
        QApplication::processEvents();
        EXPECT_FALSE(window.continueButton()->isEnabled());
        auto *icons = window.currentPage()->findChild<RecommendedApplicationIcons *>();
        ASSERT_NE(icons, nullptr);
        EXPECT_FALSE(icons->accessibleDescription().contains(QStringLiteral("Terminal")));
        test::saveScreenshot(window, std::string("onboarding-appExclusions-lookingUp") +
                                         (dark ? "-dark" : "-light"));
    }

    // The list arrives while the page is already on screen. The icons are fetched anew afterwards,
    // since filling in may replace the widget.
    world.state->setRecommendedApplications(test::OnboardingWorld::twoApplications());
    QApplication::processEvents();
    EXPECT_TRUE(window.continueButton()->isEnabled());
    auto *icons = window.currentPage()->findChild<RecommendedApplicationIcons *>();
    ASSERT_NE(icons, nullptr);
    EXPECT_TRUE(icons->accessibleDescription().contains(QStringLiteral("Terminal")));
    test::saveScreenshot(window, "onboarding-appExclusions-arrived-dark");

    // Nothing found while standing there: on to the privacy step.
    test::OnboardingWorld empty{test::OnboardingWorld::LookingUpApplications{}};
    empty.trusted.set(true);
    empty.window->show();
    empty.state->goToStep(Step::appExclusions);
    // An empty list is an answer, unlike no list yet: the page does not go on waiting, and the
    // window moves forward without a press of the continue button.
    empty.state->setRecommendedApplications({});
    QApplication::processEvents();
    EXPECT_EQ(empty.window->currentPage()->objectName().toStdString(), "step-privacy");
}

} // namespace
} // namespace tavlo
