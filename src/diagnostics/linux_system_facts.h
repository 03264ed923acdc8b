#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavlo {

// "Linux <PRETTY_NAME> (kernel <release>)" from the os-release text and the kernel release; the
// parts that are missing are left out ("Linux" alone at worst).
[[nodiscard]] std::string linuxSystemDescription(std::string_view osRelease,
                                                 std::string_view kernelRelease);
// The same for the running system: /etc/os-release (else /usr/lib/os-release) and uname.
[[nodiscard]] std::string currentLinuxSystemDescription();

// The thermal state from the kernel's thermal zones under `thermalRoot` (/sys/class/thermal):
// "critical", "serious" or "fair" once a zone reaches its critical, hot or passive trip point,
// "nominal" when zones report temperatures below them, "unknown" when none can be read.
[[nodiscard]] std::string
thermalState(const std::filesystem::path &thermalRoot = "/sys/class/thermal");

// The processor architecture this build is for: "x86-64", "ARM64" or "unknown".
[[nodiscard]] std::string buildArchitecture();

} // namespace tavlo
