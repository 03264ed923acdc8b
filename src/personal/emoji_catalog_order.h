#pragma once

#include <vector>

namespace tavlo {

struct Emoji;

// Sorts into catalog order: `order` ascending, an emoji without an order after all that have one,
// equal orders by `id`. Used by the hidden list, the picker's sections and the favorites chooser.
void sortEmojisByCatalogOrder(std::vector<Emoji> &emojis);

} // namespace tavlo
