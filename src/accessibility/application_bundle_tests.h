#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavlo {

// Tests on an application's installation folder (the folder of its executable) that tell toolkits
// apart: a Gecko browser ships libxul and omni.ja; a Chromium-based one ships .pak resources, ICU data
// and a V8 snapshot. Folders that cannot be listed count as empty. Any thread.
[[nodiscard]] bool installationIsGecko(const std::filesystem::path &folder);
[[nodiscard]] bool resourcesLookLikeChromium(const std::filesystem::path &folder);
[[nodiscard]] bool installationIsChromium(const std::filesystem::path &folder);
// Applications that can be asked for a fuller accessibility tree when the plain request is refused.
[[nodiscard]] bool installationSupportsEnhancedAccessibility(const std::filesystem::path &folder);

// Chromium and the applications built on it (Electron, Qt WebEngine browsers) show their pages on
// the accessibility bus only once asked: their application says its toolkit is "Chromium", or their
// executable sits among Chromium's resources. Either answer may be missing.
[[nodiscard]] bool
applicationIsChromium(const std::optional<std::string> &toolkitName,
                      const std::optional<std::filesystem::path> &installationFolder);

} // namespace tavlo
