#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_language.h"
#include "foundation/signal.h"

namespace tavlo {

class SearchLanguageSettings;

// The list of secondary languages under the switch: its selection, the chooser sheet, and the edits
// (add, remove, move), each written through the settings store, which persists them and
// re-activates search. Main thread.
class SearchLanguagesSectionModel {
public:
    enum class MenuItem { moveUp, moveDown, divider, remove };

    static constexpr std::string_view kEmptyLabel = "No secondary languages yet.";
    static constexpr std::string_view kReorderHint =
        "Drag to reorder. The language on top comes first when results match equally.";

    explicit SearchLanguagesSectionModel(SearchLanguageSettings &settings);
    SearchLanguagesSectionModel(const SearchLanguagesSectionModel &) = delete;
    SearchLanguagesSectionModel &operator=(const SearchLanguagesSectionModel &) = delete;

    [[nodiscard]] SearchLanguageSettings &settings() { return settings_; }
    [[nodiscard]] const std::set<std::string> &selection() const { return selection_; }
    [[nodiscard]] bool isChoosingLanguage() const { return isChoosingLanguage_; }
    [[nodiscard]] bool isAddDisabled() const;
    [[nodiscard]] std::string addHelp() const;
    // "1 of 2".
    [[nodiscard]] std::string countLabel() const;
    [[nodiscard]] bool showsReorderHint() const;
    [[nodiscard]] std::vector<MenuItem> menuItems(std::size_t position) const;

    [[nodiscard]] Connection observe(std::function<void()> observer) const {
        return changed_.connect(std::move(observer));
    }

    void setSelection(std::set<std::string> selection);
    void setChoosingLanguage(bool choosing);
    // The chooser's pick: appended (the store drops a repeat or a third), then the only selection.
    void add(const SearchLanguage &language);
    void remove(const std::set<std::string> &codes);
    void removeSelection() { remove(selection_); }
    void move(const std::set<std::size_t> &sourceOffsets, std::size_t destination);
    void moveUp(std::size_t position);
    void moveDown(std::size_t position);

private:
    void notify() { changed_.notify(); }

    SearchLanguageSettings &settings_;
    std::set<std::string> selection_;
    bool isChoosingLanguage_ = false;
    mutable Signal<> changed_;
};

} // namespace tavlo
