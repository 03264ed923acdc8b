#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug_log/debug_log.h"
#include "foundation/clock.h"

namespace tavlo {

// The still picture of the program and the system at the head of every debug report. A plain value:
// the snapshot provider fills one, the report renders it. Strings are taken as they are.
struct DebugSnapshot {
    struct Application {
        std::string bundleIdentifier;
        std::string version;
        std::int64_t build = 0;
        std::string channel; // "debug", "beta" or "release"
        std::string configuration;
        WallTime launchedAt;
        friend bool operator==(const Application &, const Application &) = default;
    };

    // The computer and its user settings, as ready-made display strings. Named `mac` for the
    // record's shape; here it describes the Linux system.
    struct Mac {
        std::string operatingSystem;
        std::string architecture;
        // The user's locale identifier (en_US); the report also groups the emoji count by it.
        std::string locale;
        std::vector<std::string> preferredLanguages;
        std::string inputSource;
        std::string appearance;   // "light", "dark" or "unknown"
        std::string thermalState; // "nominal", "fair", "serious", "critical" or "unknown"
        friend bool operator==(const Mac &, const Mac &) = default;
    };

    struct Display {
        DebugRect frame;        // points, top-left origin at the primary display
        DebugRect visibleFrame; // without the panels and the taskbar
        double scale = 1;
        bool hasMenuBar = false; // the primary display
        // Rectangles compare by origin, size and nullness (the log's rectangle has no equality).
        friend bool operator==(const Display &a, const Display &b) {
            return sameRect(a.frame, b.frame) && sameRect(a.visibleFrame, b.visibleFrame) &&
                   a.scale == b.scale && a.hasMenuBar == b.hasMenuBar;
        }

    private:
        static bool sameRect(const DebugRect &a, const DebugRect &b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
                   a.isNull == b.isNull;
        }
    };

    struct Setting {
        std::string name;
        std::string value;
        friend bool operator==(const Setting &, const Setting &) = default;
    };

    WallTime generatedAt;
    // IANA identifier (Europe/Berlin); every time in the report is shown in this zone.
    std::string timeZone;
    Application application;
    Mac mac;
    std::vector<Display> displays;
    bool isAccessibilityTrusted = false;
    std::int64_t emojiCount = 0;
    std::vector<Setting> settings;
    // Keys are seen only in applications running under XWayland.
    bool isWaylandSession = false;

    friend bool operator==(const DebugSnapshot &, const DebugSnapshot &) = default;
};

// The one choice the user makes about a report: whether sensitive values held in memory are shown.
struct DebugReportOptions {
    bool includesSearchQueries = false;
    friend bool operator==(const DebugReportOptions &, const DebugReportOptions &) = default;
};

// One verdict line of the report's health checks.
struct DebugHealthCheck {
    enum class Status { passed, attention, failed };
    Status status = Status::passed;
    std::string label;
    std::string summary;
    friend bool operator==(const DebugHealthCheck &, const DebugHealthCheck &) = default;
};

} // namespace tavlo
