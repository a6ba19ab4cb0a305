#pragma once

#include <string>

namespace ovara::pocketsphinx {

// PocketSphinx hears lower-case words without punctuation. For a final
// result whose request asks for punctuation this makes a sentence of them:
// the first word and "I" capitalised, and a question mark when the words
// plainly open a question (a question word before a verb such as "is" or
// "did", or a verb such as "are" or "can" before a pronoun), else a full
// stop. Anything less plain stays a statement. Runs on any thread.
std::string punctuateSentence(const std::string& words);

}  // namespace ovara::pocketsphinx
