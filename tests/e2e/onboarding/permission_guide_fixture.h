/*
 * Wires a permission guide to the real accessibility switch on the session bus, while time and
 * queued work stay under the test's control. Starting the guide runs the factory lambda, which
 * hands the panel over and leaves its address for the test to read.
 */
#pragma once

#include <memory>

#include <QApplication>
#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "onboarding/accessibility_permission_guide.h"
#include "onboarding/view/accessibility_permission_guide_panel.h"
#include "platform/linux/dbus/system_accessibility_permission_checker.h"
#include "platform/linux/dbus/system_accessibility_settings.h"
#include "support/desktop_harness.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo::test {

inline QApplication &guideApplication() {
    // QApplication refers to argc and argv for its whole life, so these must be static.
    static int argc = 1;
    static char name[] = "permission_guide_e2e_tests";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, so each world shares this one.
    static auto *instance = new QApplication(argc, argv);
    return *instance;
}

// The guide as the program builds it, with a settings program that is never found, so the fallback
// stays on screen instead of opening a window.
struct GuideWorld {
    // Comes first because widgets need a living application; the guide comes last, so it is
    // destroyed before what it refers to.
    QApplication &app = guideApplication();
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    SystemAccessibilityPermissionChecker checker;
    SystemAccessibilitySettings settings{checker, {{"tavlo-no-such-settings-program"}}};
    // Not owned: null until the guide asks for a panel, and valid only while that panel lives.
    AccessibilityPermissionGuidePanel *panel = nullptr;
    // An unreadable switch counts as no trust. The lambdas capture this, so a world must stay
    // where it was built.
    AccessibilityPermissionGuide guide{
        {[this] { return checker.isAssistiveTechnologyEnabled().value_or(false); }, settings,
         [this](AccessibilityPermissionGuideModel &model, std::function<void()> close) {
             auto owned =
                 std::make_unique<AccessibilityPermissionGuidePanel>(model, std::move(close), true);
             // Taken before the move below empties the pointer.
             panel = owned.get();
             return std::unique_ptr<AccessibilityPermissionGuidePresenting>(std::move(owned));
         },
         queue, clock, log}};
};

} // namespace tavlo::test
