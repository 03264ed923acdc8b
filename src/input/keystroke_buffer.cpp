/*
 * Edits the text by splitting it into grapheme clusters and joining back the range to keep, so
 * that a cut never lands inside a character. Word and line edits judge a cluster by its first code
 * point alone.
 */
#include "input/keystroke_buffer.h"

#include "foundation/text.h"

#include <vector>

namespace tavlo {
namespace {

[[nodiscard]] bool isLineBreak(char32_t scalar) {
    switch (scalar) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

enum class WordClass { space, word, other };

[[nodiscard]] WordClass wordClass(const std::string &cluster) {
    const auto scalars = codePoints(cluster);
    if (scalars.empty()) {
        return WordClass::other;
    }
    const auto first = scalars.front();
    if (isWhitespace(first)) {
        return WordClass::space;
    }
    return isLetterOrNumber(first) || first == U'_' ? WordClass::word : WordClass::other;
}

} // namespace

std::string KeystrokeBuffer::withoutLastWord(std::string_view text) {
    const auto clusters = graphemeClusters(text);
    auto end = clusters.size();
    while (end > 0 && wordClass(clusters[end - 1]) == WordClass::space) {
        --end;
    }
    // The last cluster left sets the class of the run to remove: "hi foo_1 " first loses its
    // space, then "foo_1", which leaves "hi ".
    if (end > 0) {
        const auto kind = wordClass(clusters[end - 1]);
        while (end > 0 && wordClass(clusters[end - 1]) == kind) {
            --end;
        }
    }
    return joinedClusters(clusters, 0, end);
}

void KeystrokeBuffer::append(std::string_view typed) {
    text_.append(typed);
    // Split only after appending, since a combining mark in `typed` can join the cluster before it
    // and add none to the count.
    const auto clusters = graphemeClusters(text_);
    if (clusters.size() > kCapacity) {
        text_ = joinedClusters(clusters, clusters.size() - kCapacity, clusters.size());
    }
}

void KeystrokeBuffer::removeLastCharacter() {
    const auto clusters = graphemeClusters(text_);
    if (!clusters.empty()) {
        text_ = joinedClusters(clusters, 0, clusters.size() - 1);
    }
}

void KeystrokeBuffer::truncateAfterLast(std::string_view trigger) {
    if (trigger.empty()) {
        text_.clear();
        return;
    }
    // Compare in NFD so a composed and a decomposed trigger find each other; cut on a character
    // boundary of the original text.
    const auto wanted = toNfd(trigger);
    const auto clusters = graphemeClusters(text_);
    // Ends are tried from the right, so the first match is the last occurrence. With ":" in
    // "a:b:c", the end after "c" fails, the next one matches, and "a:b:" stays.
    for (auto end = clusters.size(); end > 0; --end) {
        std::string tail;
        for (auto start = end; start > 0; --start) {
            tail = clusters[start - 1] + tail;
            const auto folded = toNfd(tail);
            // Growing the tail leftwards only lengthens it, so no longer tail at this end can
            // match.
            if (folded.size() > wanted.size()) {
                break;
            }
            if (folded == wanted) {
                text_ = joinedClusters(clusters, 0, end);
                return;
            }
        }
    }
    text_.clear();
}

void KeystrokeBuffer::deleteCurrentLine() {
    const auto clusters = graphemeClusters(text_);
    // The break's own cluster is kept, so text that already ends in a line break stays unchanged.
    for (auto i = clusters.size(); i > 0; --i) {
        const auto scalars = codePoints(clusters[i - 1]);
        if (!scalars.empty() && isLineBreak(scalars.front())) {
            text_ = joinedClusters(clusters, 0, i);
            return;
        }
    }
    text_.clear();
}

} // namespace tavlo
