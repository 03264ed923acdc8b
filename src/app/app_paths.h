#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// Where the program keeps its files, after the XDG base-directory rules: a variable that is unset,
// empty or not an absolute path is ignored and the default under the home folder applies. Any
// thread.
class AppPaths {
public:
    // Reads one environment variable; absent when it is not set.
    using Environment = std::function<std::optional<std::string>(std::string_view)>;

    static constexpr std::string_view kBundleIdentifier = "io.orvane.tavlo";

    explicit AppPaths(Environment environment);
    // Over the process environment.
    [[nodiscard]] static AppPaths system();

    // $XDG_CONFIG_HOME/io.orvane.tavlo (default ~/.config/io.orvane.tavlo).
    [[nodiscard]] std::filesystem::path configDirectory() const;
    [[nodiscard]] std::filesystem::path defaultsFile() const; // <config>/defaults.json
    // $XDG_STATE_HOME/io.orvane.tavlo (default ~/.local/state/io.orvane.tavlo).
    [[nodiscard]] std::filesystem::path stateDirectory() const;
    [[nodiscard]] std::filesystem::path debugLogDirectory() const; // <state>/DebugLog
    // $XDG_RUNTIME_DIR/io.orvane.tavlo; without a runtime folder, a per-user folder in the system's
    // temporary folder, which the caller must check before trusting it.
    [[nodiscard]] std::filesystem::path runtimeDirectory() const;
    // Whether this run is a design-time preview run: TAVLO_PREVIEW is "1" exactly.
    [[nodiscard]] bool isPreviewRun() const;

private:
    [[nodiscard]] std::optional<std::filesystem::path>
    absoluteVariable(std::string_view name) const;
    [[nodiscard]] std::filesystem::path home() const;

    Environment environment_;
};

} // namespace tavlo
