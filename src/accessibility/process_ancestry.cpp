/*
 * Searches a process lineage for a given root, with the second overload reading the lineage of a
 * running process first and rejecting unusable numbers before that read.
 */
#include "accessibility/process_ancestry.h"

#include <algorithm>

namespace tavlo {

bool isInProcessTree(const ProcessLineage &lineage, std::int32_t root) {
    if (root <= 1) {
        return false;
    }
    return std::ranges::any_of(
        lineage, [&](const ProcessAncestor &ancestor) { return ancestor.process == root; });
}

bool isInProcessTree(std::int32_t process, std::int32_t root) {
    if (process <= 0 || root <= 1) {
        return false;
    }
    return isInProcessTree(readProcessLineage(process), root);
}

} // namespace tavlo
