/*
 * Tests signals and the properties that report changes to observers. A connection object keeps its
 * slot attached, so the tests hold one for as long as delivery is wanted.
 */
#include "foundation/property.h"
#include "foundation/signal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tavlo {

TEST(Signal, DroppedConnectionStopsDelivery) {
    Signal<int> signal;
    std::vector<int> seen;
    {
        const auto connection = signal.connect([&](int value) { seen.push_back(value); });
        signal.notify(1);
    }
    signal.notify(2);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(signal.slotCount(), 0u);
}

TEST(Signal, SlotMayDisconnectAnotherDuringNotify) {
    Signal<> signal;
    int secondCalls = 0;
    // Declared before the first slot, which captures it by reference. The first slot runs first
    // and cuts off the second within the same notify, so the count stays 0.
    Connection second;
    const auto first = signal.connect([&] { second.disconnect(); });
    second = signal.connect([&] { ++secondCalls; });
    signal.notify();
    EXPECT_EQ(secondCalls, 0);
}

TEST(Signal, ConnectionOutlivingSignalIsHarmless) {
    Connection connection;
    {
        Signal<> signal;
        connection = signal.connect([] {});
    }
    // The connection notices that its signal is gone, and disconnecting it then does nothing.
    EXPECT_FALSE(connection.connected());
    connection.disconnect();
}

TEST(Property, NotifiesOnlyOnRealChange) {
    Property<std::string> property{"a"};
    int calls = 0;
    const auto connection = property.observe([&](const std::string &) { ++calls; });
    // The return value tells whether the value changed; an equal one reaches no observer.
    EXPECT_FALSE(property.set("a"));
    EXPECT_TRUE(property.set("b"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(property.value(), "b");
}

TEST(ListProperty, NotifiesOnEveryAssignment) {
    ListProperty<std::vector<int>> list;
    int calls = 0;
    const auto connection = list.observe([&](const std::vector<int> &) { ++calls; });
    list.set({1});
    // The same list again still notifies, as assignments are not compared.
    list.set({1});
    EXPECT_EQ(calls, 2);
}

} // namespace tavlo
