#include "accessibility/desktop_session.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct SessionCase {
    std::string_view name;
    std::optional<std::string_view> sessionType;
    std::optional<std::string_view> waylandDisplay;
    DesktopSessionType expected;
};

class DesktopSessionTest : public testing::TestWithParam<SessionCase> {};

TEST_P(DesktopSessionTest, TellsTheSessionFromTheEnvironment) {
    EXPECT_EQ(desktopSessionType(GetParam().sessionType, GetParam().waylandDisplay),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopSessionTest,
    testing::Values(
        SessionCase{"waylandSession", "wayland", "wayland-0", DesktopSessionType::wayland},
        SessionCase{"waylandWithoutDisplay", "wayland", std::nullopt, DesktopSessionType::wayland},
        // An X11 session with a nested compositor's socket around is still X11.
        SessionCase{"x11WithNestedWayland", "x11", "wayland-1", DesktopSessionType::x11},
        SessionCase{"noTypeButWaylandDisplay", std::nullopt, "wayland-0",
                    DesktopSessionType::wayland},
        SessionCase{"ttyWithWaylandDisplay", "tty", "wayland-0", DesktopSessionType::wayland},
        SessionCase{"emptyWaylandDisplay", std::nullopt, "", DesktopSessionType::x11},
        SessionCase{"nothingSet", std::nullopt, std::nullopt, DesktopSessionType::x11}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
