/*
 * Runs the update button on a small host widget and checks its resting circle, its first-time
 * entrance, its hover capsule and its click. A test calls show() once, which builds the button
 * with two callbacks: one answers whether this showing introduces the offer and counts the
 * question, the other counts clicks. The test then compares those counters and the capsule's
 * rectangle, waiting on the event loop where the shape animates.
 */
#include "picker_ui/view/picker_update_offer_button.h"

#include <QTest>

#include <gtest/gtest.h>

#include "integration/picker_browser/picker_browser_fixture.h"

namespace tavlo {
namespace {

using test::applyScheme;

class PickerUpdateOfferButtonTest : public testing::Test {
protected:
    PickerUpdateOfferButtonTest() {
        host.resize(140, 60);
        applyScheme(host, false);
    }

    // The motion preference is set before the button is built, so the first showing already
    // follows it. The host owns the button as its Qt parent, so nothing here deletes it.
    PickerUpdateOfferButton &show(bool introduces, bool reduceMotion = false) {
        motion.setReducesMotion(reduceMotion);
        button = new PickerUpdateOfferButton(
            QStringLiteral("2.4.0"),
            [this, introduces] {
                ++claims;
                return introduces;
            },
            [this] { ++clicks; }, motion, &host);
        button->placeFrame(QPoint(10, 10));
        host.show();
        button->show();
        return *button;
    }

    // Members are initialised in declaration order, so this has to stay above host: a QWidget
    // built without a QApplication aborts the process.
    QApplication &application = test::browserApplication(); // before any widget
    FixedMotionPreference motion{false};
    QWidget host;
    PickerUpdateOfferButton *button = nullptr;
    int claims = 0;
    int clicks = 0;
};

TEST_F(PickerUpdateOfferButtonTest, LaterShowingIsThereAtOnceAsACircle) {
    auto &view = show(false);
    EXPECT_EQ(claims, 1);
    EXPECT_TRUE(view.hasEmerged());
    EXPECT_TRUE(view.isColoured());
    EXPECT_EQ(view.capsuleRect(), QRectF(8, 8, 40, 40));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Update Tavlo to 2.4.0"));
    test::saveScreenshot(host, "update-button-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "update-button-dark");
}

TEST_F(PickerUpdateOfferButtonTest, FirstShowingEmergesFromADotLeftOfItsPlace) {
    auto &view = show(true);
    EXPECT_EQ(claims, 1);
    EXPECT_LT(view.capsuleRect().width(), 40);
    EXPECT_LT(view.capsuleRect().left(), 8);
    QTRY_COMPARE_WITH_TIMEOUT(view.capsuleRect(), QRectF(8, 8, 40, 40), 2000);
}

TEST_F(PickerUpdateOfferButtonTest, ReducedMotionStillClaimsTheIntroduction) {
    auto &view = show(true, true);
    EXPECT_EQ(claims, 1);
    // Compared without waiting: under reduced motion the full circle must stand right after
    // show().
    EXPECT_EQ(view.capsuleRect(), QRectF(8, 8, 40, 40));
}

TEST_F(PickerUpdateOfferButtonTest, HoverWidensIntoACapsuleAndClickRunsTheAction) {
    auto &view = show(false);
    // The centre of the resting circle, which spans 8 to 48 both ways.
    QTest::mouseMove(&view, QPoint(28, 28));
    EXPECT_TRUE(view.isHovering());
    QTRY_VERIFY(view.capsuleRect().width() > 80);
    test::saveScreenshot(host, "update-button-hover-light");
    applyScheme(host, true);
    test::saveScreenshot(host, "update-button-hover-dark");
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(28, 28));
    EXPECT_EQ(clicks, 1);
    // Above the circle's top edge at 8, so this point misses the shape however wide it has grown.
    QTest::mouseMove(&view, QPoint(110, 4));
    EXPECT_FALSE(view.isHovering());
    QTRY_COMPARE(view.capsuleRect().width(), 40.0);
}

} // namespace
} // namespace tavlo
