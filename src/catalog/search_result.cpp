/*
 * Builds a ranked result under a newly made id; the optional match details start out empty.
 */
#include "catalog/search_result.h"

#include <utility>

#include "foundation/uuid.h"

namespace tavlo {

SearchResult::SearchResult(Emoji emojiValue, double scoreValue, SearchTier tierValue,
                           SearchBand bandValue)
    : id(makeUuidV4()), emoji(std::move(emojiValue)), score(scoreValue), tier(tierValue),
      band(bandValue) {}

} // namespace tavlo
