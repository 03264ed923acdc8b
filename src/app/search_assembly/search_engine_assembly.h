#pragma once

#include <filesystem>
#include <memory>

#include "catalog/search_language_word_forms.h"
#include "search/emoji_search_engine.h"

namespace tavlo {

class CustomAliasStore;
class DebugLog;
class EmojiCatalog;
class EmojiUsageMemory;
class Executor;
class FavoriteEmojiStore;
class HiddenEmojiStore;
class MainQueue;
class SearchVocabulary;
class TypingKeyboard;
class UserDefaults;

// What the program's search engine is built from. Everything outlives the engine.
struct SearchEngineParts {
    const EmojiCatalog &catalog;
    const EmojiUsageMemory &usageMemory;
    const UserDefaults &defaults;
    const HiddenEmojiStore &hidden;
    const FavoriteEmojiStore &favorites;
    const CustomAliasStore &aliases;
    DebugLog &log;
    // Where the typo catalogue and the English dictionary are prepared ahead of typing.
    Executor &background;
    MainQueue &mainQueue;
    std::filesystem::path dictionaries = "/usr/share/hunspell";
};

// The search engine as users meet it: store-backed providers, English base forms from the shipped
// table or the installed dictionary (a missing one recorded), default ranking, preparation in the
// background. The program, the search command and the search benchmark all build it here. Main
// thread.
[[nodiscard]] std::unique_ptr<EmojiSearchEngine> makeSearchEngine(const SearchEngineParts &parts);

// English base forms: the table shipped with the vocabulary's resources, or else the installed
// dictionary (a missing one recorded when a log is given). Each call of the factory makes its own;
// it may be called after the vocabulary is gone.
[[nodiscard]] EnglishWordForms::LemmatizerFactory
englishLemmatizers(const SearchVocabulary &vocabulary, std::filesystem::path dictionaries,
                   DebugLog *log);

// The secondary languages' base-form dictionaries, for the vocabulary's sources. Each call of the
// factory opens its own set (language builds run on a background thread).
[[nodiscard]] SearchLanguageWordForms::LemmatizerFactory
searchWordLemmatizers(DebugLog &log, std::filesystem::path dictionaries = "/usr/share/hunspell");

// Typo costs from the layout the user types with: reads the typing keyboard's current model at each
// typo search, so a layout change reaches the next one. A keyboard without key positions (no
// display) gives nothing, so the engine keeps its QWERTY table. The keyboard outlives the engine.
[[nodiscard]] EmojiSearchEngine::KeyboardProximityProvider
typingKeyboardProximity(const TypingKeyboard &keyboard);

} // namespace tavlo
