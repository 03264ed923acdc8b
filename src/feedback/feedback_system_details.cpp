/*
 * Gathers the system facts sent with feedback; the preprocessor picks the architecture, so it
 * names the build target.
 */
#include "feedback/feedback_system_details.h"

#include <utility>

#include "diagnostics/linux_system_facts.h"

namespace tavlo {

std::string_view feedbackArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    // A 32-bit build reports this on a 64-bit machine too.
    return "i386";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv)
    return "riscv64";
#elif defined(__powerpc64__)
    return "ppc64le";
#else
    return "unknown";
#endif
}

FeedbackSystemDetails currentFeedbackSystemDetails(std::string versionSummary) {
    // Filled by position: all three are strings, so a swapped pair would still compile.
    return {std::move(versionSummary), currentLinuxSystemDescription(),
            std::string(feedbackArchitecture())};
}

} // namespace tavlo
