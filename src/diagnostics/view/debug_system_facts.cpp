/*
 * Gathers desktop facts for a debug snapshot from Qt and the Linux helpers, and converts Qt's
 * strings and rectangles into the snapshot's own types. The functions keep no state between calls.
 * Those that need a GUI application test qGuiApp first and, without one, leave the appearance
 * "unknown" or the display list empty.
 */
#include "diagnostics/view/debug_system_facts.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QTimeZone>

#include "diagnostics/linux_system_facts.h"

namespace tavlo {

DebugSnapshot::Mac currentDebugSystemFacts() {
    DebugSnapshot::Mac facts;
    facts.operatingSystem = currentLinuxSystemDescription();
    facts.architecture = buildArchitecture();
    const auto locale = QLocale::system();
    facts.locale = locale.name().toStdString();
    for (const auto &language : locale.uiLanguages()) {
        facts.preferredLanguages.push_back(language.toStdString());
    }
    facts.appearance = "unknown";
    if (qGuiApp != nullptr) {
        const auto palette = QGuiApplication::palette();
        const auto window = palette.color(QPalette::Window).lightnessF();
        const auto text = palette.color(QPalette::WindowText).lightnessF();
        // Compares the two lightness values with each other, not with a fixed threshold: window
        // 0.2 with text 0.9 gives "dark", the reverse "light". Equal values tell nothing.
        facts.appearance = window == text ? "unknown" : (window < text ? "dark" : "light");
    }
    facts.thermalState = thermalState();
    return facts;
}

std::vector<DebugSnapshot::Display> currentDebugDisplays() {
    std::vector<DebugSnapshot::Display> displays;
    if (qGuiApp == nullptr) {
        return displays;
    }
    auto screens = QGuiApplication::screens();
    if (auto *primary = QGuiApplication::primaryScreen()) {
        // Taking the primary out before putting it in front keeps it from being listed twice; the
        // loop below relies on this order when it marks index 0 as primary.
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    const auto rect = [](const QRect &r) {
        return DebugRect{static_cast<double>(r.x()), static_cast<double>(r.y()),
                         static_cast<double>(r.width()), static_cast<double>(r.height()),
                         r.isNull()};
    };
    for (int i = 0; i < screens.size(); ++i) {
        const auto *screen = screens[i];
        displays.push_back({rect(screen->geometry()), rect(screen->availableGeometry()),
                            screen->devicePixelRatio(), i == 0});
    }
    return displays;
}

std::string currentDebugTimeZone() {
    const auto id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? std::string("UTC") : id.toStdString();
}

} // namespace tavlo
