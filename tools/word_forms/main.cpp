// Writes the word-form tables of the search languages with base forms: every form the installed
// spelling dictionary builds from the roots of a language's vocabulary, mapped to the vocabulary
// term the program's stemming gives it. The program then needs no dictionary at run time.
//
//   word-forms --resources DIR [--dictionaries DIR] CODES...
//
// Each table is written as "word-forms-CODE.lzfse" into the resources folder: one "form<TAB>term"
// line per form, sorted by bytes, compressed by our LZFSE encoder. A language whose dictionary is
// not installed is left as it was.

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "affix_forms.h"
#include "catalog/language_stems.h"
#include "catalog/search_language_vocabulary.h"
#include "catalog/search_language_word_forms.h"
#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/lzfse.h"
#include "foundation/text.h"
#include "platform/linux/hunspell/hunspell_dictionary.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "platform/linux/hunspell/system_word_lemmatizer.h"
#include "search/english_word_forms.h"
#include "search_text/search_text_folding.h"

namespace {

using namespace tavlo;

// Compound words are not in the dictionary as roots: a term such as "hauskatze" takes the forms of
// the root it ends with.
void addCompoundForms(const AffixForms &dictionary, const std::string &stem,
                      std::set<std::string> &candidates) {
    const auto points = codePoints(stem);
    for (std::size_t cut = 1; cut + 2 <= points.size(); ++cut) {
        const auto head = fromCodePoints(std::u32string_view(points).substr(0, cut));
        const auto tail = fromCodePoints(std::u32string_view(points).substr(cut));
        for (const auto root : dictionary.rootsOf(tail)) {
            for (const auto &form : dictionary.forms(root)) {
                candidates.insert(head + toLower(form));
            }
        }
    }
}

bool writeText(const std::filesystem::path &resources, const std::string &code,
               const std::map<std::string, std::string> &table) {
    std::string text;
    for (const auto &[form, term] : table) {
        text += form + '\t' + term + '\n';
    }
    const auto path = resources / ("word-forms-" + code + ".lzfse");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Lzfse::encode(text);
    out.close();
    if (!out) {
        std::cerr << code << ": could not write " << path << "\n";
        return false;
    }
    return true;
}

// English base forms are not bound to a vocabulary: every word of the dictionary made of the
// letters a to z whose base form the program would search, with that base form.
bool writeEnglishTable(const std::filesystem::path &resources,
                       const std::filesystem::path &dictionaries) {
    const auto forms = AffixForms::open(dictionaries, SystemEnglishLemmatizer::kDictionaryName);
    auto dictionary =
        detail::HunspellDictionary::open(dictionaries, SystemEnglishLemmatizer::kDictionaryName);
    if (!forms || !dictionary) {
        std::cerr << "en: no dictionary installed, table left as it was\n";
        return true;
    }
    SystemEnglishLemmatizer lemmatizer(std::move(dictionary));
    std::set<std::string> candidates;
    for (std::size_t root = 0; root < forms->rootCount(); ++root) {
        for (const auto &form : forms->forms(root)) {
            auto lowered = toLower(form);
            if (!lowered.empty() && !EnglishWordForms::containsNonLowercaseASCIILetter(lowered)) {
                candidates.insert(std::move(lowered));
            }
        }
    }
    std::map<std::string, std::string> table;
    for (const auto &candidate : candidates) {
        const auto lemma = lemmatizer.lemma(candidate);
        if (!lemma) {
            continue;
        }
        // The rules the search applies to the answer: a different word of a to z.
        const auto key = SearchTextFolding::searchKey(*lemma);
        if (key != candidate && !key.empty() &&
            !EnglishWordForms::containsNonLowercaseASCIILetter(key)) {
            table.emplace(candidate, *lemma);
        }
    }
    if (!writeText(resources, "en", table)) {
        return false;
    }
    std::cerr << "en: " << table.size() << " forms from " << candidates.size() << " candidates\n";
    return true;
}

bool writeTable(const std::filesystem::path &resources, const std::filesystem::path &dictionaries,
                const std::string &code, DebugLog &log) {
    if (code == "en") {
        return writeEnglishTable(resources, dictionaries);
    }
    const auto language = SearchLanguage::languageForCode(code);
    if (!language || !SearchLanguage::lemmaLanguage(code)) {
        std::cerr << code << ": no base forms in this language\n";
        return false;
    }
    const auto vocabulary = SearchLanguageVocabulary::load(code, resources);
    if (!vocabulary) {
        std::cerr << code << ": no vocabulary in " << resources << "\n";
        return false;
    }
    std::optional<AffixForms> dictionary;
    for (const auto &name : SystemWordLemmatizer::dictionaryNames(code)) {
        if ((dictionary = AffixForms::open(dictionaries, name))) {
            break;
        }
    }
    if (!dictionary) {
        std::cerr << code << ": no dictionary installed, table left as it was\n";
        return true;
    }
    auto stemmer = std::make_shared<SystemWordLemmatizer>(log, dictionaries);
    const auto terms = SearchVocabulary::stemmableTerms(*vocabulary);
    const LanguageStems stems(*language, stemmer, terms);

    std::set<std::string> candidates;
    for (const auto &term : terms) {
        candidates.insert(term.text);
        for (const auto &stem : stemmer->stems(term.text, *language)) {
            const auto lowered = toLower(stem);
            candidates.insert(lowered);
            const auto roots = dictionary->rootsOf(lowered);
            for (const auto root : roots) {
                for (const auto &form : dictionary->forms(root)) {
                    candidates.insert(toLower(form));
                }
            }
            if (roots.empty()) {
                addCompoundForms(*dictionary, lowered, candidates);
            }
        }
    }

    std::map<std::string, std::string> table;
    for (const auto &candidate : candidates) {
        std::optional<std::string> answer;
        const auto reduced =
            SearchLanguageWordForms::reduced(candidate, *language, [&](std::string_view word) {
                answer = stems.term(word);
                return answer;
            });
        if (reduced && answer) {
            table.emplace(candidate, *answer);
        }
    }
    if (!writeText(resources, code, table)) {
        return false;
    }
    std::cerr << code << ": " << table.size() << " forms of " << terms.size() << " terms from "
              << candidates.size() << " candidates\n";
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::filesystem::path resources;
    std::filesystem::path dictionaries = SystemWordLemmatizer::kDefaultDictionaryDirectory;
    std::vector<std::string> codes;
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if ((argument == "--resources" || argument == "--dictionaries") && at + 1 < argc) {
            (argument == "--resources" ? resources : dictionaries) = argv[++at];
        } else {
            codes.push_back(argument);
        }
    }
    if (resources.empty() || codes.empty()) {
        std::cerr << "usage: word-forms --resources DIR [--dictionaries DIR] CODES...\n";
        return 2;
    }
    SystemClock clock;
    DebugLog log(clock);
    bool ok = true;
    for (const auto &code : codes) {
        ok = writeTable(resources, dictionaries, code, log) && ok;
    }
    return ok ? 0 : 1;
}
