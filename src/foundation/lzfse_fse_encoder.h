#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlo::detail {

// Appends one FSE-coded ("bvx2") block for a prefix of `data`, as long as the block's literal and
// match budgets allow; answers the length of that prefix (at least one byte of non-empty `data`).
// Matches stay inside the prefix, so the block decodes on its own.
[[nodiscard]] std::size_t encodeFseBlock(std::string_view data, std::string &output);

} // namespace tavlo::detail
