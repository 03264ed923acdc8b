/*
 * Recognises Gecko and Chromium installations by the names of the files in a folder, without
 * opening them. A folder that cannot be resolved or opened counts as no match. Chromium's
 * resources are looked for both in the given folder and in its "resources" subfolder, and a
 * toolkit name of "Chromium" settles the matter before the disk is touched.
 */
#include "accessibility/application_bundle_tests.h"

#include <string>
#include <system_error>

namespace tavlo {

namespace fs = std::filesystem;

namespace {

bool pathExists(const fs::path &path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool endsWith(const std::string &text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool installationIsGecko(const fs::path &folder) {
    return pathExists(folder / "libxul.so") && pathExists(folder / "omni.ja");
}

bool resourcesLookLikeChromium(const fs::path &folder) {
    std::error_code error;
    // This follows links to the real folder and fails for a path that does not exist, so a missing
    // folder ends here.
    const auto resolved = fs::canonical(folder, error);
    if (error) {
        return false;
    }
    bool hasPak = false;
    bool hasIcuData = false;
    bool hasSnapshot = false;
    fs::directory_iterator it(resolved, error);
    if (error) {
        return false;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return false;
        }
        const auto name = it->path().filename().string();
        // The three marks may come from different entries in any order; all are needed, so a stray
        // .pak file proves nothing.
        hasPak = hasPak || endsWith(name, ".pak");
        hasIcuData = hasIcuData || name == "icudtl.dat";
        // Prefix and suffix leave room for a middle part, as in "v8_context_snapshot.x86_64.bin".
        hasSnapshot = hasSnapshot || (name.starts_with("v8_context_snapshot") && endsWith(name, ".bin")) ||
                      name == "snapshot_blob.bin";
    }
    return hasPak && hasIcuData && hasSnapshot;
}

bool installationIsChromium(const fs::path &folder) {
    return resourcesLookLikeChromium(folder) || resourcesLookLikeChromium(folder / "resources");
}

bool installationSupportsEnhancedAccessibility(const fs::path &folder) {
    return installationIsGecko(folder) || installationIsChromium(folder);
}

bool applicationIsChromium(const std::optional<std::string> &toolkitName,
                           const std::optional<fs::path> &installationFolder) {
    // An untold toolkit name compares unequal, which leaves the answer to the folder.
    if (toolkitName == "Chromium") {
        return true;
    }
    return installationFolder && installationIsChromium(*installationFolder);
}

} // namespace tavlo
