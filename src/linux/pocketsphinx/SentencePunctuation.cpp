/*
 * Makes one sentence from a recognised word sequence. It capitalises the first word and every "i"
 * or "i'" contraction, and adds a question mark when the first two words look like a question, or
 * a full stop otherwise. The question test sees only those two words, lower-cased. Splitting on
 * whitespace also collapses runs of spaces to one. Text that already ends in '.', '?' or '!' keeps
 * its mark.
 */
#include "linux/pocketsphinx/SentencePunctuation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <string_view>
#include <vector>

namespace ovara::pocketsphinx {

namespace {

constexpr std::array<std::string_view, 9> kQuestionWords = {"who",   "what",  "when", "where", "why",
                                                            "how",   "which", "whose", "whom"};
// Verbs that open a question before a pronoun. "had", "were" and "should"
// open one only after a question word: before a pronoun they as often open a
// condition ("had he known").
constexpr std::array<std::string_view, 15> kQuestionVerbs = {"is",  "are",  "am",    "was",  "do",
                                                             "does", "did", "can",   "could", "will",
                                                             "would", "have", "has", "may",  "shall"};
constexpr std::array<std::string_view, 3> kConditionVerbs = {"had", "were", "should"};
constexpr std::array<std::string_view, 10> kPronouns = {"i",  "you",  "he",    "she",  "it",
                                                        "we", "they", "there", "this", "that"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool asks(const std::vector<std::string>& words) {
    // A single word is never taken as a question.
    if (words.size() < 2) return false;
    // After a question word, either verb list counts: "what is" and "where had" both give '?'.
    if (among(kQuestionWords, words[0])) return among(kQuestionVerbs, words[1]) || among(kConditionVerbs, words[1]);
    // "is it raining" gives '?', while "is raining" and "had he known" give '.', since "had" is
    // not in kQuestionVerbs.
    return among(kQuestionVerbs, words[0]) && among(kPronouns, words[1]);
}

}  // namespace

std::string punctuateSentence(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    // Blank or whitespace-only text has no words and comes back unchanged.
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) return text;

    std::vector<std::string> lower = words;
    for (auto& w : lower)
        std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const char end = asks(lower) ? '?' : '.';

    std::string sentence;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        // "i" and its contractions ("i'm", "i'll").
        if (i == 0 || lower[i] == "i" || lower[i].rfind("i'", 0) == 0)
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (i > 0) sentence += ' ';
        sentence += word;
    }
    const char last = sentence.back();
    // "wait!" stays "Wait!" and is not followed by another mark.
    if (last != '.' && last != '?' && last != '!') sentence += end;
    return sentence;
}

}  // namespace ovara::pocketsphinx
