/*
 * Walks the text line by line and hands the entries of one group to a callback as views into the
 * caller's buffer, copying nothing.
 */
#include "foundation/desktop_entry_text.h"

namespace tavlo {
namespace {

// Trimming the carriage return lets files with CRLF line ends parse the same way.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

bool forEachDesktopEntryValue(
    std::string_view text,
    const std::function<void(std::string_view key, std::string_view value)> &visit) {
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any other group header switches visiting off again, while sawMainGroup stays set for
            // the result.
            inMainGroup = line == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        // Splits at the first equals sign: "Exec=env A=b run" gives the key "Exec" and the value
        // "env A=b run".
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        visit(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return sawMainGroup;
}

} // namespace tavlo
