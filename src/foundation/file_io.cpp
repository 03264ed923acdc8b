#include "foundation/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlo {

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
    if (size > maxBytes) {
        return makeUnexpected(FileError::tooLarge);
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return makeUnexpected(FileError::unreadable);
    }
    std::string contents(static_cast<std::size_t>(size), '\0');
    stream.read(contents.data(), static_cast<std::streamsize>(size));
    if (stream.gcount() != static_cast<std::streamsize>(size)) {
        contents.resize(static_cast<std::size_t>(stream.gcount()));
    }
    return contents;
}

Expected<std::string, FileError> readForeignFile(const std::filesystem::path &path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return makeUnexpected(errno == ENOENT ? FileError::notFound : FileError::unreadable);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return makeUnexpected(FileError::unreadable);
    }
    // The size is read, not trusted: the file may grow while it is read.
    std::string contents(maxBytes + 1, '\0');
    std::size_t read = 0;
    while (read < contents.size()) {
        const auto result = ::read(fd, contents.data() + read, contents.size() - read);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            ::close(fd);
            return makeUnexpected(FileError::unreadable);
        }
        if (result == 0) {
            break;
        }
        read += static_cast<std::size_t>(result);
    }
    ::close(fd);
    if (read > maxBytes) {
        return makeUnexpected(FileError::tooLarge);
    }
    contents.resize(read);
    return contents;
}

Expected<void, FileError> writeFileAtomically(const std::filesystem::path &path, std::string_view contents,
                                              std::filesystem::perms permissions) {
    auto temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
    if (fd < 0) {
        return makeUnexpected(FileError::unwritable);
    }
    std::size_t written = 0;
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
    if (path.has_parent_path() && path.parent_path() != path && !createPrivateDirectories(path.parent_path())) {
        return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && !std::filesystem::is_directory(path, error)) {
        return false;
    }
    return true;
}

} // namespace tavlo
