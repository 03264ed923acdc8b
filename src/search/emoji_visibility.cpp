/*
 * Supplies one shared filter that hides nothing, built on first use.
 */
#include "search/emoji_visibility.h"

namespace tavlo {

const EmojiVisibility &EmojiVisibility::unfiltered() {
    static const EmojiVisibility value;
    return value;
}

} // namespace tavlo
