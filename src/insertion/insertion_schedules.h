#pragma once

#include <array>
#include <chrono>

namespace tavlo {

// Verification after an edit or a key walks a fixed list of delays: one check per entry, each after
// its delay, so the first check is immediate. Fields that update synchronously cost no waiting;
// slow ones get about twice the previous wait each time.

inline constexpr std::array<std::chrono::milliseconds, 6> kSettleSchedule{
    std::chrono::milliseconds{0}, std::chrono::milliseconds{1},
    std::chrono::milliseconds{2}, std::chrono::milliseconds{4},
    std::chrono::milliseconds{8}, std::chrono::milliseconds{16}}; // 31 ms

inline constexpr std::array<std::chrono::milliseconds, 10> kStepSchedule{
    std::chrono::milliseconds{0},  std::chrono::milliseconds{1},  std::chrono::milliseconds{2},
    std::chrono::milliseconds{4},  std::chrono::milliseconds{8},  std::chrono::milliseconds{16},
    std::chrono::milliseconds{32}, std::chrono::milliseconds{64}, std::chrono::milliseconds{128},
    std::chrono::milliseconds{256}}; // 511 ms

// Typed text a field has not shown by the end of `kStepSchedule` is read for on this long: a
// browser's page shows typed keys 0.3-0.7 s late, and text that lands after the caret was put back
// goes in the wrong place while the insertion reports that nothing arrived.
inline constexpr std::array<std::chrono::milliseconds, 4> kLateTypedTextSchedule{
    std::chrono::milliseconds{128}, std::chrono::milliseconds{128},
    std::chrono::milliseconds{128}, std::chrono::milliseconds{128}}; // 512 ms more

// Ends with 73 instead of 128 so that a batch waits at most 200 ms in all.
inline constexpr std::array<std::chrono::milliseconds, 9> kBatchSchedule{
    std::chrono::milliseconds{0},  std::chrono::milliseconds{1},  std::chrono::milliseconds{2},
    std::chrono::milliseconds{4},  std::chrono::milliseconds{8},  std::chrono::milliseconds{16},
    std::chrono::milliseconds{32}, std::chrono::milliseconds{64}, std::chrono::milliseconds{73}};

// A field whose accessible text shows typed keys late: the trigger is looked up again over about
// 300 ms before it counts as gone.
inline constexpr std::array<std::chrono::milliseconds, 8> kLateTextSchedule{
    std::chrono::milliseconds{0},  std::chrono::milliseconds{10}, std::chrono::milliseconds{20},
    std::chrono::milliseconds{30}, std::chrono::milliseconds{40}, std::chrono::milliseconds{50},
    std::chrono::milliseconds{70}, std::chrono::milliseconds{80}}; // 300 ms

// Waiting for a field to settle after keys of a failed selection: a poll every 10 ms, at most 50
// (500 ms), done once the same selection has been read for 150 ms. A slow page applies posted keys
// that much later, and reports what it has applied later still.
inline constexpr auto kSelectionSettlePollInterval = std::chrono::milliseconds{10};
inline constexpr int kSelectionSettleMaximumPolls = 50;
inline constexpr auto kSelectionSettleQuietPeriod = std::chrono::milliseconds{150};

} // namespace tavlo
