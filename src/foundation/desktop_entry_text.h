#pragma once

#include <functional>
#include <string_view>

namespace tavlo {

// Reads the [Desktop Entry] group of a .desktop file's text (never executes anything): calls
// `visit` with each trimmed key and value in file order. Localised keys ("Name[de]") come as keys
// of their own. False when the text has no such group.
bool forEachDesktopEntryValue(
    std::string_view text,
    const std::function<void(std::string_view key, std::string_view value)> &visit);

} // namespace tavlo
