/*
 * Assembles the emoji search engine and the closures it calls later for word base forms and typo
 * costs. makeSearchEngine gathers the store-backed providers and the English factory, builds the
 * engine and requests its background preparation before returning it. The factories and the
 * keyboard provider do their work when called, not when made, so whatever they hold by reference
 * must outlive them.
 */
#include "app/search_assembly/search_engine_assembly.h"

#include <utility>

#include "catalog/emoji_catalog.h"
#include "catalog/language_stems.h"
#include "input/typing_keyboard.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "platform/linux/hunspell/system_word_lemmatizer.h"
#include "search/search_providers.h"

namespace tavlo {

namespace {

// English base forms from the shipped table: what the dictionary would answer, without keeping it.
class TableEnglishLemmatizer final : public EnglishLemmatizing {
public:
    explicit TableEnglishLemmatizer(std::shared_ptr<const LanguageStems> table)
        : table_(std::move(table)) {}
    std::optional<std::string> lemma(std::string_view word) override { return table_->term(word); }

private:
    std::shared_ptr<const LanguageStems> table_;
};

} // namespace

EnglishWordForms::LemmatizerFactory englishLemmatizers(const SearchVocabulary &vocabulary,
                                                       std::filesystem::path dictionaries,
                                                       DebugLog *log) {
    // The factory runs on a background thread that may still be at work when the vocabulary
    // goes at quit: it keeps its own table reader, never the vocabulary.
    return [readTable = vocabulary.wordFormsReader(),
            dictionary = SystemEnglishLemmatizer::factory(
                std::move(dictionaries), log)]() -> std::unique_ptr<EnglishLemmatizing> {
        // Three cases lead to the dictionary below: no reader, no text for "en", or text from
        // which no table could be built.
        if (auto text = readTable ? readTable("en") : std::nullopt) {
            if (auto table =
                    LanguageStems::fromTable(SearchLanguage{"en", "en"}, std::move(*text))) {
                return std::make_unique<TableEnglishLemmatizer>(std::move(table));
            }
        }
        return dictionary();
    };
}

std::unique_ptr<EmojiSearchEngine> makeSearchEngine(const SearchEngineParts &parts) {
    auto providers =
        storeBackedSearchProviders(parts.defaults, parts.hidden, parts.favorites, parts.aliases);
    auto engine = std::make_unique<EmojiSearchEngine>(
        parts.catalog, parts.usageMemory, RankingWeights{}, std::move(providers), FuzzyMatcher(),
        englishLemmatizers(parts.catalog.vocabulary(), parts.dictionaries, &parts.log));
    engine->prepareInBackground(parts.background, parts.mainQueue);
    return engine;
}

SearchLanguageWordForms::LemmatizerFactory
searchWordLemmatizers(DebugLog &log, std::filesystem::path dictionaries) {
    return [&log, dictionaries = std::move(dictionaries)]() -> std::unique_ptr<WordLemmatizing> {
        // The folder is passed on without being moved, since the factory can be called again and
        // needs it each time. The log is held by reference and must outlive the factory.
        return std::make_unique<SystemWordLemmatizer>(log, dictionaries);
    };
}

EmojiSearchEngine::KeyboardProximityProvider
typingKeyboardProximity(const TypingKeyboard &keyboard) {
    return [&keyboard]() -> std::shared_ptr<const KeyboardProximity> {
        const auto &model = keyboard.proximity();
        // A missing model and a model without positions both come out as null, so the caller has
        // one case to handle.
        if (!model || model->positions().empty()) {
            return nullptr;
        }
        // The caller shares ownership of the model, so a search can finish on it even if the
        // keyboard has switched to another.
        return model;
    };
}

} // namespace tavlo
