#include "accessibility/own_key_grab_flicker.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// A focus event on something that takes no text keeps the field only as the flicker of our own grab:
// soon after it, in the field's own window. A real move to a control of another window of the same
// application, or one long after any grab, takes the focus.
struct FlickerCase {
    std::string_view name;
    FocusEventAtField event;
    bool sameWindow;
    bool keepsField;
};

class OwnKeyGrabFlickerTest : public testing::TestWithParam<FlickerCase> {};

TEST_P(OwnKeyGrabFlickerTest, KeepsTheFieldOnlyForItsOwnGrabsFlicker) {
    const auto &row = GetParam();
    int windowReads = 0;
    EXPECT_EQ(isOwnKeyGrabFlicker(row.event,
                                  [&] {
                                      ++windowReads;
                                      return row.sameWindow;
                                  }),
              row.keepsField);
    EXPECT_LE(windowReads, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OwnKeyGrabFlickerTest,
    testing::Values(FlickerCase{"panelRightAfterTheGrab", {true, true, false, false, 30ms}, true, true},
                    FlickerCase{"rootPaneAtTheBound", {true, true, false, false, 500ms}, true, true},
                    FlickerCase{"longAfterTheGrab", {true, true, false, false, 900ms}, true, false},
                    FlickerCase{"noGrabEver", {true, true, false, false, std::nullopt}, true, false},
                    FlickerCase{"itemViewCellAnnouncedLongAfter", {true, true, false, true, 5s}, true,
                                true},
                    FlickerCase{"itemViewCellOfAnotherWindow", {true, true, false, true, 5s}, false,
                                false},
                    FlickerCase{"controlOfAnotherWindow", {true, true, false, false, 30ms}, false,
                                false},
                    FlickerCase{"anotherField", {true, true, true, false, 30ms}, true, false},
                    FlickerCase{"fieldNoLongerFocused", {false, true, false, false, 30ms}, true,
                                false},
                    FlickerCase{"focusedElementTakesNoText", {true, false, false, false, 30ms}, true,
                                false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(OwnKeyGrabFlicker, TheWindowIsReadOnlyForAnEventThatMayBeTheFlicker) {
    int windowReads = 0;
    const auto read = [&] {
        ++windowReads;
        return true;
    };
    EXPECT_FALSE(isOwnKeyGrabFlicker({true, true, false, false, 2s}, read));
    EXPECT_FALSE(isOwnKeyGrabFlicker({true, true, true, false, 10ms}, read));
    EXPECT_EQ(windowReads, 0);
}

} // namespace
} // namespace tavlo
