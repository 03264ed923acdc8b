/*
 * Reads whole files into strings under a byte cap and replaces files by way of a temporary,
 * reporting failures as FileError values. A file another program controls goes through stages that
 * share one O_PATH descriptor: describe takes kind, size and mount number from it,
 * checkForeignFile judges those facts, and only then does reopenAndRead open the same inode for
 * reading. readForeignFileBeneath also looks up the mount's file-system type before the check,
 * while readForeignFile leaves it blank. Nothing is kept between calls.
 */
#include "foundation/file_io.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavlo {

namespace {

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    // Copying is deleted because two owners would close one number twice, and the second close
    // could hit a descriptor opened since.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        // A failed open leaves a negative number here, so callers wrap the result first and test
        // get() afterwards.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

[[nodiscard]] ForeignFileKind kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return ForeignFileKind::regular;
    case S_IFDIR:
        return ForeignFileKind::directory;
    case S_IFLNK:
        return ForeignFileKind::symbolicLink;
    case S_IFIFO:
        return ForeignFileKind::fifo;
    case S_IFSOCK:
        return ForeignFileKind::socket;
    case S_IFCHR:
        return ForeignFileKind::characterDevice;
    case S_IFBLK:
        return ForeignFileKind::blockDevice;
    default:
        return ForeignFileKind::unknown;
    }
}

// What an O_PATH descriptor's inode is, from the kernel's cache alone: a FUSE file's attributes are
// otherwise asked of its server, which need never answer.
[[nodiscard]] std::optional<std::pair<ForeignFileFacts, std::uint64_t>> describe(int fd) {
    struct statx status {};
    // The empty path with AT_EMPTY_PATH describes the descriptor itself, so no name is looked up
    // again. Success alone does not prove that the mount number was filled in; the kernel says so
    // in stx_mask.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_SIZE | STATX_MNT_ID, &status) != 0 ||
        (status.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    // The file-system type stays blank here, as an inode's attributes do not name it.
    ForeignFileFacts facts;
    facts.kind = kindOf(status.stx_mode);
    facts.size = status.stx_size;
    return std::pair{facts, static_cast<std::uint64_t>(status.stx_mnt_id)};
}

// Reads at most `maxBytes` + 1 bytes of an open descriptor: the size is read, not trusted, as the
// file may grow while it is read.
[[nodiscard]] Expected<std::string, FileError> readUpTo(int fd, std::size_t maxBytes) {
    // The extra byte is what reveals an excess: with a limit of 10 the buffer holds 11, a file of
    // 10 bytes stops at read == 10 and passes, and a longer one fills the buffer and is refused.
    std::string contents(maxBytes + 1, '\0');
    std::size_t read = 0;
    while (read < contents.size()) {
        const auto result = ::read(fd, contents.data() + read, contents.size() - read);
        // A signal arriving before any byte was read is no failure; the read is repeated at the
        // same offset.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            return makeUnexpected(FileError::unreadable);
        }
        if (result == 0) {
            break;
        }
        read += static_cast<std::size_t>(result);
    }
    if (read > maxBytes) {
        return makeUnexpected(FileError::tooLarge);
    }
    contents.resize(read);
    return contents;
}

// Opens for reading the inode an O_PATH descriptor holds, through the descriptor itself, so that
// what was checked is what is read.
[[nodiscard]] Expected<std::string, FileError> reopenAndRead(int pathFd, std::size_t maxBytes) {
    const auto self = "/proc/self/fd/" + std::to_string(pathFd);
    // An O_PATH descriptor cannot be read from, so a second one is opened through its /proc link.
    // That link leads to the held inode even if the name was renamed or replaced meanwhile, so
    // pathFd must stay open until this returns.
    const Descriptor fd(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        return makeUnexpected(FileError::unreadable);
    }
    return readUpTo(fd.get(), maxBytes);
}

} // namespace

