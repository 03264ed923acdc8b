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

// Starts a detached child that waits until process `oldProcess` has exited (checked every 0.05 s,
// for at most `limit`), then runs `path` with no arguments: a fresh copy must not start while the
// old one still holds the single-instance lock. Past the limit it starts anyway.
[[nodiscard]] Expected<void, std::string>
launchDetachedAfterExit(const std::string &path, int oldProcess, std::chrono::milliseconds limit);

// The program's hooks: this executable, a detached start once this process has exited (at most 10
// s), then `stopDebugLogStore` and exit.
[[nodiscard]] RelaunchHooks systemRelaunchHooks(std::function<void()> stopDebugLogStore);

} // namespace tavlo
