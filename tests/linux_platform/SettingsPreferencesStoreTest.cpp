#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "app/LanguagePair.h"
#include "linux/qt/SettingsPreferencesStore.h"

using namespace ovara;
using ovara::qt::SettingsPreferencesStore;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(SettingsPreferencesStore, KeepsTypesAndPersistsAcrossInstances) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara/Ovara.json");
    {
        qt::SettingsPreferencesStore store(path);
        store.setString("languageFrom", "fr");
        store.setBool("useFastTranslation", false);
        store.setString("looksLikeBool", "true");
    }
    qt::SettingsPreferencesStore store(path);
    EXPECT_EQ(store.stringValue("languageFrom"), "fr");
    EXPECT_EQ(store.boolValue("useFastTranslation"), false);
    EXPECT_FALSE(store.stringValue("useFastTranslation").has_value()) << "a Boolean is not a string";
    EXPECT_FALSE(store.boolValue("looksLikeBool").has_value()) << "a string is not a Boolean";
    EXPECT_EQ(store.stringValue("looksLikeBool"), "true");
    EXPECT_FALSE(store.stringValue("missing").has_value());
}

TEST(SettingsPreferencesStore, ForeignValuesUnderOurKeysGiveDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    writeFile(path, R"({"languageFrom": 42, "languageTo": ["de"], "useFastTranslation": "yes", "other": "x"})");
    qt::SettingsPreferencesStore store(path);
    EXPECT_EQ(LanguagePair::savedOrDefault(store),
              (LanguagePair{SupportedLanguage::english, SupportedLanguage::portuguese}));
    EXPECT_FALSE(store.boolValue("useFastTranslation").has_value());
    store.setString("languageTo", "es");
    EXPECT_EQ(store.stringValue("other"), "x") << "a write keeps the other keys";
}

TEST(SettingsPreferencesStore, CorruptFileIsKeptAsideAndDefaultsUsed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    const QByteArray garbage = "{\"languageFrom\": \"fr\", \x01\x02 not json";
    writeFile(path, garbage);
    qt::SettingsPreferencesStore store(path);
    EXPECT_FALSE(store.stringValue("languageFrom").has_value());
    EXPECT_EQ(readFile(path + ".corrupt"), garbage) << "nothing is lost";
    store.setString("languageFrom", "de");
    store.setBool("hasCompletedOnboarding", true);
    qt::SettingsPreferencesStore reread(path);
    EXPECT_EQ(reread.stringValue("languageFrom"), "de");
    EXPECT_EQ(reread.boolValue("hasCompletedOnboarding"), true);
}

TEST(SettingsPreferencesStore, UnreadableFileGivesDefaultsWithoutCrashing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    writeFile(path, R"({"languageFrom": "fr"})");
    QFile::setPermissions(path, QFileDevice::Permissions());
    qt::SettingsPreferencesStore store(path);
    // Root can read it anyway; either way nothing crashes and a value or the default comes back.
    const auto from = store.stringValue("languageFrom");
    EXPECT_TRUE(!from || *from == "fr");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
