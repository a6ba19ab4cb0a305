/*
 * Checks the lookup tables behind SupportedLanguage and AudioSource, and how LanguagePair is read
 * from and written to an in-memory preferences store. Raw codes must round-trip exactly, and
 * unknown or mistyped saved values fall back to a default for each key. Saving touches only the
 * two language keys.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "values/AudioSource.h"
#include "app/LanguagePair.h"
#include "values/SupportedLanguage.h"

using namespace ovara;

TEST(SupportedLanguage, TableOrderAndIrregularRows) {
    const auto& all = language::allCases();
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all.front(), SupportedLanguage::arabic);
    EXPECT_EQ(all[3], SupportedLanguage::english);
    EXPECT_EQ(all.back(), SupportedLanguage::vietnamese);

    struct Row {
        SupportedLanguage l;
        const char *code, *locale, *shortName, *display;
    };
    // These rows don't follow one pattern: pt-BR and zh-Hans carry a region or script in the code,
    // and the speech locale can differ from the code.
    const Row rows[] = {
        {SupportedLanguage::portuguese, "pt-BR", "pt-BR", "PT", "Portuguese"},
        {SupportedLanguage::chineseSimplified, "zh-Hans", "zh-CN", "ZH", "Chinese (Simplified)"},
        {SupportedLanguage::ukrainian, "uk", "uk-UA", "UK", "Ukrainian"},
        {SupportedLanguage::japanese, "ja", "ja-JP", "JA", "Japanese"},
        {SupportedLanguage::english, "en", "en-US", "EN", "English"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(language::rawValue(r.l), r.code);
        EXPECT_EQ(language::id(r.l), r.code);
        EXPECT_EQ(language::speechLocaleIdentifier(r.l), r.locale);
        EXPECT_EQ(language::shortName(r.l), r.shortName);
        EXPECT_EQ(language::displayName(r.l), r.display);
    }
    std::set<std::string_view> codes;
    for (auto l : all) codes.insert(language::rawValue(l));
    EXPECT_EQ(codes.size(), 19u) << "codes are unique";
}

TEST(SupportedLanguage, CodeLookupIsExactAndCaseSensitive) {
    EXPECT_EQ(language::fromRawValue("pt-BR"), SupportedLanguage::portuguese);
    EXPECT_EQ(language::fromRawValue("zh-Hans"), SupportedLanguage::chineseSimplified);
    // There is no case folding, no trimming and no alias: short forms, locales and wrong case all
    // fail.
    for (const char* bad : {"pt", "zh-CN", "EN", "", "en ", "pt-br", "en-US"}) {
        EXPECT_FALSE(language::fromRawValue(bad).has_value()) << '"' << bad << '"';
    }
    for (auto l : language::allCases()) EXPECT_EQ(language::fromRawValue(language::rawValue(l)), l);
}

TEST(AudioSource, RawValues) {
    EXPECT_EQ(audio_source::fromRawValue("Mic"), AudioSource::mic);
    EXPECT_EQ(audio_source::fromRawValue("System"), AudioSource::system);
    EXPECT_EQ(audio_source::fromRawValue("Both"), AudioSource::both);
    EXPECT_FALSE(audio_source::fromRawValue("mic").has_value());
    EXPECT_EQ(audio_source::rawValue(AudioSource::both), "Both");
}

TEST(LanguagePair, SavedOrDefaultReadsEachKeyOnItsOwn) {
    struct Case {
        std::optional<std::string> from, to;
        LanguagePair expected;
    };
    using L = SupportedLanguage;
    // Each key falls back on its own, to English for from and to Portuguese for to. klingon and EN
    // are not codes, so from gives English while to still reads de. pt is not a code either and
    // gives the Portuguese default. Equal languages on both sides are kept.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {L::english, L::portuguese}},
        {"klingon", "de", {L::english, L::german}},
        {"fr", std::nullopt, {L::french, L::portuguese}},
        {"ja", "ja", {L::japanese, L::japanese}},
        {"EN", "pt", {L::english, L::portuguese}},
    };
    for (const auto& c : cases) {
        // A fresh store for each case means writeCount sees only this case's setup write.
        InMemoryPreferencesStore prefs;
        if (c.from) prefs.setString(kLanguageFromKey, *c.from);
        if (c.to) prefs.setString(kLanguageToKey, *c.to);
        EXPECT_EQ(LanguagePair::savedOrDefault(prefs), c.expected)
            << c.from.value_or("<none>") << " / " << c.to.value_or("<none>");
        EXPECT_EQ(prefs.writeCount(kLanguageFromKey), c.from ? 1 : 0) << "reading writes nothing";
    }
}

TEST(LanguagePair, ForeignValueTypesReadAsMissing) {
    InMemoryPreferencesStore prefs;
    // A bool under the from key reads like a missing value and gives the English default.
    prefs.setBool(kLanguageFromKey, true);
    prefs.setString(kLanguageToKey, "de");
    EXPECT_EQ(LanguagePair::savedOrDefault(prefs), (LanguagePair{SupportedLanguage::english, SupportedLanguage::german}));
}

TEST(LanguagePair, EveryPairRoundTripsThroughThePreferences) {
    InMemoryPreferencesStore prefs;
    prefs.setString("unrelated", "kept");
    int pairs = 0;
    for (auto from : language::allCases()) {
        for (auto to : language::allCases()) {
            const LanguagePair pair{from, to};
            pair.save(prefs);
            ASSERT_EQ(LanguagePair::savedOrDefault(prefs), pair);
            ++pairs;
        }
    }
    // 19 languages on each side give 19 × 19 = 361 pairs, each saved over the last.
    EXPECT_EQ(pairs, 361);
    EXPECT_EQ(prefs.stringValue("unrelated"), "kept");
    // The three values are the unrelated entry plus the from and to keys.
    EXPECT_EQ(prefs.values().size(), 3u) << "save writes only its two keys";
}
