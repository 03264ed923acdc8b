#pragma once

#include <cstdint>

#include "accessibility/sandbox_launch.h"

namespace tavlo {

// Whether `root` is the lineage's own process or one of its ancestors: a browser's page runs a few
// generations below the process that made its window (the sandbox launcher twice, then the page or
// its bus proxy). None of 0, 1 (which every orphan ends at) or a negative number is ever a root.
[[nodiscard]] bool isInProcessTree(const ProcessLineage &lineage, std::int32_t root);

// isInProcessTree over the processes running now, each held while read, so that a number reused
// meanwhile ends the lineage rather than lending it another process's parents. Any thread.
[[nodiscard]] bool isInProcessTree(std::int32_t process, std::int32_t root);

} // namespace tavlo
