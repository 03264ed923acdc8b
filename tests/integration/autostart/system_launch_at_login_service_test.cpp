/*
 * Runs the login autostart service against a real temporary config folder, with the desktop entry
 * file as the only state between calls. Registering writes that file, unregistering removes it,
 * and the status is read back from its content, so several tests plant a file by hand first and
 * then ask the service or a controller built on it. The remaining tests cover the static helpers:
 * which program path an entry should name, how that path is written as an Exec value, and how the
 * value is read back.
 */
#include "platform/linux/autostart/system_launch_at_login_service.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ui_kit/launch_at_login_controller.h"

namespace tavlo {
namespace {

using Status = LaunchAtLoginRegistrationStatus;

// Each test gets its own config folder. The autostart folder inside it is deliberately not created
// here, so a test can start with or without it.
class SystemLaunchAtLoginServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // afterwards the same string holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-autostart-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        config_ = pattern;
    }
    void TearDown() override {
        // One test takes the write permission away, and without it nothing inside the folder could
        // be deleted. Restoring it has to come before the removal.
        std::filesystem::permissions(config_, std::filesystem::perms::owner_all);
        std::error_code ignored;
        std::filesystem::remove_all(config_, ignored);
    }
    [[nodiscard]] std::filesystem::path autostart() const { return config_ / "autostart"; }
    [[nodiscard]] std::string entry() const {
        // A missing file gives an empty string instead of an error, so a search in it finds
        // nothing and the expectation fails normally.
        std::ifstream stream(autostart() / "io.orvane.tavlo.desktop");
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }
    std::filesystem::path config_;
};

TEST_F(SystemLaunchAtLoginServiceTest, RegistersAndUnregistersTheEntry) {
    SystemLaunchAtLoginService service(autostart(), "/usr/bin/tavlo");
    EXPECT_EQ(service.status(), Status::notRegistered) << "the folder is made on the first register";
    ASSERT_TRUE(service.registerItem().has_value());
    EXPECT_EQ(service.status(), Status::enabled);
    // The newlines on both sides make this match a whole line, so a longer path or a key that
    // merely ends in Exec does not pass.
    EXPECT_NE(entry().find("\nExec=/usr/bin/tavlo\n"), std::string::npos) << entry();
    ASSERT_TRUE(service.unregisterItem().has_value());
    EXPECT_EQ(service.status(), Status::notRegistered);
    EXPECT_TRUE(service.unregisterItem().has_value()) << "removing what is gone is no error";
}

TEST_F(SystemLaunchAtLoginServiceTest, HiddenEntryCountsAsOff) {
    std::filesystem::create_directories(autostart());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the service looks. The spaces around the equals sign of Hidden are part of the case: the key
    // must still be recognised.
    std::ofstream(autostart() / "io.orvane.tavlo.desktop")
        << "[Desktop Entry]\nType=Application\nExec=/usr/bin/tavlo\nHidden = true\n";
    SystemLaunchAtLoginService service(autostart(), "/usr/bin/tavlo");
    EXPECT_EQ(service.status(), Status::notRegistered);
    LaunchAtLoginController controller(service);
    controller.setEnabled(true);
    EXPECT_EQ(controller.registrationStatus().value(), Status::enabled) << "rewritten without Hidden";
}

TEST_F(SystemLaunchAtLoginServiceTest, ReadOnlyConfigFolderIsUnavailableWithAMessage) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    // Without write permission the folder can still be listed and entered, but no autostart folder
    // can be created in it. The expected status is therefore unavailable, not merely
    // notRegistered.
    std::filesystem::permissions(config_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SystemLaunchAtLoginService service(autostart(), "/usr/bin/tavlo");
    EXPECT_EQ(service.status(), Status::unavailable);
    LaunchAtLoginController controller(service);
    controller.setEnabled(true);
    EXPECT_TRUE(controller.errorMessage().value().has_value());
}

TEST_F(SystemLaunchAtLoginServiceTest, EntryOfAnotherCopyCountsAsOffAndIsReplaced) {
    std::filesystem::create_directories(autostart());
    std::ofstream(autostart() / "io.orvane.tavlo.desktop")
        << "[Desktop Entry]\nType=Application\nExec=\"/home/dev/tavlo/build/src/tavlo\"\n";
    SystemLaunchAtLoginService service(autostart(), "/usr/bin/tavlo");
    EXPECT_EQ(service.status(), Status::notRegistered);
    LaunchAtLoginController controller(service);
    controller.setEnabled(true);
    EXPECT_EQ(controller.registrationStatus().value(), Status::enabled);
    EXPECT_NE(entry().find("\nExec=/usr/bin/tavlo\n"), std::string::npos) << entry();
}

