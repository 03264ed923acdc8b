#pragma once

#include "app/restart/app_restart_manager.h"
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

// The program's hooks: this executable, a detached start after 0.1 s, then `stopDebugLogStore` and exit.
[[nodiscard]] RelaunchHooks systemRelaunchHooks(std::function<void()> stopDebugLogStore);

} // namespace tavlo
