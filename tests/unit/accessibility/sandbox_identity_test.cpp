/*
 * Checks how the application name and instance number of a Flatpak sandbox are taken from its key
 * file, first as pure text and then from disk. A table feeds key files to the parser, where a
 * missing, doubled or malformed part gives no identity instead of a partial one. The disk test
 * then puts different things at one path below a temporary root and ends with a good file, so the
 * refusals before it can be put down to what stood there.
 */
#include "accessibility/sandbox_identity.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temporary_folder.h"

namespace tavlo {
namespace {

constexpr std::string_view kFlatpakInfo = "[Application]\n"
                                          "name=org.gnome.TextEditor\n"
                                          "runtime=runtime/org.gnome.Platform/x86_64/45\n"
                                          "\n"
                                          "[Instance]\n"
                                          "instance-id=1284977393\n"
                                          "branch=stable\n"
                                          "# a comment = not a key\n"
                                          "\n"
                                          "[Context]\n"
                                          "shared=network;ipc;\n"
                                          "sockets=x11;wayland;\n"
                                          "\n"
                                          "[Session Bus Policy]\n"
                                          "org.freedesktop.Flatpak=talk\n";

struct ParseCase {
    std::string_view name;
    // Owns its characters because the row with a NUL inside is built by appending; a plain literal
    // converted to a string would end at the NUL and hide the case.
    std::string keyfile;
    std::optional<SandboxIdentity> expected;
};

class SandboxIdentityParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(SandboxIdentityParseTest, ReadsTheApplicationAndItsRun) {
    EXPECT_EQ(parseSandboxIdentity(GetParam().keyfile), GetParam().expected);
}

// Whitespace around the equals sign and the carriage return before a line feed are dropped, so
// "instance-id= 7\r\n" gives "7". A key counts only in its own group: instance-id under
// [Application] is no instance.
INSTANTIATE_TEST_SUITE_P(
    Keyfiles, SandboxIdentityParseTest,
    testing::Values(
        ParseCase{"asFlatpakWritesIt", std::string(kFlatpakInfo),
                  SandboxIdentity{"org.gnome.TextEditor", "1284977393"}},
        ParseCase{"spacesAroundTheEqualsSignAndWindowsLineEnds",
                  "[Application]\r\nname = org.example.App\r\n[Instance]\r\ninstance-id= 7\r\n",
                  SandboxIdentity{"org.example.App", "7"}},
        ParseCase{"noInstance", "[Application]\nname=org.example.App\n", std::nullopt},
        ParseCase{"theInstanceInAnotherGroup", "[Application]\nname=org.example.App\ninstance-id=7\n", std::nullopt},
        ParseCase{"emptyName", "[Application]\nname=\n[Instance]\ninstance-id=7\n", std::nullopt},
        ParseCase{"nameTwice", "[Application]\nname=org.example.App\nname=org.example.Other\n[Instance]\ninstance-id=7\n",
                  std::nullopt},
        ParseCase{"groupTwice", "[Application]\nname=org.example.App\n[Instance]\ninstance-id=7\n[Application]\nruntime=x\n",
                  std::nullopt},
        ParseCase{"aNameThatIsNoIdentifier", "[Application]\nname=../../etc\n[Instance]\ninstance-id=7\n", std::nullopt},
        ParseCase{"aLineThatIsNoKey", "[Application]\nname=org.example.App\ngarbage\n[Instance]\ninstance-id=7\n",
                  std::nullopt},
        ParseCase{"aNulInside", std::string("[Application]\nname=org.example.App\n[Instance]\ninstance-id=7\n") + '\0' + "x",
                  std::nullopt},
        ParseCase{"empty", "", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(SandboxIdentity, IsReadOnlyFromASmallRegularFileBelowTheRoot) {
    TemporaryFolder folder;
    const auto root = folder.path() / "root";
    std::filesystem::create_directories(root);
    EXPECT_EQ(readSandboxIdentityBelow(root), std::nullopt) << "outside a sandbox";

    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read. The content is valid, so following the link would give an identity.
    std::ofstream(folder.path() / "elsewhere") << kFlatpakInfo;
    std::filesystem::create_symlink(folder.path() / "elsewhere", root / ".flatpak-info");
    EXPECT_EQ(readSandboxIdentityBelow(root), std::nullopt) << "through a link";
    // Removes the link and not its target; mkfifo fails on a path that exists.
    std::filesystem::remove(root / ".flatpak-info");

    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo((root / ".flatpak-info").c_str(), 0600), 0);
    EXPECT_EQ(readSandboxIdentityBelow(root), std::nullopt) << "a pipe is never waited on";
    std::filesystem::remove(root / ".flatpak-info");

    // The padding alone has the maximum size, so the text before it takes the file over the limit.
    std::ofstream(root / ".flatpak-info") << kFlatpakInfo << std::string(kMaximumSandboxInfoSize, '#');
    EXPECT_EQ(readSandboxIdentityBelow(root), std::nullopt) << "too large";

    std::ofstream(root / ".flatpak-info", std::ios::trunc) << kFlatpakInfo;
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(readSandboxIdentityBelow(root), (SandboxIdentity{"org.gnome.TextEditor", "1284977393"}));
}

TEST(SandboxIdentity, NoProcessHasNone) {
    EXPECT_EQ(readSandboxIdentity(0), std::nullopt);
    EXPECT_EQ(readSandboxIdentity(-1), std::nullopt);
}

} // namespace
} // namespace tavlo
