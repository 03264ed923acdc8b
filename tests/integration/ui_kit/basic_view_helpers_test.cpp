/*
 * Covers three small view helpers: the ring around a selected control, a wrapper that wipes its
 * content in and out, and a text field with its own focus ring. Ring colours are read from pixels
 * painted into an image, while positions and heights are read from live widgets.
 * FixedMotionPreference(true) makes changes reach their end within the call; where it is not
 * passed, the tests wait with a time limit. Tests that depend on focus or an active window
 * activate the window and wait for it first.
 */
#include "ui_kit/view/control_selection_ring.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "integration/ui_kit/ui_kit_fixture.h"
#include "picker_ui/motion_preference.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/reveal.h"
#include "ui_kit/view/styled_text_field.h"

namespace tavlo {
namespace {

// The colour the ring paints around a 40 x 40 control with corner radius 0, sampled on its line
// at the middle of the top edge (3 points out).
QColor ringColourAt(const QWidget &owner) {
    // The control covers 10 to 50 on both axes, which leaves a margin of 10 for the ring. The top
    // edge is at y 10, so 3 points out is y 7, and the middle is x 10 + 40 / 2 = 30.
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ControlSelectionRing::paint(painter, owner, QRectF(10, 10, 40, 40), 0);
    // The painter must be finished with the image before its pixels are read.
    painter.end();
    return image.pixelColor(30, 7);
}

TEST(ControlSelectionRing, IsGreyInAnInactiveWindowAndAccentColouredInAnActiveOne) {
    test::kitApplication();
    QWidget window;
    test::applyKitScheme(window, false);
    window.resize(100, 100);
    window.show();
    // The window is shown but not yet activated. The grey case has to come first, since the same
    // window is then activated for the accent colour.
    ASSERT_FALSE(KitColors::appearsActive(window));
    EXPECT_EQ(ringColourAt(window).rgb(), KitColors::unemphasizedSelection(false).rgb());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(ringColourAt(window).rgb(), QColor(10, 122, 255).rgb());
}

TEST(ControlSelectionRing, KeepsRoundCornersForASquareControl) {
    test::kitApplication();
    QWidget owner;
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ControlSelectionRing::paint(painter, owner, QRectF(10, 10, 40, 40), 0);
    painter.end();
    // A square ring would paint the corner 3 points out; the radius-3 curve leaves it clear.
    EXPECT_EQ(image.pixelColor(6, 6).alpha(), 0);
    // The middle of the left edge, 3 points out. Paint here shows that the corner above is clear
    // because of the curve, not because nothing was drawn.
    EXPECT_GT(image.pixelColor(7, 30).alpha(), 0);
}

TEST(ControlSelectionRing, OverlayFollowsItsControlAndLetsClicksThrough) {
    test::kitApplication();
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Go"), &window);
    button->setGeometry(20, 20, 80, 30);
    // Declared after the window, so the ring is gone before the window deletes the button it
    // refers to.
    ControlSelectionRing ring(*button, 6);
    window.show();
    // The ring reaches 5 points past the button on each side: 20 - 5 = 15 for the origin, 80 + 10
    // = 90 wide and 30 + 10 = 40 high.
    EXPECT_EQ(ring.geometry(), QRect(15, 15, 90, 40));
    button->move(40, 50);
    // Nothing is called on the ring after the move; it follows by itself, to 40 - 5 = 35 and 50 -
    // 5 = 45.
    EXPECT_EQ(ring.geometry(), QRect(35, 45, 90, 40));
    EXPECT_TRUE(ring.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(Reveal, StartsVisibleWithoutATransitionAndWipesEachWay) {
    test::kitApplication();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Hint text"));
    // A fixed height makes the fully revealed height known, whatever the font.
    label->setFixedHeight(40);
    auto *reveal = new Reveal(label, true);
    layout->addWidget(reveal);
    window.show();
    EXPECT_EQ(reveal->progress(), 1);
    EXPECT_EQ(reveal->height(), 40);

    reveal->setRevealed(false);
    // Disabled and closed to clicks at once, still present while it wipes away.
    EXPECT_FALSE(label->isEnabled());
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(reveal->isPresented());
    // The content counts as present until the wipe has ended, and only then are its height 0 and
    // the label hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reveal->isPresented(); }, 2000));
    EXPECT_EQ(reveal->height(), 0);
    EXPECT_FALSE(label->isVisible());

    reveal->setRevealed(true);
    EXPECT_TRUE(label->isEnabled());
    // Read straight after the call: the label is usable again while the wipe is still on its way
    // to 1.
    EXPECT_LT(reveal->progress(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reveal->progress() == 1; }, 2000));
    EXPECT_EQ(reveal->height(), 40);
}

TEST(Reveal, ChangesAtOnceUnderReducedMotion) {
    test::kitApplication();
    // Passed on by address, so it is declared before the reveal and outlives it.
    FixedMotionPreference motion(true);
    auto *label = new QLabel(QStringLiteral("Hint"));
    label->setFixedHeight(30);
    Reveal reveal(label, false, &motion);
    EXPECT_FALSE(reveal.isPresented());
    // The hint is checked instead of the height, as this reveal is never shown or laid out.
    EXPECT_EQ(reveal.sizeHint().height(), 0);
    reveal.setRevealed(true);
    // No waiting here: under reduced motion the end value must be there when setRevealed()
    // returns.
    EXPECT_EQ(reveal.progress(), 1);
    reveal.setRevealed(false);
    EXPECT_EQ(reveal.progress(), 0);
    EXPECT_FALSE(reveal.isPresented());
}

// One row of expected metrics for a control size. The name becomes the end of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct FieldSizeCase {
    const char *name;
    StyledTextField::ControlSize size;
    int fontSize;
    int height;
    int padding;
    int radius;
};

class StyledTextFieldMetricsTest : public testing::TestWithParam<FieldSizeCase> {};

TEST_P(StyledTextFieldMetricsTest, DerivesItsMetricsFromTheControlSize) {
    const auto &row = GetParam();
    const auto metrics = StyledTextField::metricsFor(row.size);
    EXPECT_EQ(metrics.fontSize, row.fontSize);
    EXPECT_EQ(metrics.height, row.height);
    EXPECT_EQ(metrics.horizontalPadding, row.padding);
    EXPECT_EQ(metrics.cornerRadius, row.radius);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StyledTextFieldMetricsTest,
    testing::Values(FieldSizeCase{"regular", StyledTextField::ControlSize::regular, 15, 28, 8, 7},
                    FieldSizeCase{"large", StyledTextField::ControlSize::large, 24, 61, 14, 16}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(StyledTextField, ClickInThePaddingFocusesTheFieldAndTheRingSettlesIn) {
    test::kitApplication();
    // Declared before the window, so it outlives the field that is given its address.
    FixedMotionPreference motion(true);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QPushButton(QStringLiteral("Other"));
    auto *field = new StyledTextField(QStringLiteral("Your e-mail"),
                                      StyledTextField::ControlSize::large, &motion);
    layout->addWidget(other);
    layout->addWidget(field);
    window.resize(320, 140);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus starts elsewhere, so that the click causes a real change. The spy is made after
    // this step and therefore counts the click's change alone.
    other->setFocus();
    QSignalSpy focusSpy(field, &StyledTextField::focusChanged);
    // 6 points in from the left edge: the ring room plus the padding, left of the text.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(6, field->height() / 2));
    EXPECT_TRUE(field->isFieldFocused());
    // With reduced motion the ring is at its end value at once, and it drops to 0 just as directly
    // when the focus leaves.
    EXPECT_EQ(field->ringProgress(), 1);
    ASSERT_EQ(focusSpy.count(), 1);
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Your e-mail"));
    EXPECT_EQ(field->lineEdit()->accessibleName(), QStringLiteral("Your e-mail"));
    other->setFocus();
    EXPECT_EQ(field->ringProgress(), 0);
}

TEST(StyledTextField, Screenshots) {
    test::kitApplication();
    FixedMotionPreference motion(true);
    for (const bool dark : {false, true}) {
        QWidget window;
        test::applyKitScheme(window, dark);
        auto *layout = new QVBoxLayout(&window);
        auto *empty = new StyledTextField(QStringLiteral("Your e-mail (optional)"),
                                          StyledTextField::ControlSize::regular, &motion);
        auto *filled = new StyledTextField(QStringLiteral("Practice here"),
                                           StyledTextField::ControlSize::large, &motion);
        filled->setText(QStringLiteral("Type ;smile"));
        layout->addWidget(empty);
        layout->addWidget(filled);
        window.resize(360, 150);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        // Only the second field takes the focus, so one picture shows a field at rest beside a
        // focused one. It is taken even if the window did not become active in time.
        filled->lineEdit()->setFocus();
        test::saveKitScreenshot(window, dark ? "styled_text_field_dark" : "styled_text_field_light");
    }
}

} // namespace
} // namespace tavlo
