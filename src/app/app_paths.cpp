/*
 * Works out each folder from an injected environment reader on every call and caches nothing, so a
 * changed variable shows in the next answer. The folder methods pass through absoluteVariable,
 * which turns an unusable value into an absent one, and then fall back to home() or the temporary
 * folder. Paths are only computed, and no folder is created here. The resource lookup alone probes
 * for a file, noting each candidate as it goes.
 */
#include "app/app_paths.h"

#include <cstdlib>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace tavlo {

AppPaths::AppPaths(Environment environment, std::optional<std::filesystem::path> builtInResources)
    : environment_(std::move(environment)), builtInResources_(std::move(builtInResources)) {}

AppPaths AppPaths::system() {
    // getenv needs a terminating null, which a string_view does not promise, hence the copy of the
    // name.
    return AppPaths([](std::string_view name) -> std::optional<std::string> {
        const char *value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }, std::filesystem::path(TAVLO_SOURCE_RESOURCE_DIR));
}

std::optional<std::filesystem::path> AppPaths::absoluteVariable(std::string_view name) const {
    const auto value = environment_(name);
    // The empty test must precede front(), which is undefined on an empty string. "~/cfg" is
    // refused too, as nothing here expands the tilde.
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

std::filesystem::path AppPaths::home() const {
    if (auto home = absoluteVariable("HOME")) {
        return *home;
    }
    // A session without HOME still has a password entry.
    if (const auto *entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path AppPaths::configDirectory() const {
    // value_or takes a finished argument, so home() runs even when the variable is set.
    const auto base = absoluteVariable("XDG_CONFIG_HOME").value_or(home() / ".config");
    return base / kBundleIdentifier;
}

std::filesystem::path AppPaths::defaultsFile() const { return configDirectory() / "defaults.json"; }

std::filesystem::path AppPaths::stateDirectory() const {
    const auto base = absoluteVariable("XDG_STATE_HOME").value_or(home() / ".local" / "state");
    return base / kBundleIdentifier;
}

std::filesystem::path AppPaths::debugLogDirectory() const { return stateDirectory() / "DebugLog"; }

std::filesystem::path AppPaths::cacheDirectory() const {
    const auto base = absoluteVariable("XDG_CACHE_HOME").value_or(home() / ".cache");
    return base / kBundleIdentifier;
}

std::filesystem::path AppPaths::runtimeDirectory() const {
    if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        return *runtime / kBundleIdentifier;
    }
    const auto temporary = absoluteVariable("TMPDIR").value_or("/tmp");
    // The user id keeps accounts apart in a shared folder: user 1000 without TMPDIR gets
    // /tmp/io.orvane.tavlo-1000.
    return temporary / (std::string(kBundleIdentifier) + "-" + std::to_string(::getuid()));
}

bool AppPaths::isPreviewRun() const {
    return environment_("TAVLO_PREVIEW") == std::optional<std::string>("1");
}

AppPaths::ResourceLookup
AppPaths::resourceDirectory(const std::filesystem::path &executable) const {
    ResourceLookup lookup;
    // Records the candidate before testing it, so failed ones are listed too. With the error_code
    // overload, an unreadable folder counts as no match instead of throwing.
    const auto qualifies = [&lookup](const std::filesystem::path &candidate) {
        lookup.searched.push_back(candidate);
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate / kResourceMarkerFile, error)) {
            lookup.directory = candidate;
            return true;
        }
        return false;
    };
    if (const auto named = environment_(kResourcesVariable); named && !named->empty()) {
        lookup.fromEnvironment = true;
        std::error_code error;
        auto candidate = std::filesystem::absolute(*named, error);
        qualifies(error ? std::filesystem::path(*named) : candidate.lexically_normal());
        return lookup;
    }
    auto folder = executable.parent_path();
    // For /opt/t/bin/tavlo, both names are tried under /opt/t/bin, then under /opt/t, and so on. A
    // bare "tavlo" has an empty parent, which skips the loop.
    for (int depth = 0; depth < kResourceSearchDepth && !folder.empty(); ++depth) {
        if (qualifies(folder / "share" / "tavlo") || qualifies(folder / "resources")) {
            break;
        }
        // The root is its own parent, so without this stop the same candidates would be tried
        // again until the depth ran out.
        if (folder == folder.root_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    if (!lookup.directory && builtInResources_) {
        qualifies(*builtInResources_);
    }
    return lookup;
}

} // namespace tavlo
