#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::detail {

// One installed spelling dictionary (name.aff + name.dic), read and answered in UTF-8 whatever the
// dictionary's own encoding. Main thread.
class HunspellDictionary {
public:
    // Nothing when either file is missing, or the spelling library (loaded on the first open).
    [[nodiscard]] static std::unique_ptr<HunspellDictionary>
    open(const std::filesystem::path &directory, std::string_view name);
    ~HunspellDictionary();
    HunspellDictionary(const HunspellDictionary &) = delete;
    HunspellDictionary &operator=(const HunspellDictionary &) = delete;

    [[nodiscard]] std::vector<std::string> stems(std::string_view word);
    // The stems of the word as written and of its capitalised form, each once.
    [[nodiscard]] std::vector<std::string> stemsOfEitherCase(std::string_view word);
    // The first stem of `word` (or of its capitalised form: German nouns are capitalised in the
    // dictionary, queries arrive in lower case) that really reduces it; else the first stem.
    [[nodiscard]] std::optional<std::string> baseForm(std::string_view word);

private:
    struct Impl;
    explicit HunspellDictionary(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo::detail
