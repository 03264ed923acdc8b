#pragma once

#include "app/desktop_services.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_emoji_insertion.h"
#include "support/fake_event_tap_host.h"
#include "support/fake_accessibility_bus.h"
#include "support/fake_launch_at_login_service.h"
#include "support/fake_outside_click_monitor.h"
#include "support/fake_popover_manager.h"
#include "support/fake_trust.h"
#include "support/fake_workspace.h"

#include <memory>
#include <vector>

namespace tavlo {

// A desktop for the composition root: fakes for the accessibility bus, the window manager, the
// trust poll and the keyboard hook, and makers that hand out a recording picker and insertion the
// test can reach (`popover`, `insertion`, `hosts`). Set `checker.trusted` before building the model.
// Main thread of the test.
class FakeDesktopServices {
public:
    FakeDesktopServices()
        : services_{accessibility,
                    workspace,
                    checker,
                    poller,
                    &verifier,
                    outsideClicks,
                    [this](std::function<void()> layoutChanged, SyntheticKeyLedger &) -> std::unique_ptr<EventTapHosting> {
                        layoutChanges.push_back(std::move(layoutChanged));
                        auto host = std::make_unique<FakeEventTapHost>();
                        hosts.push_back(host.get());
                        return host;
                    },
                    [this] { return layouts; },
                    [this] {
                        ++typingKeyboardReads;
                        return std::shared_ptr<const KeyboardProximity>();
                    },
                    RelaunchHooks{},
                    [this](EmojiInsertionInputs inputs) -> std::unique_ptr<EmojiInserting> {
                        didInsert = std::move(inputs.didInsert);
                        auto made = std::make_unique<FakeEmojiInsertion>();
                        insertion = made.get();
                        return made;
                    },
                    [this](PopoverManagerInputs inputs) -> std::unique_ptr<PopoverManaging> {
                        search = std::move(inputs.search);
                        auto made = std::make_unique<FakePopoverManager>();
                        popover = made.get();
                        return made;
                    },
                    &launchAtLogin,
                    &accessibilityBus} {}
    FakeDesktopServices(const FakeDesktopServices &) = delete;
    FakeDesktopServices &operator=(const FakeDesktopServices &) = delete;

    [[nodiscard]] DesktopServices &services() { return services_; }

    FakeAccessibilityPlatform accessibility;
    FakeWorkspace workspace;
    FakePermissionChecker checker{false};
    FakeTrustPoller poller;
    FakeEventTapAccessVerifier verifier;
    FakeOutsideClickMonitor outsideClicks;
    FakeLaunchAtLoginService launchAtLogin;
    FakeAccessibilityBus accessibilityBus;
    // What the makers handed out (owned by the model).
    FakePopoverManager *popover = nullptr;
    FakeEmojiInsertion *insertion = nullptr;
    std::vector<FakeEventTapHost *> hosts;
    // What the keyboard layout readers answer; `layoutChanges` holds each hook's change report.
    CommandShortcutKeys::Layouts layouts;
    int typingKeyboardReads = 0;
    std::vector<std::function<void()>> layoutChanges;
    std::function<void(const Emoji &, const std::optional<std::string> &)> didInsert;
    std::function<std::vector<SearchResult>(std::string_view, std::size_t)> search;

private:
    DesktopServices services_;
};

} // namespace tavlo
