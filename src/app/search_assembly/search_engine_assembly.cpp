#include "app/search_assembly/search_engine_assembly.h"

#include "input/typing_keyboard.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "platform/linux/hunspell/system_word_lemmatizer.h"
#include "search/search_providers.h"

#include <utility>

namespace tavlo {

std::unique_ptr<EmojiSearchEngine> makeSearchEngine(const SearchEngineParts &parts) {
    auto providers = storeBackedSearchProviders(parts.defaults, parts.hidden, parts.favorites, parts.aliases);
    auto engine = std::make_unique<EmojiSearchEngine>(parts.catalog, parts.usageMemory, RankingWeights{},
                                                      std::move(providers), FuzzyMatcher(),
                                                      SystemEnglishLemmatizer::factory(parts.dictionaries, &parts.log));
    engine->prepareInBackground(parts.background, parts.mainQueue);
    return engine;
}

SearchLanguageWordForms::LemmatizerFactory searchWordLemmatizers(DebugLog &log,
                                                                 std::filesystem::path dictionaries) {
    return [&log, dictionaries = std::move(dictionaries)]() -> std::unique_ptr<WordLemmatizing> {
        return std::make_unique<SystemWordLemmatizer>(log, dictionaries);
    };
}

EmojiSearchEngine::KeyboardProximityProvider typingKeyboardProximity(const TypingKeyboard &keyboard) {
    return [&keyboard]() -> std::shared_ptr<const KeyboardProximity> {
        const auto &model = keyboard.proximity();
        if (!model || model->positions().empty()) {
            return nullptr;
        }
        return model;
    };
}

} // namespace tavlo
