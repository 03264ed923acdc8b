#pragma once

#include "foundation/expected.h"

#include <chrono>
#include <string>

namespace tavlo {

// The running program's executable (the target of /proc/self/exe); empty when it cannot be read.
[[nodiscard]] std::string currentExecutablePath();

// Starts a detached child that waits `delay` and then runs `path` with no arguments. The path is handed
// over as a separate argument and never pasted into shell text, so spaces and quotes in it are harmless.
[[nodiscard]] Expected<void, std::string> launchDetachedAfterDelay(const std::string &path,
                                                                  std::chrono::milliseconds delay);

} // namespace tavlo
