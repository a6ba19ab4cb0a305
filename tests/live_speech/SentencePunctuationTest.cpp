#include <gtest/gtest.h>

#include "linux/pocketsphinx/SentencePunctuation.h"

using ovara::pocketsphinx::punctuateSentence;

namespace {

TEST(SentencePunctuation, CapitalisesAndEndsPlainQuestionsWithAQuestionMark) {
    const std::pair<const char*, const char*> cases[] = {
        {"he was not an ill disposed young man", "He was not an ill disposed young man."},
        {"i think i'm late and i'll run", "I think I'm late and I'll run."},
        // a question word before a verb, a verb before a pronoun
        {"where did you put it", "Where did you put it?"},
        {"what were they saying", "What were they saying?"},
        {"can you hear me", "Can you hear me?"},
        {"is it raining", "Is it raining?"},
        // statements that begin like questions
        {"when he came home he slept", "When he came home he slept."},
        {"had he married a more amiable woman", "Had he married a more amiable woman."},
        {"is to be ill disposed", "Is to be ill disposed."},
        {"how", "How."},
        // nothing to punctuate, or already punctuated
        {"", ""},
        {"   ", "   "},
        {"Stop!", "Stop!"},
    };
    for (auto [heard, sentence] : cases) EXPECT_EQ(punctuateSentence(heard), sentence) << heard;
}

}  // namespace
