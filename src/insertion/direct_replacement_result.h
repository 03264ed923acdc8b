#pragma once

#include <cstdint>
#include <string_view>

namespace tavlo {

// The result of every replacing operation of the insertion path. Plain value.
enum class DirectReplacementResult : std::uint8_t {
    replaced,   // written, and reading the field back showed it in place
    dispatched, // written or typed, but its presence was not confirmed
    aborted,    // nothing was written, or a step failed
};

[[nodiscard]] constexpr std::string_view rawValue(DirectReplacementResult result) {
    switch (result) {
    case DirectReplacementResult::replaced: return "replaced";
    case DirectReplacementResult::dispatched: return "dispatched";
    case DirectReplacementResult::aborted: return "aborted";
    }
    return "aborted";
}

} // namespace tavlo
