/*
 * Gives a test a directory that lives as long as the object, and a separate function that waits
 * for a condition by polling.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace tavlo {

// A folder of its own for the running test, named after it and removed afterwards.
class TemporaryFolder {
public:
    // Must be created while a test is running, because the folder takes its name from the current
    // test. The process id keeps parallel runs apart; the suffix separates two folders within one
    // test.
    explicit TemporaryFolder(const std::string &suffix = "") {
        path_ = std::filesystem::temp_directory_path() /
                ("tavlo-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix);
        // Clears what an earlier process with the same id may have left.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        // The overload with an error code does not throw on a failed removal, which would end the
        // program from a destructor.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    // A copy would delete the folder while the other object still uses it.
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    void write(const std::filesystem::path &relative, const std::string &content) const {
        std::filesystem::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << content;
    }

private:
    std::filesystem::path path_;
};

// Polls `done` until it holds or the patience runs out; no fixed sleep.
inline bool eventually(const std::function<bool()> &done,
                       std::chrono::milliseconds patience = std::chrono::seconds{10}) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        ::poll(nullptr, 0, 5);
    }
    // A last check catches a condition that came true during the final pause, and gives one check
    // even with zero patience.
    return done();
}

} // namespace tavlo
