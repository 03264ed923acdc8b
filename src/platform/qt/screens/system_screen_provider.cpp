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

} // namespace tavlo
