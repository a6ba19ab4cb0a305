/*
 * Tests how text crosses the Apertium pipes and how installed modes become routes. encodeRequest
 * and decodeAnswer frame each request and answer with a numbered tag [tN], and decodeAnswer must
 * refuse any answer that is out of step. splitPipeline turns a mode file line into argument lists
 * and throws on shell syntax. installedModes, findRoute and ApertiumTranslationServices map mode
 * names to languages, routes, availability status and missing packages. The ApertiumModeCatalog
 * fixture gives each test its own user and system mode folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linux/apertium/ApertiumModes.h"
#include "linux/apertium/ApertiumStreamFormat.h"
#include "linux/apertium/ApertiumTranslationServices.h"

namespace ovara::apertium {
namespace {

using namespace std::string_literals;

// Markup characters become [x..] codes, control characters and some byte sequences become spaces
// or vanish, and every request, even an empty one, ends with its tag, a newline and a NUL.
TEST(ApertiumStreamFormat, RequestsCarryNoSpecialCharacterAndEndInTheirTag) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // The s suffix builds std::string values that keep embedded NULs, both in "one\0two" and in
    // the NUL that ends each request; a plain literal would stop at the first NUL.
    const std::vector<Case> cases = {
        {"Hello", "Hello[t7]\n\0"s},
        {"a/b [c] ^d$ \\e", "a[x2F]b [x5B]c[x5D] [x5E]d[x24] [x5C]e[t7]\n\0"s},
        {"@e <f> {g} *h #i ~j +k |l", "[x40]e [x3C]f[x3E] [x7B]g[x7D] [x2A]h [x23]i [x7E]j [x2B]k [x7C]l[t7]\n\0"s},
        {"ends ^", "ends [x5E][t7]\n\0"s},
        {"one\0two"s, "one two[t7]\n\0"s},
        {"line\nbreak\ttab\r", "line break tab [t7]\n\0"s},
        {"bell\x07" "del\x7F" "esc\x1B", "bell del esc [t7]\n\0"s},
        {"c1\xC2\x85nbsp\xC2\xA0", "c1 nbsp\xC2\xA0[t7]\n\0"s},
        {"non\xEF\xBF\xBF" "char\xEF\xBF\xBE\xEF\xB7\x90\xF4\x8F\xBF\xBF", "non char   [t7]\n\0"s},
        {"bad\xFF\xC3 utf8 \xC3\xA9", "bad utf8 \xC3\xA9[t7]\n\0"s},
        {"surrogate\xED\xA0\x80", "surrogate[t7]\n\0"s},
        {"", "[t7]\n\0"s},
    };
    // Tag number 7 yields the [t7] ending in every expected request.
    for (const auto& c : cases) EXPECT_EQ(encodeRequest(c.text, 7), c.encoded) << c.text;
}

// Unknown-word marks are dropped wherever they start a word or are glued to what comes before it,
// while hex codes and backslash escapes are restored to the text's own characters.
TEST(ApertiumStreamFormat, AnswersAreRestoredWithoutUnknownWordMarks) {
    struct Case {
        std::string answer;
        std::optional<std::string> text;
    };
    // The nullopt cases say an answer must end with exactly its own tag and a newline: another
    // number, a missing tag, two tags or a cut-short answer are all refused.
    const std::vector<Case> cases = {
        {"Hola, mundo.[t7]\n", "Hola, mundo."},
        {"El *blorfy gato[t7]\n", "El blorfy gato"},
        {"#grupo y @casa[t7]\n", "grupo y casa"},
        {"Un[x2F]*b casa[t7]\n", "Un/b casa"},
        {"Un\\/*b casa[t7]\n", "Un/b casa"},
        {"[x5B]*sol[x5D] y [x2A2A]*x[t7]\n", "[sol] y **x"},
        {"(*palabra) \"*otra\"[t7]\n", "(palabra) \"otra\""},
        {"\xC2\xBF*Qu\xC3\xA9?[t7]\n", "\xC2\xBFQu\xC3\xA9?"},
        // Glued to what precedes them: after a number, inside a word, after a mark.
        {"A 31.*\xC2\xAA casa, o 1.*\xC2\xBA[t7]\n", "A 31.\xC2\xAA casa, o 1.\xC2\xBA"},
        {"Ela '*v\xC3\xAA e x#grupo y 2@casa[t7]\n", "Ela 'v\xC3\xAA e xgrupo y 2casa"},
        // Marks of the text itself, hex coded, stay.
        {"3[x2A]x, a[x40]b.c, [x23]1[t7]\n", "3*x, a@b.c, #1"},
        {"  [t7]\n", ""},
        // Another request's answer, none, two, or one cut short: out of step.
        {"La casa[t6]\n", std::nullopt},
        {"La casa\n", std::nullopt},
        {"La casa[t6] El gato[t7]\n", std::nullopt},
        {"La casa[t7", std::nullopt},
        {"La casa[t70]\n", std::nullopt},
    };
    // Each answer is decoded against tag 7.
    for (const auto& c : cases) EXPECT_EQ(decodeAnswer(c.answer, 7), c.text) << c.answer;
}

// Where Spanish drops a pronoun Apertium keeps the blanks on both sides of
// it; the text has single spaces, as the caption shows them.
TEST(ApertiumStreamFormat, RunsOfSpacesInAnAnswerBecomeOne) {
    struct Case {
        std::string answer;
        std::string text;
    };
    // Leading and trailing spaces also go: " Conocemos" loses its first space, and a decoded [x2F]
    // keeps single spaces around it.
    const std::vector<Case> cases = {
        {"Una mujer m\xC3\xA1s amable  podr\xC3\xAD" "a haber sido[t7]\n",
         "Una mujer m\xC3\xA1s amable podr\xC3\xAD" "a haber sido"},
        {" Conocemos  lo dijo[t7]\n", "Conocemos lo dijo"},
        {"a   b *blorfy  [x2F]  c[t7]\n", "a b blorfy / c"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeAnswer(c.answer, 7), c.text) << c.answer;
}

// Quotes are removed, $2 is dropped, and $1 becomes -n, so the generator stage runs with -n.
TEST(ApertiumModeFile, PipelinesSplitIntoArgumentLists) {
    auto commands = splitPipeline(
        "lt-proc -z '/usr/share/a b/x.bin' | apertium-tagger -z -g $2 'p.prob' | lt-proc -z $1 \"g.bin\"\n");
    // One argument list per stage separated by |.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], (Argv{"lt-proc", "-z", "/usr/share/a b/x.bin"}));
    EXPECT_EQ(commands[1], (Argv{"apertium-tagger", "-z", "-g", "p.prob"}));
    EXPECT_EQ(commands[2], (Argv{"lt-proc", "-z", "-n", "g.bin"})) << "generation leaves unknown words unmarked";
}

TEST(ApertiumModeFile, QuotedPathsComeThroughWhole) {
    // Inside single quotes $HOME stays literal; 'c'\''\''d' reads as c, an escaped quote, a quoted
    // backslash and d, giving c'\d.
    auto commands = splitPipeline("lt-proc -z '/home/o'\\''brien/$HOME/a b/x.bin' | lt-proc $1 'c'\\''\\''d'\n");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (Argv{"lt-proc", "-z", "/home/o'brien/$HOME/a b/x.bin"}));
    EXPECT_EQ(commands[1], (Argv{"lt-proc", "-n", "c'\\d"}));  // as a shell reads it
}

// Refused are other separators, redirection, substitution, empty or trailing stages, unclosed
// quotes, placeholders other than $1 and $2, and variables in double quotes.
TEST(ApertiumModeFile, ShellSyntaxIsRefused) {
    for (const char* bad : {"a; rm -rf x", "a && b", "a > out", "a | b $(c)", "a `b`", "a | | b", "a '", "$3 x",
                            "a \"$HOME\"", "a | "}) {
        // Every refusal is reported as std::runtime_error.
        EXPECT_THROW(splitPipeline(bad), std::runtime_error) << bad;
    }
}

class ApertiumModeCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep each test's folders apart.
        root = std::filesystem::temp_directory_path() /
               ("ovara-modes-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "user");
        std::filesystem::create_directories(root / "system");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // Each mode file holds the one-stage pipeline cat.
    void add(const std::string& folder, const std::string& name) { std::ofstream(root / folder / (name + ".mode")) << "cat\n"; }
    // The user folder comes first, so its modes take precedence over the system folder's.
    std::vector<std::string> folders() const { return {(root / "user").string(), (root / "system").string()}; }

    std::filesystem::path root;
};

TEST_F(ApertiumModeCatalog, NamesMapToOvaraLanguages) {
    // README.mode, eo-es and es-pt are added only to show that they produce no entry.
    for (const char* name : {"eng-spa", "spa-eng", "spa-eng_US", "es-pt", "es-pt_BR", "pt-es", "eo-es", "README"}) {
        add("system", name);
    }
    add("user", "eng-spa");
    auto modes = installedModes(folders());
    std::vector<std::string> names;
    for (const auto& m : modes) names.push_back(m.name + ":" + m.source + ">" + m.target);
    // The list comes sorted by name, with eng-spa once although it is in both folders.
    EXPECT_EQ(names, (std::vector<std::string>{"eng-spa:en>es", "es-pt_BR:es>pt-BR", "pt-es:pt-BR>es", "spa-eng:es>en",
                                               "spa-eng_US:es>en"}));
    // The copy kept is the one in the user folder.
    EXPECT_EQ(modes[0].path, (root / "user" / "eng-spa.mode").string());

    auto back = findRoute(modes, "es", "en");
    ASSERT_TRUE(back);
    // Of spa-eng and spa-eng_US, both es>en, the plain name is chosen.
    EXPECT_EQ(back->at(0).name, "spa-eng");  // the plain variant
}

TEST_F(ApertiumModeCatalog, RoutesPivotOnceAndStatusFollowsPackages) {
    add("system", "eng-spa");
    add("system", "es-pt_BR");
    ApertiumOptions options;
    options.modeDirectories = folders();
    options.installDirectory = (root / "install").string();
    ApertiumTranslationServices services(options);

    auto route = services.installedRoute("en", "pt-BR");
    ASSERT_TRUE(route);
    // No single mode covers en>pt-BR, so the route pivots through Spanish in two hops.
    ASSERT_EQ(route->size(), 2u);
    EXPECT_EQ(route->at(0).name, "eng-spa");
    EXPECT_EQ(route->at(1).name, "es-pt_BR");

    struct Case {
        const char* source;
        const char* target;
        LanguageAvailabilityStatus status;
    };
    using S = LanguageAvailabilityStatus;
    // Installed means a route exists now (en>en trivially), supported means packages could provide
    // one, and unsupported means neither.
    for (Case c : {Case{"en", "es", S::installed}, Case{"en", "pt-BR", S::installed}, Case{"en", "en", S::installed},
                   Case{"es", "en", S::supported}, Case{"en", "fr", S::supported}, Case{"pt-BR", "en", S::supported},
                   Case{"en", "ja", S::unsupported}, Case{"ru", "en", S::unsupported}, Case{"es", "it", S::supported}}) {
        EXPECT_EQ(services.status(c.source, c.target), c.status) << c.source << ">" << c.target;
    }
    EXPECT_EQ(services.missingPackages("en", "fr"), (std::vector<std::string>{"apertium-fr-es"}));
    // pt-BR>en needs two packages, one for each hop.
    EXPECT_EQ(services.missingPackages("pt-BR", "en"), (std::vector<std::string>{"apertium-es-pt", "apertium-eng-spa"}));
}

// Italian to Spanish runs cg-proc (Debian's cg3), which an install of the
// pack does not bring: without it that direction is neither installed nor
// offered, while the others of the pack are.
TEST_F(ApertiumModeCatalog, DirectionsNeedingAMissingProgramAreNotOffered) {
    add("system", "eng-spa");
    // Its second stage names a program that is on no PATH, so es>en is never installed.
    std::ofstream(root / "system" / "spa-eng.mode") << "cat | ovara-no-such-program x\n";
    const char* savedPath = std::getenv("PATH");
    const std::string path = savedPath ? savedPath : "";
    // An empty bin folder is put first on PATH; cg-proc appears in it only on the second pass.
    std::filesystem::create_directories(root / "bin");
    ApertiumOptions options;
    options.modeDirectories = folders();
    options.installDirectory = (root / "install").string();

    struct Case {
        const char* source;
        const char* target;
        LanguageAvailabilityStatus withoutProgram;
        LanguageAvailabilityStatus withProgram;
    };
    using S = LanguageAvailabilityStatus;
    // it>en and ru>uk are offered only once cg-proc can be found, while en>it is offered either
    // way.
    const std::vector<Case> cases = {
        {"en", "it", S::supported, S::supported},
        {"it", "en", S::unsupported, S::supported},
        {"ru", "uk", S::unsupported, S::supported},
    };
    for (bool withProgram : {false, true}) {
        if (withProgram) {
            std::ofstream(root / "bin" / "cg-proc") << "#!/bin/sh\n";
            // Owner read, write and execute make the stub script runnable.
            std::filesystem::permissions(root / "bin" / "cg-proc", std::filesystem::perms::owner_all);
        }
        ::setenv("PATH", ((root / "bin").string() + ":" + path).c_str(), 1);
        // Built anew on each pass so that it looks up programs under the PATH just set.
        ApertiumTranslationServices services(options);
        EXPECT_FALSE(services.installedRoute("es", "en"));  // its mode runs a program nobody has
        for (const auto& c : cases) {
            EXPECT_EQ(services.status(c.source, c.target), withProgram ? c.withProgram : c.withoutProgram)
                << c.source << ">" << c.target << (withProgram ? " with cg-proc" : " without cg-proc");
        }
    }
    ::setenv("PATH", path.c_str(), 1);
}

// With no route, every translate call fails with kNoRoute rather than hanging or throwing.
TEST_F(ApertiumModeCatalog, SessionWithoutRouteFailsEveryRequestClearly) {
    ApertiumOptions options;
    options.modeDirectories = folders();
    ApertiumTranslationServices services(options);
    auto session = services.makeApertiumSession({"en", "ja", std::nullopt});
    auto outcome = session->translateAndWait("Hello");
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).code, kNoRoute);
    std::optional<Error> prepared;
    // `prepared` is checked right after the call, so this case needs the callback to run before
    // prepareTranslation returns.
    services.prepareTranslation({"en", "fr", std::nullopt}, [&](std::optional<Error> e) { prepared = e; });
    ASSERT_TRUE(prepared);
    // The error names the package that would provide fr>es.
    EXPECT_NE(prepared->localizedDescription.find("apertium-fr-es"), std::string::npos);
}

}  // namespace
}  // namespace ovara::apertium
