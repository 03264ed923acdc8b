/*
 * Provides test doubles for emoji insertion and customization that work purely in memory. The
 * insertion double queues each request with its completion, so a test decides when and how it
 * finishes, or sets a result up front to finish at once. The customization double logs its
 * mutating calls and keeps lists that its facts are computed from, so a toggle or hide shows in
 * the next lookup.
 */
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/emoji.h"
#include "ports/emoji_inserting.h"
#include "personal/emoji_customization.h"

namespace tavlo::test {

// Emoji insertion that keeps each request with its completion until the test finishes it.
class RecordingInsertion final : public EmojiInserting {
public:
    struct Request {
        std::optional<std::string> emojiID; // absent: only remove the typed text
        std::optional<std::string> query;   // absent: add at the caret
        std::optional<std::string> application;
        TriggerTextEvidence evidence = TriggerTextEvidence::accessibility;
        Completion completion;

        [[nodiscard]] std::string kind() const {
            // Tested before the query, so a request without an emoji is "remove" even when it
            // carries a query.
            if (!emojiID) {
                return "remove";
            }
            return query ? "replace" : "append";
        }
    };

    void insert(const Emoji *emoji, std::optional<std::string> query,
                std::optional<std::string> application,
                const std::optional<FocusedElementIdentity> &, TriggerTextEvidence evidence,
                Completion completion) override {
        // Copies the id out of the pointer, so a recorded request stays readable after the emoji
        // is gone.
        requests.push_back(Request{emoji ? std::optional<std::string>(emoji->id) : std::nullopt,
                                   std::move(query), std::move(application), evidence,
                                   std::move(completion)});
        // Runs after the push, because complete() looks the request up by its index.
        if (completeAtOnceWith) {
            complete(requests.size() - 1, *completeAtOnceWith);
        }
    }
    void cancelQueuedInsertions() override { ++cancelCalls; }

    // Runs the completion of request `index` (once).
    void complete(std::size_t index, bool succeeded) {
        // Taken out and cleared before the call: the completion may insert again and reallocate
        // the vector, and a second complete() for this index then does nothing.
        auto completion = std::move(requests.at(index).completion);
        requests.at(index).completion = nullptr;
        if (completion) {
            completion(succeeded);
        }
    }

    std::vector<Request> requests;
    int cancelCalls = 0;
    std::optional<bool> completeAtOnceWith;
};

// Customization over an in-memory favorites list, alias counts and hidden ids.
class FakeCustomization final : public EmojiCustomizing {
public:
    [[nodiscard]] EmojiCustomization::Facts facts(const Emoji &emoji) const override {
        const bool isFavorite =
            std::find(favoriteIDs.begin(), favoriteIDs.end(), emoji.id) != favoriteIDs.end();
        const auto aliases = aliasCounts.find(emoji.id);
        // The second value uses the same limit of 30 as toggleFavorite: true at 29 favorites,
        // false at 30, even for an emoji that is already a favorite.
        return {isFavorite, favoriteIDs.size() < 30,
                aliases == aliasCounts.end() ? 0 : aliases->second};
    }
    void toggleFavorite(const Emoji &emoji) override {
        // Logged before the limit is checked, so an add refused at 30 favorites still appears in
        // calls.
        calls.push_back("toggleFavorite " + emoji.id);
        const auto found = std::find(favoriteIDs.begin(), favoriteIDs.end(), emoji.id);
        if (found != favoriteIDs.end()) {
            favoriteIDs.erase(found);
        } else if (favoriteIDs.size() < 30) {
            favoriteIDs.push_back(emoji.id);
        }
    }
    void hide(const Emoji &emoji) override {
        calls.push_back("hide " + emoji.id);
        // After this, facts() reports no favorite and zero aliases for the emoji.
        std::erase(favoriteIDs, emoji.id);
        aliasCounts.erase(emoji.id);
        hiddenIDs.push_back(emoji.id);
    }

    std::vector<std::string> favoriteIDs;
    std::map<std::string, int> aliasCounts;
    std::vector<std::string> hiddenIDs;
    std::vector<std::string> calls;
};

} // namespace tavlo::test
