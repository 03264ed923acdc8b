/*
 * Checks how a tooltip bubble sizes itself and what it tells assistive tools. The same long and
 * short texts go through both sizes with a maximum of 280, and only the size hints are compared,
 * so no bubble has to be shown. The accessible name is followed through setting a label, changing
 * the text and removing the label.
 */
#include "ui_kit/view/tooltip_view.h"

#include <gtest/gtest.h>

#include "integration/picker_browser/picker_browser_fixture.h"

namespace tavlo {
namespace {

const QString kLongText = QStringLiteral(
    "A long explanation that certainly does not fit on one line of a small tooltip bubble");

TEST(TooltipView, SmallBubbleHugsShortTextAndStaysOneLineWithinItsMaximum) {
    test::browserApplication();
    TooltipView shortTip(QStringLiteral("Flags"), TooltipSize::small, 280);
    EXPECT_LT(shortTip.sizeHint().width(), 80);
    TooltipView longTip(kLongText, TooltipSize::small, 280);
    // The width stops at the maximum while the height stays that of the one-word bubble, so the
    // long text was not wrapped.
    EXPECT_EQ(longTip.sizeHint().width(), 280);
    EXPECT_EQ(longTip.sizeHint().height(), shortTip.sizeHint().height());
}

TEST(TooltipView, NormalBubbleWrapsAtItsMaximumWidth) {
    test::browserApplication();
    TooltipView oneLine(QStringLiteral("Flags"), TooltipSize::normal, 280);
    TooltipView wrapped(kLongText, TooltipSize::normal, 280);
    EXPECT_LE(wrapped.sizeHint().width(), 280);
    EXPECT_GT(wrapped.sizeHint().height(), oneLine.sizeHint().height());
}

TEST(TooltipView, ReadsItsLabelInsteadOfTheTextWhenGivenOne) {
    test::browserApplication();
    TooltipView tip(QStringLiteral("grinning face"), TooltipSize::small, 280);
    EXPECT_EQ(tip.accessibleName(), QStringLiteral("grinning face"));
    tip.setAccessibilityLabel(QStringLiteral("Selected emoji: grinning face"));
    EXPECT_EQ(tip.accessibleName(), QStringLiteral("Selected emoji: grinning face"));
    tip.setText(QStringLiteral("Flags"));
    // The text changed while the label covered it, so a name remembered from construction would
    // fail here.
    tip.setAccessibilityLabel(std::nullopt);
    EXPECT_EQ(tip.accessibleName(), QStringLiteral("Flags"));
    EXPECT_TRUE(tip.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace tavlo
