// The picker window on a real desktop with a window manager: a Qt application in its own process
// keeps the X input focus and the accessibility focus while the picker shows at its caret, the next
// typed letter still reaches its field, the picker draws colour emoji, and a click outside closes it.
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "e2e/input/input_desktop.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/popover_window.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_outside_click_monitor.h"
#include "platform/linux/workspace/system_workspace.h"
#include "platform/qt/screens/system_screen_provider.h"
#include "unit/picker_ui/picker_ui_world.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::PickerWorld;

QApplication &application() {
    static int argc = 1;
    static char name[] = "picker_window_e2e_tests";
    static char *argv[] = {name, nullptr};
    // Never destroyed: among the exit handlers it would race the toolkit's static devices.
    static auto *app = new QApplication(argc, argv);
    return *app;
}

[[nodiscard]] std::string command(const std::string &line) {
    std::string output;
    if (auto *pipe = ::popen(line.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

Emoji colourEmoji(int number) {
    static const char *const texts[] = {"\U0001F604", "\U0001F60A", "\U0001F642", "\U0001F389"};
    Emoji emoji("1F60" + std::to_string(number), texts[(number - 1) % 4], "smile " + std::to_string(number));
    emoji.group = 0;
    emoji.order = number;
    return emoji;
}

class PickerWindowDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        application();
        statePath = std::string(std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "/tmp") +
                    "/picker-window-target-state";
        ::setenv("TARGET_STATE_FILE", statePath.c_str(), 1);
        ASSERT_TRUE(keyboard.isAvailable());
        target = std::make_unique<e2e::Target>(TAVLO_TARGET_QT);
        ASSERT_TRUE(pumpUntil([&] { return target->sawLine("READY"); }, 10s));
        ASSERT_TRUE(platform.isAvailable());
        ASSERT_TRUE(pumpUntil([&] { return focusedPid() == target->pid(); }, 10s));

        world.emojiFor = colourEmoji;
        world.answers["smi"] = {1, 2, 3};
        world.answers["smil"] = {1, 2};
        world.screens.list = systemScreens.screens();
        world.clickMonitor = &clickMonitor;
        world.makeWindow = PopoverWindow::factory(
            {glyphs, world.motion, world.queue, world.defaults,
             [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); },
             [] { return false; }});
        world.build();
    }

    void TearDown() override {
        if (world.manager) {
            world.manager->hide();
        }
        pumpFor(200ms);
        target.reset();
    }

    // The process of the window holding the X input focus.
    [[nodiscard]] std::int64_t focusedPid() {
        const auto text = command("xdotool getwindowfocus getwindowpid 2>/dev/null");
        return text.empty() ? 0 : std::atoll(text.c_str());
    }
    [[nodiscard]] std::string targetLine() {
        std::ifstream file(statePath);
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind("line=", 0) == 0) {
                return line.substr(5);
            }
        }
        return {};
    }
    void pumpOnce() {
        AtspiAccessibility::processPendingEvents();
        pumped.runDue();
        world.queue.advance(5ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    bool pumpUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
        return waitUntil([this] { pumpOnce(); }, condition, limit);
    }
    void pumpFor(std::chrono::milliseconds duration) {
        pumpUntil([] { return false; }, duration);
    }
    [[nodiscard]] TriggerAnchor caretAnchor() {
        const auto element = provider.focusedElement();
        return anchorResolver.resolve(static_cast<std::int32_t>(target->pid()), element, ":");
    }
    [[nodiscard]] QImage grabPanel() {
        const auto frame = world.panel().windowRect();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, int(frame.x), int(frame.y), int(frame.width), int(frame.height))
            .toImage();
    }

    std::string statePath;
    e2e::HardwareKeyboard keyboard;
    std::unique_ptr<e2e::Target> target;
    PumpedMainQueue pumped;
    SystemClock clock;
    DebugLog log{clock};
    AtspiAccessibility platform;
    SystemWorkspace workspace{pumped};
    SystemFocusedElementProvider provider{platform, [this] { return workspace.frontmostApplication(); }};
    TriggerAnchorResolver anchorResolver{[this](std::int32_t pid) { return workspace.focusedWindowFrame(pid); },
                                         [this] { return workspace.displayBounds(); }, clock, log};
    SystemScreenProvider systemScreens;
    SystemOutsideClickMonitor clickMonitor{pumped};
    EmojiGlyphCache glyphs;
    PickerWorld world;
};

