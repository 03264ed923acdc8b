/*
 * Turns os-release text into a three-part version: versionID isolates the value, the parser splits
 * it at dots, and the reader supplies the text from disk.
 */
#include "analytics/operating_system_version.h"

#include <array>
#include <charconv>

#include "foundation/file_io.h"

namespace tavlo {
namespace {

// The first line starting with the key wins, even if its value is empty.
std::string_view versionID(std::string_view text) {
    constexpr std::string_view kKey = "VERSION_ID=";
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(kKey)) {
            continue;
        }
        line.remove_prefix(kKey.size());
        // Quotes go only as a matching pair; the size test keeps a lone quote from counting as
        // both ends.
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
            line.back() == line.front()) {
            line = line.substr(1, line.size() - 2);
        }
        return line;
    }
    return {};
}

} // namespace

OperatingSystemVersion operatingSystemVersionFromOsRelease(std::string_view text) {
    const auto id = versionID(text);
    std::array<int, 3> numbers{};
    std::size_t start = 0;
    for (auto &number : numbers) {
        if (start >= id.size()) {
            break;
        }
        const auto end = std::min(id.find('.', start), id.size());
        const auto piece = id.substr(start, end - start);
        int value = 0;
        const auto [rest, error] =
            std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Rejects empty, overflowing, partly numeric and negative pieces. Numbers already read
        // stay: "12.x" gives 12.0.0.
        if (error != std::errc{} || rest != piece.data() + piece.size() || value < 0) {
            break;
        }
        number = value;
        start = end + 1;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

OperatingSystemVersion readOperatingSystemVersion(const std::filesystem::path &root) {
    // The paths are relative because joining an absolute path would discard `root`. The first
    // readable file decides, even without a VERSION_ID.
    for (const auto *relative : {"etc/os-release", "usr/lib/os-release"}) {
        // os-release is a few hundred bytes; the cap keeps a strange file from being read whole.
        if (const auto text = readFile(root / relative, 64 * 1024)) {
            return operatingSystemVersionFromOsRelease(*text);
        }
    }
    return {};
}

} // namespace tavlo
