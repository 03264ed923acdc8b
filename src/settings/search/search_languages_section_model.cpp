/*
 * Turns the language settings into labels, menu items and edits for the list, holding only the
 * selection and the chooser flag itself. Codes are read from the settings on every call, so labels
 * and menus follow the stored list. Each edit updates the settings first and notifies observers
 * afterwards. The move methods all end in movedCodes, whose destination is counted before the
 * move.
 */
#include "settings/search/search_languages_section_model.h"

#include <utility>

#include "settings/search/search_language_settings.h"

namespace tavlo {

SearchLanguagesSectionModel::SearchLanguagesSectionModel(SearchLanguageSettings &settings)
    : settings_(settings) {}

bool SearchLanguagesSectionModel::isAddDisabled() const {
    return settings_.codes().value().size() >= SearchLanguageSettings::kMaxLanguages;
}

std::string SearchLanguagesSectionModel::addHelp() const {
    return isAddDisabled() ? "You can search in up to two languages besides English. Remove one "
                             "to add another."
                           : "Add a language to search in.";
}

std::string SearchLanguagesSectionModel::countLabel() const {
    return std::to_string(settings_.codes().value().size()) + " of " +
           std::to_string(SearchLanguageSettings::kMaxLanguages);
}

bool SearchLanguagesSectionModel::showsReorderHint() const {
    // Counts recognised languages rather than stored codes, since a single visible row has nothing
    // to be reordered with.
    return settings_.isEnabled().value() && settings_.languages().size() > 1;
}

std::vector<SearchLanguagesSectionModel::MenuItem>
SearchLanguagesSectionModel::menuItems(std::size_t position) const {
    const auto count = settings_.codes().value().size();
    std::vector<MenuItem> items;
    if (position > 0) {
        items.push_back(MenuItem::moveUp);
    }
    // Written as a sum because count - 1 would wrap around for an empty list. In a list of two,
    // position 0 gets moveDown, divider and remove; a lone row gets just remove.
    if (position + 1 < count) {
        items.push_back(MenuItem::moveDown);
    }
    if (count >= 2) {
        items.push_back(MenuItem::divider);
    }
    items.push_back(MenuItem::remove);
    return items;
}

void SearchLanguagesSectionModel::setSelection(std::set<std::string> selection) {
    selection_ = std::move(selection);
    notify();
}

void SearchLanguagesSectionModel::setChoosingLanguage(bool choosing) {
    isChoosingLanguage_ = choosing;
    notify();
}

void SearchLanguagesSectionModel::add(const SearchLanguage &language) {
    auto codes = settings_.codes().value();
    codes.push_back(language.code);
    settings_.update(codes);
    selection_ = {language.code};
    notify();
}

void SearchLanguagesSectionModel::remove(const std::set<std::string> &codes) {
    // Copied first: `codes` may be the selection itself.
    const auto removed = codes;
    settings_.remove(removed);
    // Selected languages that were not removed stay selected.
    std::erase_if(selection_, [&](const std::string &code) { return removed.contains(code); });
    notify();
}

void SearchLanguagesSectionModel::move(const std::set<std::size_t> &sourceOffsets,
                                       std::size_t destination) {
    settings_.update(movedCodes(settings_.codes().value(), sourceOffsets, destination));
    notify();
}

void SearchLanguagesSectionModel::moveUp(std::size_t position) {
    // At position 0 the subtraction would wrap to a huge destination and send the first row to the
    // end.
    if (position > 0) {
        move({position}, position - 1);
    }
}

// position + 1 is the gap right after the row itself and would change nothing, so the destination
// is one further: in a, b, moving 0 to 2 gives b, a. For the last row the order stays as it was.
void SearchLanguagesSectionModel::moveDown(std::size_t position) { move({position}, position + 2); }

} // namespace tavlo
