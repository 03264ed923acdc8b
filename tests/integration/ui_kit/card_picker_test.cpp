/*
 * Tests the card picker, the radio group it is built on and the segmented tabs, by mouse, keyboard
 * and accessibility action. A user's choice goes from a button through a signal to the owner,
 * which stores it and sets it back as the selection; a selection set by the owner sends no signal.
 * OwnedPicker plays that owner for the picker, and signal spies do so for the tabs. Buttons and
 * segments are compared by address to tell reuse from a rebuild.
 */
#include "ui_kit/view/card_picker.h"

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "integration/ui_kit/ui_kit_fixture.h"
#include "ui_kit/view/app_kit_radio_group.h"
#include "ui_kit/view/segmented_tabs.h"

namespace tavlo {
namespace {

// The height test builds on the first value, the button height: 56 + 8 = 64 without captions and
// 56 + 28 = 84 with them.
constexpr CardPickerMetrics kMetrics{56, 12, 12};

// Identifiers are the words one to four and the accessible names "Option one" to "Option four".
// Calls with the same argument give equal options, so a badge on the second is the sole difference
// a test can bring in.
std::vector<CardPicker::Option> fourOptions(std::optional<QString> badgeOnSecond = {}) {
    std::vector<CardPicker::Option> options;
    for (const auto &[id, text] : std::vector<std::pair<QString, QString>>{
             {"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"}}) {
        options.push_back({id, CardPicker::textContent(text, 20), id, "Option " + id, {}});
    }
    options[1].badge = badgeOnSecond;
    return options;
}

// A picker wired like its owners: a choice is written into the owner's value and set back.
struct OwnedPicker {
    // Owns the picker through its layout; the picker pointer below is only borrowed.
    QWidget window;
    CardPicker *picker = nullptr;
    QString value = "one";