std::string_view rawValue(FileError error) {
    switch (error) {
    case FileError::notFound:
        return "notFound";
    case FileError::unreadable:
        return "unreadable";
    case FileError::tooLarge:
        return "tooLarge";
    case FileError::unwritable:
        return "unwritable";
    }
    return "unknown";
}

Expected<std::string, FileError> readFile(const std::filesystem::path &path, std::uintmax_t maxBytes) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A path that cannot be examined, for instance below a folder that may not be searched, also
    // answers notFound.
    if (error || !std::filesystem::exists(status)) {
        return makeUnexpected(FileError::notFound);
    }
    if (!std::filesystem::is_regular_file(status)) {
        return makeUnexpected(FileError::unreadable);
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return makeUnexpected(FileError::unreadable);
    }
    // Compared before the buffer is allocated, so an oversized file costs no memory; a size equal
    // to the limit passes.
    if (size > maxBytes) {
        return makeUnexpected(FileError::tooLarge);
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return makeUnexpected(FileError::unreadable);
    }
    std::string contents(static_cast<std::size_t>(size), '\0');
    stream.read(contents.data(), static_cast<std::streamsize>(size));
    // A file that shrank after it was measured yields fewer bytes, and the zero fill behind them
    // is cut off. One that grew is returned only up to the measured size.
    if (stream.gcount() != static_cast<std::streamsize>(size)) {
        contents.resize(static_cast<std::size_t>(stream.gcount()));
    }
    return contents;
}

Expected<std::string, FileError> readForeignFile(const std::filesystem::path &path, std::size_t maxBytes) {
    // With O_PATH and O_NOFOLLOW together, a symbolic link at the last step opens as the link
    // itself, and its kind then gets it refused.
    const Descriptor fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // errno still belongs to the open, as wrapping the descriptor and reading it back make no
        // system call.
        return makeUnexpected(errno == ENOENT ? FileError::notFound : FileError::unreadable);
    }
    const auto described = describe(fd.get());
    if (!described) {
        return makeUnexpected(FileError::unreadable);
    }
    // With no list given and the type blank, kind and size alone decide here.
    if (const auto checked = checkForeignFile(described->first, maxBytes, {}); !checked) {
        return makeUnexpected(checked.error());
    }
    return reopenAndRead(fd.get(), maxBytes);
}

bool isServedByAProcess(std::string_view fileSystem) {
    // The dot matters: "fuse.sshfs" matches by prefix, while "fusectl" does not.
    return fileSystem == "fuse" || fileSystem == "fuseblk" || fileSystem.starts_with("fuse.");
}

// The order of the tests picks the error, so an oversized directory is unreadable rather than
// tooLarge. A process-served type is refused even when `fileSystems` lists it.
Expected<void, FileError> checkForeignFile(const ForeignFileFacts &facts, std::size_t maxBytes,
                                           std::span<const std::string_view> fileSystems) {
    if (facts.kind != ForeignFileKind::regular) {
        return makeUnexpected(FileError::unreadable);
    }
    if (isServedByAProcess(facts.fileSystem) ||
        (!fileSystems.empty() && std::find(fileSystems.begin(), fileSystems.end(),
                                           facts.fileSystem) == fileSystems.end())) {
        return makeUnexpected(FileError::unreadable);
    }
    if (facts.size > maxBytes) {
        return makeUnexpected(FileError::tooLarge);
    }
    return {};
}

std::optional<std::string> fileSystemOfMount(std::string_view mountTable, std::uint64_t mountId) {
    while (!mountTable.empty()) {
        const auto end = mountTable.find('\n');
        const auto line = mountTable.substr(0, end);
        // A last line without a newline leaves an empty remainder, which ends the loop.
        mountTable =
            end == std::string_view::npos ? std::string_view() : mountTable.substr(end + 1);
        std::uint64_t id = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), id);
        // The end of the line is tested before `rest` is dereferenced, as it may point past the
        // table. The space ensures that the whole first field was the number.
        if (error != std::errc() || id != mountId || rest == line.data() + line.size() ||
            *rest != ' ') {
            continue;
        }
        // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE OPTIONS"; the
        // paths escape their spaces.
        const auto separator = line.find(" - ");
        if (separator == std::string_view::npos) {
            return std::nullopt;
        }
        const auto type = line.substr(separator + 3);
        const auto typeEnd = type.find(' ');
        // A type with no space behind it is accepted, since substr then takes the rest of the
        // line; for "36 35 98:0 / /mnt rw - ext4 /dev/sda rw" and mount 36 the answer is "ext4".
        if (typeEnd == 0 || type.empty()) {
            return std::nullopt;
        }
        return std::string(type.substr(0, typeEnd));
    }
    return std::nullopt;
}

