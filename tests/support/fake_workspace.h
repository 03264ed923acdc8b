/*
 * Stands in for the desktop behind the Workspace port. Queries are answered from public fields
 * that the test fills in, and the per-process ones are looked up by process identifier, with no
 * entry giving an empty answer. Activation is the one event pushed outward, through a signal that
 * observers connect to.
 */
#pragma once

#include "accessibility/workspace.h"

#include <map>

namespace tavlo {

// The frontmost application, window frames and displays as the test sets them; `activate()` tells the
// observers as the desktop does when another window becomes active. Main thread of the test.
class FakeWorkspace final : public Workspace {
public:
    std::optional<FocusedApplication> frontmost;
    std::map<std::int32_t, ScreenRect> windowFrames;
    std::vector<ScreenRect> displays;
    std::map<std::int32_t, std::string> versions;
    std::map<std::int32_t, std::string> folders;
    std::map<std::int32_t, std::string> bundlePaths;
    std::optional<std::uint64_t> focusWindow;
    // Counts lookups of the frontmost application, including those that found none.
    int frontmostCalls = 0;

    std::optional<FocusedApplication> frontmostApplication() override {
        ++frontmostCalls;
        return frontmost;
    }
    // The returned connection stands for this handler's place in the signal; activationObservers
    // shows how many are held.
    Connection observeActivation(std::function<void()> handler) override {
        return activated_.connect(std::move(handler));
    }
    std::optional<std::uint64_t> keyboardFocusWindow() override { return focusWindow; }
    std::optional<ScreenRect> focusedWindowFrame(std::int32_t processIdentifier) override {
        const auto found = windowFrames.find(processIdentifier);
        return found == windowFrames.end() ? std::nullopt : std::optional<ScreenRect>(found->second);
    }
    std::vector<ScreenRect> displayBounds() override { return displays; }
    std::optional<std::string> shortVersion(std::int32_t processIdentifier) override {
        const auto found = versions.find(processIdentifier);
        return found == versions.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // Looks only at the process identifier, so two applications with the same identifier get the
    // same path whatever their other fields say.
    std::optional<std::string> bundlePath(const FocusedApplication &application) override {
        const auto found = bundlePaths.find(application.processIdentifier);
        return found == bundlePaths.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<std::string> installationDirectory(std::int32_t processIdentifier) override {
        const auto found = folders.find(processIdentifier);
        return found == folders.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    // Carries no data and does not touch `frontmost`. Set `frontmost` before calling this, because
    // an observer that asks for the application during the notification gets whatever the field
    // holds then.
    void activate() { activated_.notify(); }
    [[nodiscard]] std::size_t activationObservers() const { return activated_.slotCount(); }

private:
    Signal<> activated_;
};

} // namespace tavlo
