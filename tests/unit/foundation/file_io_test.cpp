/*
 * Tests reading foreign files in three steps: the check of a file's kind, size and file system,
 * the lookup of a mount's type in mount table text, and real reads. The first two run as tables of
 * named rows and touch no disk. The real reads work mostly in a temporary folder, where
 * readBeneath opens the folder and supplies this process's own mount table.
 */
#include "foundation/file_io.h"

#include <array>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temporary_folder.h"

namespace tavlo {
namespace {

// The limit is inclusive: a file of 64 bytes is accepted and one of 65 is too large.
constexpr std::size_t kMaximum = 64;
// Passed when a row admits tmpfs alone. The empty list used otherwise admits ext4 too, but still
// refuses the fuse types.
constexpr std::array<std::string_view, 1> kTmpfsOnly{"tmpfs"};

// The facts are plain data, so a row can describe a socket, a block device or a FUSE mount without
// one having to exist.
struct CheckCase {
    std::string_view name;
    ForeignFileFacts facts;
    bool tmpfsOnly;
    std::optional<FileError> expected; // none: accepted
};

class CheckForeignFileTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckForeignFileTest, AcceptsOnlyASmallRegularFileOnAFileSystemTheKernelServes) {
    const auto &row = GetParam();
    // Both arms are written as spans to give the conditional a single type.
    const auto checked =
        checkForeignFile(row.facts, kMaximum,
                         row.tmpfsOnly ? std::span<const std::string_view>(kTmpfsOnly)
                                       : std::span<const std::string_view>());
    // The assertion leaves the test before error() is asked of a result that holds a value.
    if (row.expected) {
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), *row.expected);
    } else {
        EXPECT_TRUE(checked);
    }
}

using Kind = ForeignFileKind;

// The device rows pass the empty list, so their refusal comes from the kind and not from devtmpfs
// missing in a list. The FUSE rows do the same to show that no list is needed to refuse them. The
// names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckForeignFileTest,
    testing::Values(
        CheckCase{"regularOnTmpfs", {Kind::regular, 48, "tmpfs"}, true, std::nullopt},
        CheckCase{
            "regularOfTheLargestSize", {Kind::regular, kMaximum, "tmpfs"}, true, std::nullopt},
        CheckCase{"emptyRegular", {Kind::regular, 0, "tmpfs"}, true, std::nullopt},
        CheckCase{"regularOnADiskWhenAnyWill", {Kind::regular, 48, "ext4"}, false, std::nullopt},
        CheckCase{"tooLarge", {Kind::regular, kMaximum + 1, "tmpfs"}, true, FileError::tooLarge},
        CheckCase{"fifo", {Kind::fifo, 0, "tmpfs"}, true, FileError::unreadable},
        CheckCase{"characterDevice",
                  {Kind::characterDevice, 0, "devtmpfs"},
                  false,
                  FileError::unreadable},
        CheckCase{"blockDevice", {Kind::blockDevice, 0, "devtmpfs"}, false, FileError::unreadable},
        CheckCase{"symbolicLink", {Kind::symbolicLink, 10, "tmpfs"}, true, FileError::unreadable},
        CheckCase{"directory", {Kind::directory, 40, "tmpfs"}, true, FileError::unreadable},
        CheckCase{"socket", {Kind::socket, 0, "tmpfs"}, true, FileError::unreadable},
        CheckCase{"unknownKind", {Kind::unknown, 0, "tmpfs"}, true, FileError::unreadable},
        CheckCase{"fuse", {Kind::regular, 48, "fuse"}, true, FileError::unreadable},
        CheckCase{"fuseEvenWhenAnyWill", {Kind::regular, 48, "fuse"}, false, FileError::unreadable},
        CheckCase{
            "fuseWithASubtype", {Kind::regular, 48, "fuse.sshfs"}, false, FileError::unreadable},
        CheckCase{
            "fuseOverABlockDevice", {Kind::regular, 48, "fuseblk"}, false, FileError::unreadable},
        CheckCase{
            "aDiskWhereOnlyTmpfsWill", {Kind::regular, 48, "ext4"}, true, FileError::unreadable},
        CheckCase{"anOverlayWhereOnlyTmpfsWill",
                  {Kind::regular, 48, "overlay"},
                  true,
                  FileError::unreadable},
        CheckCase{"noFileSystemKnownWhereOnlyTmpfsWill",
                  {Kind::regular, 48, ""},
                  true,
                  FileError::unreadable}),
    [](const auto &row) { return std::string(row.param.name); });

// A mountinfo line starts with the mount's number and has its type right after the lone hyphen.
// The optional fields before the hyphen vary, with none for 126, one for 22 and two for 180, so
// the type has no fixed column. A space in a path is written as \040, which keeps the fields
// separable by spaces.
constexpr std::string_view kMountTable =
    "22 1 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "126 88 0:40 /bindfilet2L5XV//deleted /.flatpak-info ro,nosuid,nodev,relatime - tmpfs tmpfs "
    "rw\n"
    "178 147 0:52 / /.flatpak-info rw,nosuid,nodev,relatime - fuse stall rw,user_id=0,group_id=0\n"
    "180 147 0:53 / /home/a\\040b rw master:1 shared:3 - fuse.sshfs host:/ rw\n"
    "181 147 0:54 / /broken rw\n";

