/*
 * Insertions are parked in `requests` in arrival order, and each one finishes only when the test
 * completes it by index. The class never removes an entry, so an index keeps naming the same
 * request.
 */
#pragma once

#include "accessibility/focused_element_identity.h"
#include "ports/emoji_inserting.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// Keeps every insertion request; the test completes them with `complete(index, inserted)`.
// Main thread of the test.
class FakeEmojiInsertion final : public EmojiInserting {
public:
    struct Request {
        // Not owned: the emoji must outlive any test code that reads through it.
        const Emoji *emoji = nullptr;
        std::optional<std::string> query;
        std::optional<std::string> application;
        std::optional<FocusedElementIdentity> target;
        TriggerTextEvidence evidence = TriggerTextEvidence::accessibility;
        Completion completion;
    };

    void insert(const Emoji *emoji, std::optional<std::string> query, std::optional<std::string> application,
                const std::optional<FocusedElementIdentity> &target, TriggerTextEvidence evidence,
                Completion completion) override {
        requests.push_back({emoji, std::move(query), std::move(application), target, evidence, std::move(completion)});
    }
    // Only counted; parked requests stay and can still be completed.
    void cancelQueuedInsertions() override { ++cancelCalls; }

    void complete(std::size_t index, bool inserted) {
        if (index < requests.size() && requests[index].completion) {
            // Taken out of the list before it runs, so a completion that inserts again may grow
            // `requests` without moving the function being executed. The cleared slot makes a
            // second complete(0, true) do nothing.
            auto completion = std::move(requests[index].completion);
            requests[index].completion = nullptr;
            completion(inserted);
        }
    }

    std::vector<Request> requests;
    int cancelCalls = 0;
};

} // namespace tavlo
