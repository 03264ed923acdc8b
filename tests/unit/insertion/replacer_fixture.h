#pragma once

#include "debug_log/debug_log.h"
#include "insertion/revalidated_selection_typer.h"
#include "insertion/verified_text_replacer.h"
#include "ports/keys_only_window.h"
#include "support/fake_keystroke_simulator.h"
#include "support/fake_text_editing_target_provider.h"
#include "support/inline_insertion_pacing.h"
#include "support/manual_clock.h"

#include <string>
#include <vector>

namespace tavlo {

// A replacer over one fake field, with the keys applied to whichever field has the focus.
struct ReplacerFixture {
    // The window a trigger known from the keys alone was typed in, and another of the same process.
    static constexpr std::uint64_t kTriggerWindow = 0x1200007;
    static constexpr std::uint64_t kOtherWindow = 0x1200042;

    ReplacerFixture() {
        pacing.stopSource = &stop;
        keysOnly.set(kTriggerWindow);
        keys.focusedWindow = kTriggerWindow;
    }

    // Focuses a new writable field holding `text` with the caret at `caret` (UTF-16 units; -1: the end).
    FakeElementRef &focusField(std::string text, std::int64_t caret = -1) {
        if (caret < 0) {
            caret = static_cast<std::int64_t>(utf16Length(text));
        }
        field = makeEditableField(7, std::move(text), caret);
        field->clock = &clock;
        provider.focused = field;
        return field;
    }
    [[nodiscard]] FocusedElementIdentity identity() const { return FakeTextEditingTargetProvider::identityOf(field); }

    DirectReplacementResult replace(std::string_view trigger, std::string_view replacement,
                                    TriggerTextEvidence evidence = TriggerTextEvidence::accessibility) {
        return replacer.replace(trigger, replacement, identity(), evidence, stop.get_token());
    }

    // The insertion events in order, compactly: "attempt I1 O1", "stop X3", "deletionStop 2 4,4 5,0 changed".
    [[nodiscard]] std::vector<std::string> trail() const {
        std::vector<std::string> out;
        for (const auto &event : log.snapshot()) {
            if (!event.name.starts_with("insert.")) {
                continue;
            }
            std::string line = event.name.substr(7);
            for (const auto &field : event.fields) {
                line += " " + field.value;
            }
            out.push_back(line);
        }
        return out;
    }
    [[nodiscard]] std::string text() const { return field->text.value_or(""); }
    [[nodiscard]] TextRange selection() const { return field->selection.value_or(TextRange{-1, -1}); }

    ManualClock clock;
    DebugLog log{clock};
    FakeTextEditingTargetProvider provider;
    InlineInsertionPacing pacing{clock};
    FakeKeystrokeSimulator keys{[this] { return provider.focused; }};
    RevalidatedSelectionTyper typer{provider, pacing, [this](std::string_view text) { return keys.postText(text); }};
    KeysOnlyWindow keysOnly;
    VerifiedTextReplacer replacer{{provider, keys, typer, log, pacing, clock, &keysOnly}};
    std::stop_source stop;
    SyntheticKeyLedger ledger{clock}; // given to `keys` where a test needs it
    FakeElementRef field;
    std::vector<FakeElementRef> keepAlive; // ancestors of the field
};

} // namespace tavlo
