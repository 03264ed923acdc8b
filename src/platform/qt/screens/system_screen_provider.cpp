/*
 * Turns Qt's screen list into the program's own rectangles, read afresh at each call so that an
 * added or rescaled monitor shows up in the next one. One class keeps Qt's logical units, the
 * other multiplies sizes by the screen's ratio.
 */
#include "platform/qt/screens/system_screen_provider.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavlo {

namespace {

[[nodiscard]] ScreenRect screenRect(const QRect &rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

} // namespace

std::vector<ScreenGeometry> SystemScreenProvider::screens() const {
    std::vector<ScreenGeometry> result;
    for (const auto *screen : QGuiApplication::screens()) {
        result.push_back({screenRect(screen->geometry()), screenRect(screen->availableGeometry())});
    }
    return result;
}

std::vector<DevicePixelScreen> SystemLogicalPixelMapping::devicePixelScreens() const {
    std::vector<DevicePixelScreen> result;
    for (const auto *screen : QGuiApplication::screens()) {
        const auto geometry = screen->geometry();
        const auto ratio = screen->devicePixelRatio();
        // Only the size is scaled: a 1280x720 screen at (1920, 0) with ratio 1.5 becomes
        // 1920x1080, still at (1920, 0).
        result.push_back({{double(geometry.x()), double(geometry.y()), geometry.width() * ratio,
                           geometry.height() * ratio},
                          ratio});
    }
    return result;
}

} // namespace tavlo
