// The picker window on a real desktop with a window manager: a Qt application in its own process
// keeps the X input focus and the accessibility focus while the picker shows at its caret, the next
// typed letter still reaches its field, the picker draws colour emoji, and a click outside closes
// it. Popups of other clients that map or raise themselves over the picker are answered by raising
// it again, a bounded number of times per request.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "e2e/input/input_desktop.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/popover_window.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/workspace/system_outside_click_monitor.h"
#include "platform/linux/workspace/system_workspace.h"
#include "platform/linux/x11/x11_window_stack_keeper.h"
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

// An override-redirect window of a client of its own over `frame`, as an application's popup
// list: grey, never focused.
class CoveringPopup {
public:
    explicit CoveringPopup(const ScreenRect &frame) : display_(XOpenDisplay(nullptr)) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0xC0C0C0;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), int(frame.x) - 20,
                                int(frame.y) - 20, unsigned(frame.width) + 40,
                                unsigned(frame.height) + 40, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    }
    ~CoveringPopup() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    CoveringPopup(const CoveringPopup &) = delete;
    CoveringPopup &operator=(const CoveringPopup &) = delete;

    // Maps it on top of every window, or raises it there again.
    void raise() {
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    // Whether `window` stands above this popup among the root's children.
    [[nodiscard]] bool isBelow(Window window) { return isStackedAbove(display_, window, window_); }
    // Whether `upper` stands above `lower` among the root's children.
    [[nodiscard]] static bool isStackedAbove(Display *display, Window upper, Window lower) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int upperIndex = -1, lowerIndex = -1;
        if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children,
                       &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) { // bottom to top
                upperIndex = children[i] == upper ? int(i) : upperIndex;
                lowerIndex = children[i] == lower ? int(i) : lowerIndex;
            }
            XFree(children);
        }
        return lowerIndex >= 0 && upperIndex > lowerIndex;
    }
    [[nodiscard]] bool isStackedAbove(Window upper, Window lower) {
        return isStackedAbove(display_, upper, lower);
    }

private:
    Display *display_;
    Window window_ = 0;
};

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
    // Rebuilds the picker with the keeper of its place on top of the stack.
    void keepOnTop() {
        world.makeWindow = PopoverWindow::factory(
            {glyphs, world.motion, world.queue, world.defaults,
             [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); },
             [] { return false; }, &stacking});
        world.build();
    }
    // Colour ink in the first cell of the picker, as the screen shows it.
    [[nodiscard]] int firstCellColour() {
        const auto image = grabPanel();
        int coloured = 0;
        for (int y = 4; y < 60 && y < image.height(); ++y) {
            for (int x = 10; x < 52 && x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                coloured += pixel.hsvSaturation() > 100 && pixel.value() > 80 ? 1 : 0;
            }
        }
        return coloured;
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
    // Outlives the picker's window, which fades out after the test.
    SystemWindowStackKeeper stacking;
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

namespace tavlo {
namespace {

TEST_F(PickerWindowDesktopTest, ComesBackAbovePopupsOfOtherClientsABoundedNumberOfTimes) {
    keepOnTop();
    world.show("smi");
    auto &window = dynamic_cast<PopoverWindow &>(*world.panel().window());
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible() && window.windowOpacity() >= 1; }, 3s));
    pumpFor(200ms);
    const auto picker = static_cast<Window>(window.windowHandle()->winId());
    CoveringPopup popup(world.panel().windowRect());

    // A popup that maps over the picker, and one that raises itself again.
    for (int round = 0; round < 2; ++round) {
        const auto start = std::chrono::steady_clock::now();
        popup.raise();
        EXPECT_TRUE(pumpUntil([&] { return popup.isBelow(picker); }, 2s)) << "round " << round;
        std::printf("round %d: the picker was back on top after %lld us\n", round,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count()));
    }
    pumpFor(100ms);
    EXPECT_GT(firstCellColour(), 100) << "the popup hides the picker";
    if (const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR")) {
        const auto frame = world.panel().windowRect();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, int(frame.x) - 40, int(frame.y) - 40, int(frame.width) + 80,
                         int(frame.height) + 80)
            .toImage()
            .save(QString::fromUtf8(folder) + "/picker-desktop-over-popup.png");
    }

    // The program's own tooltip over the picker stays there.
    {
        QWidget tooltip(nullptr, Qt::ToolTip);
        const auto frame = world.panel().windowRect();
        tooltip.setGeometry(int(frame.x) + 10, int(frame.y) + 10, 80, 30);
        tooltip.show();
        // Qt makes a tooltip's window anew as it shows it: its id is read from the window each
        // time.
        const auto own = [&] { return static_cast<Window>(tooltip.windowHandle()->winId()); };
        EXPECT_TRUE(pumpUntil([&] { return popup.isStackedAbove(own(), picker); }, 2s));
        pumpFor(200ms);
        EXPECT_TRUE(popup.isStackedAbove(own(), picker))
            << "the picker went over the program's own tooltip";
    }
    pumpFor(100ms);

    // A window that answers every raise with its own: the exchange ends with the popup on top
    // after a few raises, until the picker is shown again for the next key.
    const auto raisesBefore = stacking.raiseCount();
    for (int answers = 0; answers < 40 && popup.isBelow(picker); ++answers) {
        popup.raise();
        pumpUntil([&] { return popup.isBelow(picker); }, 200ms);
    }
    pumpFor(200ms);
    EXPECT_FALSE(popup.isBelow(picker));
    EXPECT_LE(stacking.raiseCount() - raisesBefore, 8);
    world.show("smil");
    EXPECT_TRUE(pumpUntil([&] { return popup.isBelow(picker); }, 2s));
    EXPECT_EQ(focusedPid(), target->pid());
    EXPECT_FALSE(window.isActiveWindow());
}

} // namespace
} // namespace tavlo