struct MountCase {
    std::string_view name;
    std::uint64_t mount;
    std::optional<std::string> expected;
};

class FileSystemOfMountTest : public testing::TestWithParam<MountCase> {};

TEST_P(FileSystemOfMountTest, ReadsTheTypeAfterTheSeparator) {
    EXPECT_EQ(fileSystemOfMount(kMountTable, GetParam().mount), GetParam().expected);
}

// The number 1 begins 126, 178, 180 and 181 and is also the parent in the first line, yet it must
// find nothing: the whole first field has to match. A line without a separator gives no type, just
// as an unlisted mount does.
INSTANTIATE_TEST_SUITE_P(
    Mounts, FileSystemOfMountTest,
    testing::Values(MountCase{"first", 22, "proc"}, MountCase{"boundData", 126, "tmpfs"},
                    MountCase{"fuse", 178, "fuse"},
                    MountCase{"optionalFieldsAndAnEscapedSpace", 180, "fuse.sshfs"},
                    MountCase{"noSeparator", 181, std::nullopt},
                    MountCase{"aNumberThatOnlyStartsAnother", 1, std::nullopt},
                    MountCase{"notListed", 999, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// Reads beneath a folder of this process, its own mount table naming the mounts.
Expected<std::string, FileError> readBeneath(const std::filesystem::path &folder,
                                             std::string_view name) {
    // O_PATH yields a descriptor that only names the folder, enough to look up entries beneath it.
    // The check is an EXPECT because an ASSERT cannot return from a function that has a result.
    const int directory = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(directory, 0);
    // The result is held in a local so the descriptor can be closed after the read. The empty list
    // at the end lets the temporary folder lie on tmpfs or on a disk.
    auto contents = readForeignFileBeneath(directory, name, kMaximum,
                                           [] {
                                               const auto table = readForeignFile(
                                                   "/proc/self/mountinfo", 4 * 1024 * 1024);
                                               // A table that cannot be read becomes an empty
                                               // optional, which the read treats as an unknown file
                                               // system and refuses.
                                               return table ? std::optional(*table) : std::nullopt;
                                           },
                                           {});
    ::close(directory);
    return contents;
}

TEST(ReadForeignFileBeneath, ReadsOnlyASmallRegularFileAndOpensNothingElse) {
    TemporaryFolder folder;
    // The unnamed stream closes at the end of the statement, so the text is in the file before it
    // is read. This good read comes first to show that later refusals are due to the entry and not
    // to the folder.
    std::ofstream(folder.path() / "info") << "[Application]\n";
    EXPECT_EQ(readBeneath(folder.path(), "info").value(), "[Application]\n");

    // Not known to the kernel's caches, a missing name reads as unreadable rather than missing.
    EXPECT_FALSE(readBeneath(folder.path(), "missing"));
    // The target is the file just read, so only the link itself can be the reason for the refusal.
    std::filesystem::create_symlink(folder.path() / "info", folder.path() / "link");
    EXPECT_EQ(readBeneath(folder.path(), "link").error(), FileError::unreadable);
    std::filesystem::create_directory(folder.path() / "inner");
    std::filesystem::create_symlink("../info", folder.path() / "inner" / "up");
    EXPECT_EQ(readBeneath(folder.path(), "inner/up").error(), FileError::unreadable)
        << "a link on the way";
    // The name leads to an existing, readable file; it is refused for leaving the folder it was
    // asked beneath.
    EXPECT_EQ(readBeneath(folder.path() / "inner", "../info").error(), FileError::unreadable)
        << "above the folder";
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(readBeneath(folder.path(), "pipe").error(), FileError::unreadable);
    std::ofstream(folder.path() / "large") << std::string(kMaximum + 1, '#');
    EXPECT_EQ(readBeneath(folder.path(), "large").error(), FileError::tooLarge);
    // A device is refused before it is opened (opening one may act: a tape rewinds).
    EXPECT_EQ(readBeneath("/dev", "null").error(), FileError::unreadable);
}

TEST(ReadForeignFileBeneath, AFileSystemTheTableDoesNotNameIsRefused) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "info") << "[Application]\n";
    const int directory = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    // The empty list would admit a disk, so this refusal rests on the type being unknown.
    EXPECT_EQ(readForeignFileBeneath(directory, "info", kMaximum,
                                     [] { return std::optional<std::string>(); }, {})
                  .error(),
              FileError::unreadable);
    // A null provider counts as one that has no table and must not be called.
    EXPECT_EQ(readForeignFileBeneath(directory, "info", kMaximum, nullptr, {}).error(),
              FileError::unreadable);
    ::close(directory);
}

TEST(ReadForeignFile, RefusesADeviceAndALink) {
    TemporaryFolder folder;
    std::filesystem::create_symlink("/dev/zero", folder.path() / "zero");
    EXPECT_EQ(readForeignFile(folder.path() / "zero", kMaximum).error(), FileError::unreadable);
    EXPECT_EQ(readForeignFile("/dev/zero", kMaximum).error(), FileError::unreadable);
    // Files under /proc report a size of 0, so the reader cannot rely on the reported size to know
    // how much will come.
    EXPECT_TRUE(readForeignFile("/proc/self/stat", 4096))
        << "a file whose size is not known before reading";
}

} // namespace
} // namespace tavlo
