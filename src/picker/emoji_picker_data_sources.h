#pragma once

#include <string_view>

#include "picker/emoji_picker_controller.h"
#include "search/search_providers.h"

namespace tavlo {

class EmojiCatalog;
class EmojiSearchEngine;
class HiddenEmojiStore;
class UserDefaults;

// The controller's data sources over the program's shared services. Each source reads its service
// at every call, so a changed setting, a newly measured availability or a hidden emoji applies to
// the next search. The services must outlive every controller built from these sources. Main
// thread.
struct EmojiPickerDataSources {
    EmojiPickerController::SearchFunction search;
    EmojiPickerController::AvailabilityFunction availability;
    EmojiPickerController::CatalogueFunction catalogue;
    EmojiPickerController::FavoritesFunction favorites;
    EmojiPickerController::VisibilityFunction visibleEmojis;
};

[[nodiscard]] EmojiPickerDataSources
makeEmojiPickerDataSources(EmojiSearchEngine &engine, const EmojiCatalog &catalog,
                           const UserDefaults &defaults, const HiddenEmojiStore &hiddenStore);

// What the browser lists for an empty query: without the hidden emoji, and without cat faces while
// "hideCatFaceExpressions" is set.
[[nodiscard]] EmojiPickerController::VisibilityFunction
browserVisibility(const UserDefaults &defaults, const HiddenEmojiStore &hiddenStore);

// The stored favorites resolved against the catalogue, or nothing when the empty-search choice
// names another list.
[[nodiscard]] EmojiPickerController::FavoritesFunction
emptySearchFavoritesSource(const UserDefaults &defaults,
                           EmojiPickerController::CatalogueFunction catalogue);

} // namespace tavlo