TEST_F(PickerWindowDesktopTest, ShowsAtTheCaretWithoutTakingFocusAndClosesOnAClickOutside) {
    keyboard.type("hi :smi");
    ASSERT_TRUE(pumpUntil([&] { return targetLine() == "hi :smi"; }, 5s));
    const auto anchor = caretAnchor();
    ASSERT_NE(anchor.source, TriggerAnchor::Source::displayFallback);
    world.show("smi", anchor);
    auto &window = dynamic_cast<PopoverWindow &>(*world.panel().window());
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible() && window.windowOpacity() >= 1; }, 3s));
    pumpFor(400ms);

    // Below the caret: the surface's top 6 points under the caret's bottom (2 of them margin).
    const auto frame = world.panel().windowRect();
    EXPECT_NEAR(frame.y, anchor.rect.maxY() + 6 - 2, 1.0);
    EXPECT_NEAR(frame.x, anchor.rect.x - 2, 1.0);
    EXPECT_EQ(world.state().placementSide().value(), PickerPlacementSide::below);

    // The application keeps the X input focus and the accessibility focus.
    EXPECT_EQ(focusedPid(), target->pid());
    EXPECT_FALSE(window.isActiveWindow());
    const auto element = provider.focusedElement();
    ASSERT_NE(element, nullptr);

    // The next letter still reaches the field.
    keyboard.type("l");
    EXPECT_TRUE(pumpUntil([&] { return targetLine() == "hi :smil"; }, 5s));
    world.show("smil", caretAnchor());
    pumpFor(400ms);

    // A colour emoji is drawn in the first cell: coloured ink, not grey.
    const auto image = grabPanel();
    if (const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR")) {
        image.save(QString::fromUtf8(folder) + "/picker-desktop-strip.png");
    }
    int coloured = 0;
    for (int y = 4; y < 60 && y < image.height(); ++y) {
        for (int x = 10; x < 52 && x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.hsvSaturation() > 100 && pixel.value() > 80) {
                ++coloured;
            }
        }
    }
    EXPECT_GT(coloured, 100) << "the first cell shows no colour glyph";

    // A click on the application's window, outside the picker, closes it.
    ASSERT_TRUE(pumpUntil([&] { return clickMonitor.isRunning(); }, 3s));
    const auto clickX = static_cast<int>(frame.x + frame.width + 40);
    const auto clickY = static_cast<int>(anchor.rect.y - 20);
    (void)command("xdotool mousemove " + std::to_string(clickX) + " " + std::to_string(clickY) + " click 1");
    EXPECT_TRUE(pumpUntil([&] { return world.manager->currentWindow() == nullptr; }, 5s));
    EXPECT_EQ(world.sessionEndRequests, 1);
    EXPECT_EQ(focusedPid(), target->pid());
}

TEST_F(PickerWindowDesktopTest, StandsAboveTheCaretNearTheBottomEdge) {
    const auto screen = QGuiApplication::primaryScreen()->availableGeometry();
    const TriggerAnchor nearBottom{{200, double(screen.bottom() - 40), 2, 16},
                                   TriggerAnchor::Source::renderedCaret};
    world.show("smi", nearBottom);
    auto &window = dynamic_cast<PopoverWindow &>(*world.panel().window());
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }, 3s));
    pumpFor(300ms);
    const auto frame = world.panel().windowRect();
    EXPECT_NEAR(frame.maxY(), nearBottom.rect.y - 6 + 2, 1.0);
    EXPECT_EQ(world.state().placementSide().value(), PickerPlacementSide::above);
    EXPECT_EQ(focusedPid(), target->pid());
}

} // namespace
} // namespace tavlo