Expected<std::string, FileError>
readForeignFileBeneath(int directory, std::string_view name, std::size_t maxBytes,
                       const std::function<std::optional<std::string>()> &mountTable,
                       std::span<const std::string_view> fileSystems) {
    // Zeroed because openat2 rejects a nonzero mode when no file is being created.
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    // RESOLVE_CACHED: no step of the name is looked up by asking its file system.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_CACHED;
    // A string_view need not end in a null byte, which the system call requires.
    const std::string relative(name);
    const Descriptor fd(
        static_cast<int>(::syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how)));
    if (fd.get() < 0) {
        return makeUnexpected(errno == ENOENT ? FileError::notFound : FileError::unreadable);
    }
    auto described = describe(fd.get());
    if (!described) {
        return makeUnexpected(FileError::unreadable);
    }
    auto &[facts, mountId] = *described;
    // Calling an empty std::function would throw, so a missing reader counts as a missing table
    // and the file is refused.
    const auto table = mountTable ? mountTable() : std::nullopt;
    const auto fileSystem = table ? fileSystemOfMount(*table, mountId) : std::nullopt;
    if (!fileSystem) {
        return makeUnexpected(FileError::unreadable);
    }
    // Must be set before the check, since a blank type would pass when `fileSystems` is empty.
    facts.fileSystem = *fileSystem;
    if (const auto checked = checkForeignFile(facts, maxBytes, fileSystems); !checked) {
        return makeUnexpected(checked.error());
    }
    return reopenAndRead(fd.get(), maxBytes);
}

Expected<void, FileError> writeFileAtomically(const std::filesystem::path &path, std::string_view contents,
                                              std::filesystem::perms permissions) {
    auto temporary = path;
    // The temporary sits in the target's folder because rename cannot cross file systems. The
    // process number keeps two processes writing one path apart: "a.json" becomes "a.json.tmp-42"
    // in process 42.
    temporary += ".tmp-" + std::to_string(::getpid());
    // The umask trims the mode given here, and a leftover temporary keeps its old one, hence the
    // fchmod after writing.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
    if (fd < 0) {
        return makeUnexpected(FileError::unwritable);
    }
    std::size_t written = 0;
    // A write may take only part of the bytes, so the loop continues from where it stopped; empty
    // contents skip it and give an empty file.
    while (written < contents.size()) {
        const auto result = ::write(fd, contents.data() + written, contents.size() - written);
        if (result < 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return makeUnexpected(FileError::unwritable);
        }
        written += static_cast<std::size_t>(result);
    }
    ::fchmod(fd, static_cast<mode_t>(permissions));
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents. The close runs even when the sync failed, so the descriptor is not
    // leaked.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return makeUnexpected(FileError::unwritable);
    }
    return {};
}

bool createPrivateDirectories(const std::filesystem::path &path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return true;
    }
    // Parents come first: for "/a/b/c" with only "/a" present, "b" is made before "c". The root is
    // its own parent, so the comparison stops the recursion there.
    if (path.has_parent_path() && path.parent_path() != path && !createPrivateDirectories(path.parent_path())) {
        return false;
    }
    // A failed mkdir still counts as success if the folder exists by now, as when another process
    // made it first.
    if (::mkdir(path.c_str(), 0700) != 0 && !std::filesystem::is_directory(path, error)) {
        return false;
    }
    return true;
}

} // namespace tavlo
