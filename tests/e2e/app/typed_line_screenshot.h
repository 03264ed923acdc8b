#pragma once

// Where the line being typed is drawn, told from the screen's pixels rather than from what the
// application reports (which is what is under test), and where the picker is. Device pixels,
// screen coordinates. Needs Qt's image classes only (no QGuiApplication) and an X display.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <QImage>
#include <QPainter>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/desktop_harness.h"

namespace tavlo::e2e {

struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
    [[nodiscard]] int bottom() const { return y + height; }
};

// The screen's pixels in `area`.
inline QImage grabScreen(const PixelArea &area) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr || area.width <= 0 || area.height <= 0) {
        return {};
    }
    QImage image(area.width, area.height, QImage::Format_RGB32);
    if (XImage *pixels = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                                   static_cast<unsigned>(area.width),
                                   static_cast<unsigned>(area.height), AllPlanes, ZPixmap)) {
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                image.setPixel(x, y, static_cast<QRgb>(XGetPixel(pixels, x, y) | 0xFF000000U));
            }
        }
        XDestroyImage(pixels);
    }
    XCloseDisplay(display);
    return image;
}

// The top and bottom rows (screen y) where two grabs of one area differ: what typing drew.
struct ChangedRows {
    int top = 0, bottom = 0;
};
inline std::optional<ChangedRows> changedRows(const QImage &before, const QImage &after,
                                              const PixelArea &area) {
    if (before.size() != after.size() || before.isNull()) {
        return std::nullopt;
    }
    std::optional<ChangedRows> rows;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                if (!rows) {
                    rows = ChangedRows{area.y + y, area.y + y};
                }
                rows->bottom = area.y + y;
                break;
            }
        }
    }
    return rows;
}

// A window's area from xwininfo, or its largest visible window of a process.
inline std::optional<PixelArea> windowArea(const std::string &window) {
    std::istringstream info(commandOutput("xwininfo -id " + window + " 2>/dev/null"));
    PixelArea area;
    int found = 0;
    for (std::string line; std::getline(info, line);) {
        const auto value = [&](std::string_view key, int &into) {
            if (const auto at = line.find(key); at != std::string::npos) {
                into = std::stoi(line.substr(at + key.size()));
                ++found;
            }
        };
        value("Absolute upper-left X:", area.x);
        value("Absolute upper-left Y:", area.y);
        value("Width:", area.width);
        value("Height:", area.height);
    }
    return found == 4 ? std::optional(area) : std::nullopt;
}
inline std::optional<PixelArea> largestWindowOf(int pid) {
    std::istringstream windows(commandOutput("xdotool search --onlyvisible --pid " +
                                             std::to_string(pid) + " 2>/dev/null"));
    std::optional<PixelArea> largest;
    for (std::string window; std::getline(windows, window);) {
        const auto area = windowArea(window);
        if (area && (!largest || area->width * area->height > largest->width * largest->height)) {
            largest = area;
        }
    }
    return largest;
}

// Saves the screen around `window` and `picker` to the screenshot folder, for a person to look at:
// the typed line's rows are marked red at the left edge, the picker's top edge blue.
inline void saveTypedLineScreenshot(const std::string &name, const PixelArea &window,
                                    const PixelArea &picker, const ChangedRows &line) {
    const int top = std::min(window.y, picker.y);
    const int bottom = std::max(window.bottom(), picker.bottom());
    const int left = std::min(window.x, picker.x);
    const int right = std::max(window.x + window.width, picker.x + picker.width);
    auto image = grabScreen({left, top, right - left, bottom - top});
    if (image.isNull()) {
        return;
    }
    QPainter painter(&image);
    painter.fillRect(0, line.top - top, 6, line.bottom - line.top + 1, Qt::red);
    painter.fillRect(picker.x - left, picker.y - top, picker.width, 2, Qt::blue);
    painter.end();
    std::filesystem::path folder = TAVLO_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((folder / (name + ".png")).string()));
}

// Types `word` on the line the caret is on (what that draws is the line), then `trigger`, and
// expects the picker that shows to stay clear of the line: its top at or below the line's bottom,
// or, flipped, its bottom at or above the line's top. Status bars (the window's last 60 pixels)
// change with each key and are left out. `typed(text)` types and waits until the field shows it;
// `pause` waits while events are handled.
template <typename Typed, typename Pause>
void expectPickerClearOfTypedLine(const std::string &name, int applicationPid, int programPid,
                                  const std::string &word, const std::string &trigger, Typed typed,
                                  Pause pause) {
    using namespace std::chrono_literals;
    const auto window = largestWindowOf(applicationPid);
    ASSERT_TRUE(window) << "no window of the application";
    const PixelArea area{window->x, window->y, window->width, std::max(0, window->height - 60)};
    const auto before = grabScreen(area);
    ASSERT_TRUE(typed(word)) << word;
    pause(400ms);
    const auto line = changedRows(before, grabScreen(area), area);
    ASSERT_TRUE(line) << "typing drew nothing";
    ASSERT_TRUE(typed(trigger)) << trigger;
    std::optional<PixelArea> picker;
    for (int i = 0; i < 50 && !picker; ++i) {
        pause(100ms);
        picker = largestWindowOf(programPid);
    }
    ASSERT_TRUE(picker) << "the picker never showed";
    // Its first frame may still be settling.
    pause(300ms);
    picker = largestWindowOf(programPid);
    ASSERT_TRUE(picker) << "the picker closed";
    saveTypedLineScreenshot(name, *window, *picker, *line);
    EXPECT_TRUE(picker->y > line->bottom || picker->bottom() <= line->top)
        << "the picker (top " << picker->y << ", bottom " << picker->bottom()
        << ") covers the typed line (rows " << line->top << " to " << line->bottom << ")";
}

} // namespace tavlo::e2e
