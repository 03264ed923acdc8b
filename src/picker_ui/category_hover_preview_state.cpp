#include "picker_ui/category_hover_preview_state.h"

#include <algorithm>
#include <array>

namespace tavlo {

namespace {

constexpr std::array<std::string_view, 9> kSmileys = {
    "\U0001F600", "\U0001F916", "\U0001F44B", "\U0001F440", "\U0001F481", "\U0001FAC5",
    "\U0001F468\u200D\U0001F9BD\u200D\u27A1\uFE0F", "\U0001F3C4", "\U0001F46D"};
constexpr std::array<std::string_view, 9> kAnimals = {
    "\U0001F436", "\U0001F426", "\U0001F438", "\U0001F422", "\U0001F433",
    "\U0001F41D", "\U0001F33B", "\U0001F332", "\U0001F344"};
constexpr std::array<std::string_view, 9> kFood = {
    "\U0001F355", "\U0001F34E", "\U0001F955", "\U0001F35E",      "\U0001F9C0",
    "\U0001F363", "\U0001F370", "\u2615",     "\U0001F37D\uFE0F"};
constexpr std::array<std::string_view, 9> kActivity = {
    "\u26BD",     "\U0001F3C0", "\U0001F3BE", "\U0001F94A", "\U0001F3AF",
    "\U0001F3AE", "\U0001F3B2", "\U0001F3A8", "\U0001F3C6"};
constexpr std::array<std::string_view, 9> kTravel = {
    "\U0001F697", "\U0001F6B2", "\U0001F682",       "\u2708\uFE0F", "\U0001F680",
    "\U0001F6A2", "\U0001F3E0", "\U0001F3D6\uFE0F", "\U0001F5FD"};
constexpr std::array<std::string_view, 9> kObjects = {
    "\U0001F4A1", "\U0001F455", "\U0001F4F1", "\U0001F4F7", "\U0001F3A7",
    "\U0001F4DA", "\U0001F528", "\U0001F511", "\U0001F4B0"};
constexpr std::array<std::string_view, 9> kSymbols = {
    "#\uFE0F\u20E3", "\u2705",       "\u26A0\uFE0F", "\u267B\uFE0F", "\u27A1\uFE0F",
    "\u271D\uFE0F",  "\u2648",       "\u2753",       "\U0001F523"};
constexpr std::array<std::string_view, 5> kFlags = {
    "\U0001F3C1", "\U0001F6A9", "\U0001F38C", "\U0001F3F3\uFE0F\u200D\U0001F308",
    "\U0001F3F4\u200D\u2620\uFE0F"};

// The second icon shows at once when a preview starts, so the button visibly reacts.
int startingIconIndex(EmojiCategory category, bool reduceMotion) {
    if (reduceMotion) {
        return 0;
    }
    return std::min(static_cast<int>(categoryIconCycle(category).size()), 2) - 1;
}

} // namespace

std::span<const std::string_view> categoryIconCycle(EmojiCategory category) {
    switch (category) {
    case EmojiCategory::smileysAndPeople:
        return kSmileys;
    case EmojiCategory::animalsAndNature:
        return kAnimals;
    case EmojiCategory::foodAndDrink:
        return kFood;
    case EmojiCategory::activity:
        return kActivity;
    case EmojiCategory::travelAndPlaces:
        return kTravel;
    case EmojiCategory::objects:
        return kObjects;
    case EmojiCategory::symbols:
        return kSymbols;
    case EmojiCategory::flags:
        return kFlags;
    }
    return kSmileys;
}

void CategoryHoverPreviewState::hover(EmojiCategory category, bool isAvailable,
                                      bool reduceMotion) {
    if (!isAvailable) {
        *this = {};
        return;
    }
    if (suppressedCategory != category) {
        suppressedCategory.reset();
    }
    hoveredCategory = category;
    if (!activeCategory || suppressedCategory == category) {
        return;
    }
    activeCategory = category;
    iconIndex = startingIconIndex(category, reduceMotion);
}

void CategoryHoverPreviewState::advanceIcon(bool reduceMotion) {
    if (reduceMotion || !activeCategory || activeCategory == suppressedCategory) {
        return;
    }
    iconIndex = (iconIndex + 1) % static_cast<int>(categoryIconCycle(*activeCategory).size());
}

void CategoryHoverPreviewState::settle(bool reduceMotion) {
    if (!hoveredCategory || hoveredCategory == suppressedCategory) {
        return;
    }
    activeCategory = hoveredCategory;
    iconIndex = startingIconIndex(*hoveredCategory, reduceMotion);
}

std::string_view CategoryHoverPreviewState::icon(EmojiCategory category) const {
    const auto cycle = categoryIconCycle(category);
    if (activeCategory == category && iconIndex >= 0 &&
        static_cast<std::size_t>(iconIndex) < cycle.size()) {
        return cycle[static_cast<std::size_t>(iconIndex)];
    }
    return cycle.front();
}

std::optional<EmojiCategory> CategoryHoverPreviewState::effectiveActiveCategory() const {
    if (activeCategory == suppressedCategory) {
        return std::nullopt;
    }
    return activeCategory;
}

} // namespace tavlo