TEST_F(SystemLaunchAtLoginServiceTest, EntryStartingTheProgramWithArgumentsIsOn) {
    std::filesystem::create_directories(autostart());
    // The second group has an Exec line of its own. Only the one under Desktop Entry may count:
    // taking the last Exec of the file would give /bin/sh and report the entry as off.
    std::ofstream(autostart() / "io.orvane.tavlo.desktop")
        << "[Desktop Entry]\nExec=\"/opt/my apps/tavlo\" --quiet\n[Desktop Action "
           "x]\nExec=/bin/sh\n";
    EXPECT_EQ(SystemLaunchAtLoginService(autostart(), "/opt/my apps/tavlo").status(),
              Status::enabled);
    // This is what cutting the quoted value at its first space would leave, so the whole quoted
    // path has to be compared.
    EXPECT_EQ(SystemLaunchAtLoginService(autostart(), "/opt/my").status(), Status::notRegistered);
}

// Only an installed layout (bin/ beside share/tavlo) names itself; a build folder names the
// installed path, so it never puts itself into the login.
TEST_F(SystemLaunchAtLoginServiceTest, ProgramToStartIsTheInstalledOne) {
    const auto prefix = config_ / "prefix";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "tavlo");
    std::filesystem::create_directories(config_ / "build" / "bin");
    const std::filesystem::path installed = "/usr/local/bin/tavlo";
    EXPECT_EQ(SystemLaunchAtLoginService::programToStart(prefix / "bin" / "tavlo", installed),
              prefix / "bin" / "tavlo");
    EXPECT_EQ(
        SystemLaunchAtLoginService::programToStart(config_ / "build" / "src" / "tavlo", installed),
        installed);
    EXPECT_EQ(
        SystemLaunchAtLoginService::programToStart(config_ / "build" / "bin" / "tavlo", installed),
        installed)
        << "a bin folder without the data files beside it is not an installation";
    // An empty path, when the running program's own location is not known, falls back to the
    // installed one.
    EXPECT_EQ(SystemLaunchAtLoginService::programToStart({}, installed), installed);
}

// One row: a path and the Exec value expected for it, where an empty optional means that the path
// cannot be written at all. The views point at string literals, which outlive the tests.
struct ExecCase {
    std::string_view name;
    std::string_view path;
    std::optional<std::string_view> exec;
};

class ExecValueTest : public testing::TestWithParam<ExecCase> {};

// The path stays one argument: quotes around anything a shell or the launcher would read, and the
// string escape of the entry format on top.
TEST_P(ExecValueTest, QuotesThePathAsOneArgument) {
    const auto value = SystemLaunchAtLoginService::execValue(GetParam().path);
    // Stops here on a mismatch, so neither optional is empty when both are dereferenced below.
    ASSERT_EQ(value.has_value(), GetParam().exec.has_value());
    if (value) {
        EXPECT_EQ(*value, *GetParam().exec);
        EXPECT_EQ(SystemLaunchAtLoginService::programOf(*value), GetParam().path)
            << "read back as the same program";
    }
}

TEST(ExecProgramTest, MalformedValuesNameNoProgram) {
    EXPECT_EQ(SystemLaunchAtLoginService::programOf(""), std::nullopt);
    EXPECT_EQ(SystemLaunchAtLoginService::programOf(R"("/tmp/unclosed)"), std::nullopt);
    EXPECT_EQ(SystemLaunchAtLoginService::programOf("/usr/bin/tavlo --x"), "/usr/bin/tavlo");
}

// Two layers of escaping apply. For a"b\c, quoting puts a backslash before the quote and the
// backslash, giving a\"b\\c; the entry format then doubles each backslash, giving a\\"b\\\\c. A
// percent sign is doubled but needs no quotes. Row names become test names, so they hold letters
// only.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExecValueTest,
    testing::Values(ExecCase{"plain", "/opt/tavlo/bin/tavlo", "/opt/tavlo/bin/tavlo"},
                    ExecCase{"space", "/home/a b/tavlo", R"("/home/a b/tavlo")"},
                    ExecCase{"shellText", "/tmp/x;rm -rf $HOME/`id`", R"("/tmp/x;rm -rf \\$HOME/\\`id\\`")"},
                    ExecCase{"quoteAndBackslash", R"(/tmp/a"b\c)", R"("/tmp/a\\"b\\\\c")"},
                    ExecCase{"fieldCode", "/tmp/100%/tavlo", "/tmp/100%%/tavlo"},
                    ExecCase{"newline", "/tmp/a\nExec=evil", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// A line break in the path would begin a new key in the entry. Registration must fail before
// anything is written, so the absence of the file is checked as well as the result.
TEST_F(SystemLaunchAtLoginServiceTest, PathThatNoEntryCanCarryIsRefused) {
    SystemLaunchAtLoginService service(autostart(), "/tmp/a\nX-Evil=1");
    EXPECT_FALSE(service.registerItem().has_value());
    EXPECT_FALSE(std::filesystem::exists(autostart() / "io.orvane.tavlo.desktop"));
}

} // namespace
} // namespace tavlo
