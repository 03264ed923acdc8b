#pragma once

#include <QString>

#include <string_view>

namespace tavlo {

// UTF-8 text of the logic as a Qt string.
[[nodiscard]] inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tavlo
