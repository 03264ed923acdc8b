#include "catalog/search_result.h"

#include "foundation/uuid.h"

#include <utility>

namespace tavlo {

SearchResult::SearchResult(Emoji emojiValue, double scoreValue, SearchTier tierValue,
                           SearchBand bandValue)
    : id(makeUuidV4()), emoji(std::move(emojiValue)), score(scoreValue), tier(tierValue),
      band(bandValue) {}

} // namespace tavlo
