/*
 * Checks routeHeldKey against one table in which each row gives six facts about an arriving key
 * event and the route it must get. The rows fix an order of precedence. A press of the kept key is
 * dropped whatever the device or the hold, a hold then keeps back the rest apart from two
 * exceptions for the replay device, and with no hold the rest passes on.
 */
#include "input/held_key_route.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// During a hold, a press gets through only if it is both ours and from the replay device; a
// physical key that merely matches one of ours is held. A release gets through only from the
// replay device and only if its press was not held, so it cannot overtake that press.
TEST(HeldKeyRoute, AKeptKeyRepeatsToNobodyAndOnlyTheProgramsOwnPressesPassAHold) {
    struct Case {
        std::string_view name;
        HeldKeyArrival arrival;
        HeldKeyRoute route;
    };
    // press, keptKey, fromReplayDevice, ours, holding, pressHeld
    const std::vector<Case> cases{
        {"the kept Return repeating while held", {true, true, false, false, true, false},
         HeldKeyRoute::drop},
        {"the kept Return repeating after the hold", {true, true, false, false, false, false},
         HeldKeyRoute::drop},
        {"the kept Return repeating through XTEST", {true, true, true, false, true, false},
         HeldKeyRoute::drop},
        {"the kept Return's release while held", {false, true, false, false, true, false},
         HeldKeyRoute::hold},
        {"the kept Return's release after the hold", {false, true, false, false, false, false},
         HeldKeyRoute::passOn},
        {"a letter on a physical keyboard while held", {true, false, false, false, true, false},
         HeldKeyRoute::hold},
        {"a letter through XTEST while held", {true, false, true, false, true, false},
         HeldKeyRoute::hold},
        {"a release through XTEST, its press held", {false, false, true, false, true, true},
         HeldKeyRoute::hold},
        {"a release through XTEST, its press not held (ours, or before the hold)",
         {false, false, true, false, true, false},
         HeldKeyRoute::passOn},
        {"a release on a physical keyboard, its press not held", {false, false, false, false, true, false},
         HeldKeyRoute::hold},
        {"the program's own press while held", {true, false, true, true, true, false},
         HeldKeyRoute::passOnOurs},
        {"a physical key matching a press of ours", {true, false, false, true, true, false},
         HeldKeyRoute::hold},
        {"a letter after the hold, the Return still down", {true, false, false, false, false, false},
         HeldKeyRoute::passOn},
        {"its release", {false, false, false, false, false, false}, HeldKeyRoute::passOn},
    };
    // EXPECT_EQ lets later rows run after a mismatch, and the trace names the failing row.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(routeHeldKey(c.arrival), c.route);
    }
}

} // namespace
} // namespace tavlo
