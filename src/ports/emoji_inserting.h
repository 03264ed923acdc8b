#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "debug_log/diagnostic_field_code.h"

namespace tavlo {

struct Emoji;
struct FocusedElementIdentity;

// How the typed trigger text is known: read from the field through accessibility, or reconstructed
// from captured keystrokes (the field did not expose it).
enum class TriggerTextEvidence { accessibility, capturedKeystrokes };

[[nodiscard]] constexpr std::string_view rawValue(TriggerTextEvidence evidence) {
    return evidence == TriggerTextEvidence::accessibility ? "accessibility" : "capturedKeystrokes";
}

// The compact code written into debug events, from the diagnostic code table.
[[nodiscard]] inline std::string_view debugCode(TriggerTextEvidence evidence) {
    return rawValue(
        diagnosticCodeForTriggerTextEvidence(rawValue(evidence)).value_or(DiagnosticFieldCode::E2));
}

// Puts emoji into other applications' text fields. Main thread.
class EmojiInserting {
public:
    using Completion = std::function<void(bool inserted)>;

    virtual ~EmojiInserting() = default;

    // With a query the typed trigger character and query are replaced ("replace"); without one the
    // emoji goes at the caret ("append"); without an emoji the typed text is only removed ("remove").
    // `application` is the bundle identifier of the session's application, `target` the element the
    // trigger was typed in. Returns at once; `completion` runs once on the main thread.
    virtual void insert(const Emoji *emoji, std::optional<std::string> query,
                        std::optional<std::string> application,
                        const std::optional<FocusedElementIdentity> &target,
                        TriggerTextEvidence evidence, Completion completion) = 0;

    virtual void cancelQueuedInsertions() = 0;
};

} // namespace tavlo
