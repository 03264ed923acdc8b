/*
 * Builds the accessibility permission guide panel over a plain model and checks its window flags,
 * its texts and that no visible label is cut off. The model is driven by hand: a test sets its
 * properties and reads the panel's texts straight afterwards, without turning the event loop.
 * Screenshots are taken under both palettes; that changes the palette of the one application the
 * tests share, so it is put back after each round.
 */
#include "onboarding/view/accessibility_permission_guide_panel.h"

#include <QLabel>
#include <QPushButton>

#include "integration/onboarding/onboarding_view_fixture.h"

namespace tavlo {
namespace {

using Instructions = AccessibilityPermissionGuideInstructions;

// Every wrapped text of the panel gets the height its lines need: none is clipped or overlapped.
void expectNoTextClipped(const AccessibilityPermissionGuidePanel &panel) {
    for (const auto *label : panel.findChildren<QLabel *>()) {
        // Hidden labels are skipped since their height need not come from a finished layout. The
        // panel must be shown before this runs, or the loop checks nothing and passes.
        if (label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
}

TEST(AccessibilityPermissionGuidePanel, NeverTakesTheKeyboardAndStaysOnTop) {
    test::onboardingApplication();
    AccessibilityPermissionGuideModel model;
    AccessibilityPermissionGuidePanel panel(model, {}, true);
    const auto flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Window types overlap in their bits (Qt::SplashScreen contains all those of Qt::Tool), so the
    // whole masked value is compared instead of testing one flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(AccessibilityPermissionGuidePanel, SaysWhatWasDoneAndWhatIsLeftLightAndDark) {
    test::onboardingApplication();
    AccessibilityPermissionGuideModel model;
    int closes = 0;
    AccessibilityPermissionGuidePanel panel(
        model, [&] { ++closes; }, true);
    panel.show();
    EXPECT_TRUE(panel.headline().contains("now on"));
    EXPECT_TRUE(panel.body().contains("whole desktop"));
    EXPECT_TRUE(panel.body().contains("restart"));
    EXPECT_FALSE(panel.showsTip());
    expectNoTextClipped(panel);
    for (const bool dark : {false, true}) {
        test::applyDesktopScheme(panel, dark);
        test::saveScreenshot(panel, std::string("permission-guide-switched-on") +
                                        (dark ? "-dark" : "-light"));
    }
    QApplication::setPalette(QPalette());
    // The open panel must follow the model; it is not built again for the new instructions or the
    // tip.
    model.instructions.set(Instructions::turnOnManually);
    model.showsTroubleshootingTip.set(true);
    EXPECT_EQ(panel.headline(), "Turn on assistive technologies");
    EXPECT_TRUE(panel.showsTip());
    // The tip and the new instructions change the texts, so the heights are measured a second
    // time.
    expectNoTextClipped(panel);
    for (const bool dark : {false, true}) {
        test::applyDesktopScheme(panel, dark);
        test::saveScreenshot(panel, std::string("permission-guide-fallback-tip") +
                                        (dark ? "-dark" : "-light"));
    }
    QApplication::setPalette(QPalette());
    panel.findChild<QPushButton *>("guideClose")->click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(panel.sessionNotice().isEmpty());
}

TEST(AccessibilityPermissionGuidePanel, SaysOnceWhichApplicationsAWaylandSessionServes) {
    test::onboardingApplication();
    AccessibilityPermissionGuideModel model;
    const auto notice =
        QStringLiteral("Wayland session: only applications running under XWayland are served");
    AccessibilityPermissionGuidePanel panel(model, {}, true, notice);
    panel.show();
    EXPECT_EQ(panel.sessionNotice(), notice);
    // The notice has a place of its own; a mention in the body as well would say it twice.
    EXPECT_FALSE(panel.body().contains("Wayland"));
    expectNoTextClipped(panel);
    for (const bool dark : {false, true}) {
        test::applyDesktopScheme(panel, dark);
        test::saveScreenshot(panel,
                             std::string("permission-guide-wayland") + (dark ? "-dark" : "-light"));
    }
    QApplication::setPalette(QPalette());
}

} // namespace
} // namespace tavlo
