#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// Where the program keeps its files, after the XDG base-directory rules: a variable that is unset,
// empty or not an absolute path is ignored and the default under the home folder applies. Any
// thread.
class AppPaths {
public:
    // Reads one environment variable; absent when it is not set.
    using Environment = std::function<std::optional<std::string>(std::string_view)>;

    static constexpr std::string_view kBundleIdentifier = "io.orvane.tavlo";

    // `builtInResources` is the last place the data files are looked for.
    explicit AppPaths(Environment environment,
                      std::optional<std::filesystem::path> builtInResources = std::nullopt);
    // Over the process environment, with the source tree's resources folder of this build as the
    // last place to look, so that a build made in any folder finds its data.
    [[nodiscard]] static AppPaths system();

    // $XDG_CONFIG_HOME/io.orvane.tavlo (default ~/.config/io.orvane.tavlo).
    [[nodiscard]] std::filesystem::path configDirectory() const;
    [[nodiscard]] std::filesystem::path defaultsFile() const; // <config>/defaults.json
    // $XDG_STATE_HOME/io.orvane.tavlo (default ~/.local/state/io.orvane.tavlo).
    [[nodiscard]] std::filesystem::path stateDirectory() const;
    [[nodiscard]] std::filesystem::path debugLogDirectory() const; // <state>/DebugLog
    // $XDG_CACHE_HOME/io.orvane.tavlo (default ~/.cache/io.orvane.tavlo): files the program can
    // rebuild, such as the measured emoji availability.
    [[nodiscard]] std::filesystem::path cacheDirectory() const;
    // $XDG_RUNTIME_DIR/io.orvane.tavlo; without a runtime folder, a per-user folder in the system's
    // temporary folder, which the caller must check before trusting it.
    [[nodiscard]] std::filesystem::path runtimeDirectory() const;
    // Whether this run is a design-time preview run: TAVLO_PREVIEW is "1" exactly.
    [[nodiscard]] bool isPreviewRun() const;

    // Where the bundled data files are, and where they were looked for.
    struct ResourceLookup {
        std::optional<std::filesystem::path> directory; // absent when no candidate qualified
        std::vector<std::filesystem::path> searched;    // the candidates, in the order tried
        bool fromEnvironment = false;                   // TAVLO_RESOURCES named the only candidate
    };
    // A folder qualifies when it holds the catalog file. A non-empty TAVLO_RESOURCES is the only
    // candidate (a relative one counts from the current folder), so a wrong setting is never
    // hidden by another copy. Otherwise, from the executable's folder upwards (at most
    // `kResourceSearchDepth` folders): <folder>/share/tavlo, as installed beside bin/, then
    // <folder>/resources, the source tree that holds a build folder; last, the built-in folder.
    [[nodiscard]] ResourceLookup resourceDirectory(const std::filesystem::path &executable) const;
    static constexpr std::string_view kResourcesVariable = "TAVLO_RESOURCES";
    static constexpr std::string_view kResourceMarkerFile = "emojibase-en.json";
    static constexpr int kResourceSearchDepth = 4;

private:
    [[nodiscard]] std::optional<std::filesystem::path>
    absoluteVariable(std::string_view name) const;
    [[nodiscard]] std::filesystem::path home() const;

    Environment environment_;
    std::optional<std::filesystem::path> builtInResources_;
};

} // namespace tavlo