    explicit OwnedPicker(bool hasLabel = true) {
        auto *layout = new QVBoxLayout(&window);
        picker = new CardPicker("Numbers", kMetrics, hasLabel);
        layout->addWidget(picker);
        picker->setOptions(fourOptions());
        picker->setSelection(value);
        // The handler captures this. That holds because the QWidget member keeps an OwnedPicker
        // from being copied or moved.
        QObject::connect(picker, &CardPicker::optionChosen, &window, [this](const QString &id) {
            value = id;
            // Choosing alone is not the end of the path: the owner confirms the choice by setting
            // it back.
            picker->setSelection(id);
        });
        window.resize(420, 120);
        window.show();
    }
    [[nodiscard]] SettingsRadioButton *button(int index) const {
        // Looked up at each call, since the picker may have replaced its buttons. An index out of
        // range, negative ones included, throws from at().
        return picker->group()->buttons().at(static_cast<std::size_t>(index));
    }
};

TEST(CardPicker, ClickAnywhereOnACardChoosesItsOption) {
    test::kitApplication();
    OwnedPicker owned;
    QTest::mouseClick(owned.button(2), Qt::LeftButton, {}, owned.button(2)->rect().center());
    EXPECT_EQ(owned.value, "three");
    EXPECT_TRUE(owned.button(2)->isChecked());
    EXPECT_FALSE(owned.button(0)->isChecked());
    // The caption under the card counts as the card.
    QTest::mouseClick(owned.button(3), Qt::LeftButton, {},
                      QPoint(10, owned.button(3)->height() - 3));
    // The point lies 3 above the bottom of an 84 high button, at y 81, well below the 56 of the
    // card itself.
    EXPECT_EQ(owned.value, "four");
}

TEST(CardPicker, HeightIsButtonHeightPlusEightOrPlusTwentyEightWithCaptions) {
    test::kitApplication();
    OwnedPicker withCaptions(true);
    EXPECT_EQ(withCaptions.picker->group()->height(), 84);
    EXPECT_EQ(withCaptions.button(0)->height(), 84);
    OwnedPicker without(false);
    EXPECT_EQ(without.picker->group()->height(), 64);
}

TEST(CardPicker, SelectionChangeRepaintsInPlaceButNewOptionsRebuild) {
    test::kitApplication();
    OwnedPicker owned;
    // Kept for its address alone. The same four identifiers with a badge added keep the buttons,
    // while a new button height, 56 to 60, replaces them.
    const auto *before = owned.button(1);
    owned.picker->setSelection(QString("two"));
    owned.picker->setOptions(fourOptions(QString("Recommended")));
    EXPECT_EQ(owned.button(1), before);
    owned.picker->setMetrics({60, 12, 12});
    EXPECT_NE(owned.button(1), before);
}

TEST(CardPicker, UnknownSelectionRingsNothingAndABadgeIsReadAfterTheLabel) {
    test::kitApplication();
    OwnedPicker owned;
    owned.picker->setOptions(fourOptions(QString("Recommended")));
    // No option has this identifier, so even the card chosen at the start loses its check.
    owned.picker->setSelection(QString("none of them"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(owned.button(i)->isChecked()) << i;
    }
    EXPECT_EQ(owned.button(0)->accessibleName(), "Option one");
    EXPECT_EQ(owned.button(1)->accessibleName(), "Option two, Recommended");
    auto *group = QAccessible::queryAccessibleInterface(owned.picker->group());
    // Fatal, because the lines below go through the pointer.
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Numbers");
    EXPECT_EQ(group->childCount(), 4);
    EXPECT_EQ(group->child(1)->role(), QAccessible::RadioButton);
}

// What a screen reader does: the button's toggle action, which checks it without a click.
void toggleThroughAccessibility(QAbstractButton *button) {
    auto *accessible = QAccessible::queryAccessibleInterface(button);
    // A failed assertion returns from this helper only; the calling test carries on with its own
    // checks.
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

TEST(CardPicker, TheToggleActionChoosesACardAsAClickDoes) {
    test::kitApplication();
    OwnedPicker owned;
    toggleThroughAccessibility(owned.button(2));
    EXPECT_EQ(owned.value, "three");
    EXPECT_TRUE(owned.button(2)->isChecked());
    EXPECT_FALSE(owned.button(0)->isChecked());
    // Setting the selection from the owner's side is not a choice of the user's.
    owned.picker->setSelection(QString("one"));
    // If setSelection() raised optionChosen, the handler would have written "one" here.
    EXPECT_EQ(owned.value, "three");
}

TEST(SegmentedTabs, TheToggleActionSelectsASegmentAndCannotSwitchItOff) {
    test::kitApplication();
    SegmentedTabs tabs("Period");
    tabs.setOptions({{"week", "Week"}, {"month", "Month"}});
    tabs.setSelection(QString("week"));
    // Made after the first selection, so the spy sees nothing but changes that follow.
    QSignalSpy spy(&tabs, &SegmentedTabs::selectionChanged);
    tabs.show();
    toggleThroughAccessibility(tabs.segments()[1]);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "month");
    EXPECT_FALSE(tabs.segments()[0]->isChecked());
    // Toggling the chosen segment again leaves it checked and sends no second signal, so one
    // segment stays chosen.
    toggleThroughAccessibility(tabs.segments()[1]);
    EXPECT_TRUE(tabs.segments()[1]->isChecked());
    EXPECT_EQ(spy.count(), 1);
    tabs.setSelection(QString("week"));
    EXPECT_EQ(spy.count(), 1);
}

TEST(CardPicker, DisabledPickerIgnoresClicks) {
    test::kitApplication();
    OwnedPicker owned;
    owned.picker->setEnabled(false);
    QTest::mouseClick(owned.button(2), Qt::LeftButton, {}, owned.button(2)->rect().center());
    EXPECT_EQ(owned.value, "one");
}

TEST(AppKitRadioGroup, ArrowKeysMoveTheChoiceAndTheFocusWithoutWrapping) {
    test::kitApplication();
    OwnedPicker owned;
    owned.window.activateWindow();
    // Keyboard focus is reported only in an active window, and hasFocus() below relies on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owned.window));
    owned.button(0)->setFocus();

    // The first card is the left end: the key does not wrap round to "four".
    QTest::keyClick(owned.button(0), Qt::Key_Left);
    EXPECT_EQ(owned.value, "one");
    QTest::keyClick(owned.button(0), Qt::Key_Right);
    EXPECT_EQ(owned.value, "two");
    EXPECT_TRUE(owned.button(1)->hasFocus());
    // Down moves like Right and Up like Left, so the choice goes from two to three and back to
    // two.
    QTest::keyClick(owned.button(1), Qt::Key_Down);
    EXPECT_EQ(owned.value, "three");
    QTest::keyClick(owned.button(2), Qt::Key_Up);
    EXPECT_EQ(owned.value, "two");

    // A click chooses without taking the focus from where the keyboard left it.
    owned.button(3)->setFocusPolicy(Qt::TabFocus);
    QTest::mouseClick(owned.button(3), Qt::LeftButton, {}, owned.button(3)->rect().center());
    EXPECT_EQ(owned.value, "four");
    EXPECT_TRUE(owned.button(1)->hasFocus());
    QTest::keyClick(owned.button(1), Qt::Key_Right);
    // The key counts from the focused button, not from the chosen card: index 1 plus 1 is "three",
    // although "four" was chosen.
    EXPECT_EQ(owned.value, "three");
}

TEST(AppKitRadioGroup, DisabledNeighbourStopsTheArrowKey) {
    test::kitApplication();
    OwnedPicker owned;
    owned.button(1)->setEnabled(false);
    owned.button(0)->setFocus();
    // The disabled second card is not skipped; the choice stays on "one" instead of jumping to
    // "three".
    QTest::keyClick(owned.button(0), Qt::Key_Right);
    EXPECT_EQ(owned.value, "one");
}

TEST(AppKitRadioGroup, RebuildWithoutMetricsChangesNothing) {
    test::kitApplication();
    AppKitRadioGroup group;
    // No metrics have been set, so the group makes no buttons and asks for no height.
    group.rebuild({{"a", {}, "A"}});
    EXPECT_TRUE(group.buttons().empty());
    EXPECT_EQ(group.sizeHint().height(), 0);
}

// The mean colour of a segment's face and title in a grab of the tabs.
QColor meanColour(const QImage &image, const QRect &area) {
    // The area must be non-empty and lie inside the image, as the pixel count is the divisor.
    double red = 0, green = 0, blue = 0;
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the inclusive
    // comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
            ++count;
        }
    }
    return QColor::fromRgbF(static_cast<float>(red / count), static_cast<float>(green / count),
                            static_cast<float>(blue / count));
}

TEST(SegmentedTabs, TheChosenSegmentStandsOutInLightAndDark) {
    test::kitApplication();
    for (const bool dark : {false, true}) {
        QWidget window;
        test::applyKitScheme(window, dark);
        auto *layout = new QVBoxLayout(&window);
        auto *tabs = new SegmentedTabs(QStringLiteral("Period"), &window);
        tabs->setOptions({{QStringLiteral("week"), QStringLiteral("This Week")},
                          {QStringLiteral("month"), QStringLiteral("This Month")},
                          {QStringLiteral("allTime"), QStringLiteral("All Time")}});
        tabs->setSelection(QStringLiteral("allTime"));
        layout->addWidget(tabs);
        window.show();
        // Lets pending layout and paint work run before the window is grabbed.
        QApplication::processEvents();
        const auto image = window.grab().toImage();
        const auto area = [&](int index) {
            // The segment's position is turned into window coordinates to match the grab, then
            // drawn in by 3 on each side to keep borders out of the mean.
            const auto geometry = tabs->segments()[static_cast<std::size_t>(index)]->geometry();
            return QRect(tabs->mapTo(&window, geometry.topLeft()), geometry.size())
                .adjusted(3, 3, -3, -3);
        };
        const auto chosen = meanColour(image, area(2));
        const auto other = meanColour(image, area(1));
        // Lightness runs from 0 to 255. The absolute difference lets the chosen segment be the
        // lighter or the darker one, depending on the scheme.
        EXPECT_GT(std::abs(chosen.lightness() - other.lightness()), 25)
            << (dark ? "dark" : "light") << ": " << chosen.name().toStdString() << " vs "
            << other.name().toStdString();
        test::saveKitScreenshot(window, dark ? "segmented_tabs_dark" : "segmented_tabs_light");
    }
}

TEST(SegmentedTabs, ChecksTheBoundValueAndReusesItsSegments) {
    test::kitApplication();
    SegmentedTabs tabs("Period");
    tabs.setOptions({{"week", "Week"}, {"month", "Month"}});
    tabs.setSelection(QString("year"));
    // A selection without a matching option is reported as -1.
    EXPECT_EQ(tabs.selectedSegment(), -1);
    QSignalSpy spy(&tabs, &SegmentedTabs::selectionChanged);
    tabs.show();
    QTest::mouseClick(tabs.segments()[1], Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "month");
    EXPECT_TRUE(tabs.segments()[1]->isChecked());

    auto *first = tabs.segments()[0];
    // The added option now matches "year", so the selection becomes index 2, while the first
    // segment is still the same object.
    tabs.setOptions({{"week", "Week"}, {"month", "Month"}, {"year", "Year"}});
    tabs.setSelection(QString("year"));
    EXPECT_EQ(tabs.segments()[0], first);
    EXPECT_EQ(tabs.segments().size(), 3U);
    EXPECT_EQ(tabs.selectedSegment(), 2);
    EXPECT_EQ(tabs.accessibleName(), "Period");
}

} // namespace
} // namespace tavlo
