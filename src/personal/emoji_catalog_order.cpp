/*
 * Sorts emojis in place by their optional catalog order, then by id.
 */
#include "personal/emoji_catalog_order.h"

#include <algorithm>
#include <limits>

#include "catalog/emoji.h"

namespace tavlo {
namespace {
// Replaces a missing order; being the largest 64-bit value, it sorts behind every smaller one.
constexpr auto kUnordered = std::numeric_limits<std::int64_t>::max();
} // namespace

void sortEmojisByCatalogOrder(std::vector<Emoji> &emojis) {
    std::sort(emojis.begin(), emojis.end(), [](const Emoji &a, const Emoji &b) {
        const auto orderA = a.order.value_or(kUnordered);
        const auto orderB = b.order.value_or(kUnordered);
        if (orderA != orderB) {
            return orderA < orderB;
        }
        return a.id < b.id;
    });
}

} // namespace tavlo
