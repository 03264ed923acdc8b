#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/app/application_process.h"
#include "support/desktop_harness.h"

namespace tavlo::e2e {

// The program started as a user starts it, with its configuration, state and cache below `root`
// and the onboarding done. Applications started beside it keep theirs in "home", "app-config" and
// "app-cache" below the same root.
class ProgramOnDesktop {
public:
    using Pump = std::function<bool(const std::function<bool()> &, std::chrono::milliseconds)>;

    explicit ProgramOnDesktop(std::filesystem::path root) : root_(std::move(root)) {
        for (const auto *name :
             {"config/io.orvane.tavlo", "state", "cache", "home", "app-config", "app-cache"}) {
            std::filesystem::create_directories(root_ / name);
        }
        std::ofstream(root_ / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1})";
    }

    // Starts it and waits until its keyboard hook is up ("tap.start" reaches the log, flushed every
    // 5 s).
    void start(const Pump &pump, std::chrono::milliseconds patience) {
        launch();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        waitUntilWatching(pump, patience);
    }
    // The two halves of start(), for a test that starts an application meanwhile.
    void launch() {
        const auto root = root_.string();
        process_ = std::make_unique<ApplicationProcess>(
            std::vector<std::string>{TAVLO_EXECUTABLE},
            std::vector<std::string>{
                "XDG_CONFIG_HOME=" + root + "/config", "XDG_STATE_HOME=" + root + "/state",
                "XDG_CACHE_HOME=" + root + "/cache", "TAVLO_RESOURCES=" TAVLO_RESOURCES_DIR},
            root_ / "tavlo.log");
        ASSERT_GT(process_->pid(), 0);
    }
    void waitUntilWatching(const Pump &pump, std::chrono::milliseconds patience) {
        ASSERT_TRUE(process_);
        ASSERT_TRUE(
            pump([&] { return readFile(logFile()).find("\"tap.start\"") != std::string::npos; },
                 patience))
            << "the program never started watching the keyboard\n"
            << process_->output();
    }
    // SIGTERM ends it as a session end does; its log is complete afterwards.
    void stop() { process_.reset(); }

    [[nodiscard]] pid_t pid() const { return process_ ? process_->pid() : -1; }
    [[nodiscard]] std::filesystem::path logFile() const {
        return root_ / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
    }
    // What it saw of the focus, the session and the insertion, for a failed test.
    void printLog() const {
        std::istringstream lines(readFile(logFile()));
        for (std::string line; std::getline(lines, line);) {
            for (const auto *name :
                 {"\"focus.", "\"trigger.", "\"insert.", "\"picker.", "\"anchor."}) {
                if (line.find(std::string("\"name\":") + name) != std::string::npos) {
                    std::cout << line << "\n";
                    break;
                }
            }
        }
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<ApplicationProcess> process_;
};

} // namespace tavlo::e2e
