// The program killed by SIGSEGV on the end-to-end desktop; its next start reports the crash to a
// local server standing in for the reporting service, with consent, and deletes it unsent without.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "diagnostics/reporter/envelope.h"
#include "support/desktop_harness.h"
#include "support/local_http_server.h"

// Both tests run the real executable twice under one temporary root and one server, so the second
// start finds what the first left behind. crashTheProgram covers the first run, from stored
// consent to death by signal. The test then starts the program again and judges it by two things:
// the events the server received and whether a .crash file remains. program_ holds the pid of the
// child still to be reaped and returns to -1 afterwards, which TearDown relies on.
extern char **environ;

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// The 7 is the project at the end of the DSN built in startProgram; the two must change together
// or requests miss this route.
constexpr const char *kEnvelopePath = "/api/7/envelope/";

class ProgramCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the end-to-end desktop";
        }
        ASSERT_TRUE(server.isRunning());
        server.route(kEnvelopePath, {200, {}, "{}"});
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-crash-e2e-XXXXXX").string();
        // mkdtemp replaces the X's in place, so root_ can take the path only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "config" / "io.orvane.tavlo");
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when program_ is still -1; kill with -1 would
        // signal every process this user may signal.
        if (program_ > 0) {
            ::kill(program_, SIGKILL);
            ::waitpid(program_, nullptr, 0);
        }
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }

    void storeConsent(bool diagnosticData) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a start follows. A second call replaces the earlier choice.
        std::ofstream(root_ / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1, "telemetryConsent.usageAnalytics": false, )"
            << R"("telemetryConsent.diagnosticData": )" << (diagnosticData ? "true" : "false")
            << "}";
    }
    [[nodiscard]] std::filesystem::path reporterFolder() const {
        return root_ / "cache" / "io.orvane.tavlo" / "CrashReporter";
    }
    [[nodiscard]] bool hasCrashRecord() const {
        std::error_code error;
        // A folder that does not exist yet sets the error and gives an empty loop, so the answer
        // is false.
        for (const auto &file : std::filesystem::directory_iterator(reporterFolder(), error)) {
            if (file.path().extension() == ".crash") {
                return true;
            }
        }
        return false;
    }

    // The variables are set in the test's own environment because the child inherits it through
    // environ. Both starts get the same folders and port.
    void startProgram() {
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("TAVLO_RESOURCES", TAVLO_RESOURCES_DIR, 1);
        const auto dsn = "http://publickey@127.0.0.1:" + std::to_string(server.port()) + "/7";
        ::setenv("TAVLO_CRASH_DSN", dsn.c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(TAVLO_EXECUTABLE), nullptr};
        ASSERT_EQ(
            ::posix_spawn(&program_, TAVLO_EXECUTABLE, nullptr, nullptr, argv.data(), environ), 0);
        ::unsetenv("TAVLO_CRASH_DSN");
    }
    // Waits up to `patience` for the condition, checking every few milliseconds.
    static bool eventually(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        // One last check counts a condition that came true during the final sleep.
        return done();
    }
    // Every event item the server received.
    [[nodiscard]] std::vector<Json> events() const {
        std::vector<Json> found;
        for (const auto &request : server.requests()) {
            const auto envelope = Envelope::parse(request.body);
            if (!envelope) {
                continue;
            }
            for (const auto &item : envelope->items) {
                // Envelopes can carry other kinds of item; counting those would break the
                // expectation of exactly one event.
                if (item.header["type"] == "event") {
                    if (auto json = parseJson(item.payload)) {
                        found.push_back(std::move(*json));
                    }
                }
            }
        }
        return found;
    }
    // Starts the program with consent, waits until its crash handler is in place, and kills it.
    void crashTheProgram() {
        storeConsent(true);
        startProgram();
        ASSERT_TRUE(eventually([&] { return hasCrashRecord(); }, 40s))
            << "the crash handler was never installed";
        // The file's presence alone does not show that startup has settled, so the signal waits a
        // little longer.
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(::kill(program_, SIGSEGV), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(program_, &status, 0), program_);
        // The pid is reaped and may be reused, so TearDown must not signal it.
        program_ = -1;
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "the default action ends the program";
        ASSERT_TRUE(hasCrashRecord());
    }
    void stopProgram() {
        ::kill(program_, SIGTERM);
        ::waitpid(program_, nullptr, 0);
        program_ = -1;
    }

    LocalHttpServer server;
    std::filesystem::path root_;
    pid_t program_ = -1;
};

TEST_F(ProgramCrashTest, WithConsentTheNextStartDeliversOneCrashEventWithItsStack) {
    crashTheProgram();
    const auto before = events().size();
    // The crashing run itself must send nothing; delivery belongs to the next start.
    EXPECT_EQ(before, 0U);

    startProgram();
    ASSERT_TRUE(eventually([&] { return !events().empty(); }, 40s)) << "no crash event arrived";
    // The wait above ends at the first event; this extra second lets a duplicate arrive and fail
    // the count.
    std::this_thread::sleep_for(1s);
    stopProgram();

    const auto received = events();
    ASSERT_EQ(received.size(), 1U);
    const auto &event = received[0];
    EXPECT_EQ(event["level"], "fatal");
    const auto &exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "SIGSEGV");
    EXPECT_EQ(exception["mechanism"]["type"], "signalhandler");
    const auto &frames = exception["stacktrace"]["frames"];
    EXPECT_GE(frames.size(), 3U) << frames.dump();
    ASSERT_TRUE(event.contains("debug_meta"));
    bool programImage = false;
    for (const auto &image : event["debug_meta"]["images"]) {
        const auto file = image["code_file"].get<std::string>();
        EXPECT_EQ(file.find('/'), std::string::npos) << "paths leave only as file names: " << file;
        // One image that is the program and has a code_id is enough, while the path check applies
        // to every image.
        programImage |= file == "tavlo" && image.contains("code_id");
    }
    EXPECT_TRUE(programImage);
    EXPECT_FALSE(event.contains("user"));
    EXPECT_FALSE(event.contains("server_name"));
    // This is checked after stopProgram because a running program with consent keeps a record file
    // of its own.
    EXPECT_FALSE(hasCrashRecord()) << "a clean quit leaves no record";
}

TEST_F(ProgramCrashTest, WithoutConsentTheNextStartDeletesTheCrashUnsent) {
    crashTheProgram();
    storeConsent(false);

    startProgram();
    ASSERT_TRUE(eventually([&] { return !hasCrashRecord(); }, 40s)) << "the record was kept";
    // An absence cannot be waited for, so a late request gets three seconds to show up.
    std::this_thread::sleep_for(3s);
    stopProgram();

    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(hasCrashRecord());
}

} // namespace
} // namespace tavlo
