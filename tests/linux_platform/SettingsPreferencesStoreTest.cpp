#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/LanguagePair.h"
#include "linux/qt/SettingsPreferencesStore.h"
#include "runtime/Log.h"
#include "support/FileSizeLimit.h"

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

QJsonObject readObject(const QString& path) { return QJsonDocument::fromJson(readFile(path)).object(); }

std::string compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); }

// Warnings said while it lives.
class CapturedWarnings final : public log::Sink {
public:
    CapturedWarnings() { log::installSink(this); }
    ~CapturedWarnings() override { log::installSink(nullptr); }
    bool enabled(log::Category, log::Level level) const override { return level >= log::Level::warning; }
    void write(log::Category, log::Level, std::string_view message) override { lines.emplace_back(message); }
    int mentioning(const std::string& text) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

// Keys this program does not know, one of every JSON kind, with values a
// lossy round trip would change (integers past 2^53, exponents, escapes).
const QByteArray kForeignKeys = R"({
    "myNote": 42, "pi": 3.14, "negative": -7, "big": 9007199254740993, "tiny": 1e-300,
    "on": true, "off": false, "nothing": null,
    "list": [1, "two", [3], {"four": 4.5}, null], "emptyList": [],
    "nested": {"a": {"b": [true, null, "c"]}}, "emptyObject": {},
    "text": "caf\u00e9 \ud83c\udde9\ud83c\uddea \"quoted\"", "numberText": "42", "emptyText": "",
    "languageFrom": "fr"
})";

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

// Each corrupt file a start finds is moved aside under a name no entry holds,
// so no earlier copy, nor anything else beside it, is ever replaced.
TEST(SettingsPreferencesStore, EveryCorruptFileIsKeptUnderANameOfItsOwn) {
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const QString path = dir.filePath("Ovara.json");
    struct Case {
        const char* what;
        std::function<void()> taken;  // what holds a name before this start
        const char* keptAs;
    };
    const std::vector<Case> cases = {
        {"the first", [] {}, "Ovara.json.corrupt"},
        {"the second", [] {}, "Ovara.json.corrupt-2"},
        {"the third", [] {}, "Ovara.json.corrupt-3"},
        {"one whose next names are taken",
         [&] {
             fs::create_symlink("nowhere", folder / "Ovara.json.corrupt-4");
             fs::create_directory(folder / "Ovara.json.corrupt-5");
         },
         "Ovara.json.corrupt-6"},
    };
    std::vector<std::pair<fs::path, QByteArray>> kept;
    for (const auto& c : cases) {
        c.taken();
        const QByteArray garbage = QByteArray("{ not json: ") + c.what;
        writeFile(path, garbage);
        CapturedWarnings warnings;
        SettingsPreferencesStore store(path);
        const fs::path aside = folder / c.keptAs;
        EXPECT_EQ(readFile(QString::fromStdString(aside.string())).toStdString(), garbage.toStdString()) << c.what;
        EXPECT_EQ(warnings.mentioning("kept as " + aside.string() + ","), 1)
            << c.what << ": " << ::testing::PrintToString(warnings.lines);
        kept.emplace_back(aside, garbage);
        for (const auto& [earlier, contents] : kept) {
            EXPECT_EQ(readFile(QString::fromStdString(earlier.string())).toStdString(), contents.toStdString())
                << c.what << ": " << earlier;
        }
    }
    EXPECT_EQ(fs::read_symlink(folder / "Ovara.json.corrupt-4"), "nowhere");
    EXPECT_TRUE(fs::is_directory(folder / "Ovara.json.corrupt-5"));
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

TEST(SettingsPreferencesStore, EveryWriteKeepsTheOtherKeysWithTheirTypes) {
    const std::vector<std::pair<const char*, std::function<void(SettingsPreferencesStore&)>>> writes = {
        {"string", [](SettingsPreferencesStore& s) { s.setString("languageFrom", "de"); }},
        {"Boolean", [](SettingsPreferencesStore& s) { s.setBool("hasCompletedOnboarding", true); }},
        {"removal", [](SettingsPreferencesStore& s) { s.remove("languageFrom"); }},
    };
    for (const auto& [what, write] : writes) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Ovara.json");
        writeFile(path, kForeignKeys);
        QJsonObject expected = QJsonDocument::fromJson(kForeignKeys).object();
        {
            SettingsPreferencesStore store(path);
            write(store);
            expected.remove("languageFrom");
            expected.remove("hasCompletedOnboarding");
            if (auto v = store.stringValue("languageFrom")) expected.insert("languageFrom", QString::fromStdString(*v));
            if (auto v = store.boolValue("hasCompletedOnboarding")) expected.insert("hasCompletedOnboarding", *v);
        }
        const QJsonObject written = readObject(path);
        EXPECT_EQ(compact(written), compact(expected)) << what;
        EXPECT_EQ(written.value("big").toInteger(), 9007199254740993) << what << ": integers stay exact";
        EXPECT_TRUE(written.value("myNote").isDouble() && written.value("numberText").isString()) << what;
    }
}

TEST(SettingsPreferencesStore, WriteKeepsKeysAnotherProgramAddedMeanwhile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    SettingsPreferencesStore store(path);
    store.setString("languageFrom", "fr");
    // A second instance or the user's editor adds a key after this store read the file.
    QJsonObject edited = readObject(path);
    edited.insert("addedByHand", 7);
    writeFile(path, QJsonDocument(edited).toJson());
    store.setString("languageTo", "es");
    const QJsonObject written = readObject(path);
    EXPECT_EQ(written.value("addedByHand"), QJsonValue(7));
    EXPECT_EQ(written.value("languageFrom"), QJsonValue("fr"));
    EXPECT_EQ(written.value("languageTo"), QJsonValue("es"));
}

TEST(SettingsPreferencesStore, WrongTypesAndUnknownLanguagesReadAsMissingAndAreLoggedOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    writeFile(path, R"({"languageFrom": "xx", "languageTo": 3, "useFastTranslation": "yes"})");
    CapturedWarnings warnings;
    SettingsPreferencesStore store(path);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(store.stringValue("languageTo").has_value());
        EXPECT_FALSE(store.boolValue("useFastTranslation").has_value());
    }
    EXPECT_EQ(LanguagePair::savedOrDefault(store),
              (LanguagePair{SupportedLanguage::english, SupportedLanguage::portuguese}));
    EXPECT_EQ(warnings.mentioning("languageTo"), 1);
    EXPECT_EQ(warnings.mentioning("useFastTranslation"), 1);
    EXPECT_EQ(warnings.mentioning("\"xx\""), 1) << "an unknown language code is named";
}

TEST(SettingsPreferencesStore, FileThatCannotBeReadIsLeftAloneAndChangesStayInMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    ASSERT_TRUE(QFile::link("Ovara.json", path));  // a link to itself: unreadable, even for root
    CapturedWarnings warnings;
    SettingsPreferencesStore store(path);
    store.setString("languageFrom", "de");
    store.setBool("hasCompletedOnboarding", true);
    EXPECT_EQ(store.stringValue("languageFrom"), "de");
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), path) << "nothing is replaced";
    EXPECT_EQ(warnings.lines.size(), 2u) << "one line for the read, one for the unsaved changes";
}

// A write that cannot be stored whole (full disk, file size limit) leaves the
// file as it was, and the log names the errno, not a lock held elsewhere.
TEST(SettingsPreferencesStore, AFailedWriteLeavesTheFileWholeAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    const QByteArray good = R"({"languageFrom": "fr", "hasCompletedOnboarding": true, "hotkeyDisplayString": "Alt+T"})";
    writeFile(path, good);
    CapturedWarnings warnings;
    SettingsPreferencesStore store(path);
    {
        ovara::testing::FileSizeLimit full(static_cast<rlim_t>(good.size()));
        store.setBool("useFastTranslation", true);
    }
    EXPECT_EQ(readFile(path), good);
    EXPECT_EQ(store.boolValue("useFastTranslation"), true) << "kept until quit";
    EXPECT_EQ(warnings.mentioning("File too large"), 1) << ::testing::PrintToString(warnings.lines);
    EXPECT_EQ(warnings.mentioning("another process"), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter("Ovara.json.").size(), 1) << "only the lock file beside it";

    store.setBool("useFastTranslation", false);
    EXPECT_EQ(readObject(path).value("useFastTranslation"), QJsonValue(false)) << "room again: saved";
    EXPECT_EQ(readObject(path).value("languageFrom"), QJsonValue("fr"));
}

// Saves that keep failing, as onboarding's three writes in a folder that
// cannot be written: the store says its changes are not kept and why, once,
// keeps them in memory and saves them all with the first write that works.
TEST(SettingsPreferencesStore, SavesThatKeepFailingAreLoggedOnceAndSavedOnceTheyCan) {
    struct Case {
        const char* what;
        const char* reason;                                      // the system's words in the log
        std::function<void(const QString& path)> block, unblock;  // around the writes
    };
    std::unique_ptr<ovara::testing::FileSizeLimit> limit;
    const std::vector<Case> cases = {
        {"a file where the config folder belongs", "Not a directory",
         [](const QString& path) { writeFile(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), "x"); },
         [](const QString& path) { QFile::remove(QFileInfo(QFileInfo(path).absolutePath()).absolutePath()); }},
        {"a full disk", "File too large",
         [&](const QString& path) {
             QDir().mkpath(QFileInfo(path).absolutePath());
             writeFile(path, "{}");
             limit = std::make_unique<ovara::testing::FileSizeLimit>(2);
         },
         [&](const QString&) { limit.reset(); }},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("config/Ovara/Ovara.json");
        c.block(path);
        CapturedWarnings warnings;
        SettingsPreferencesStore store(path);
        store.setString("languageFrom", "de");
        store.setString("languageTo", "fr");
        store.setBool("hasCompletedOnboarding", true);
        const bool unsaved = store.hasUnsavedChanges();
        c.unblock(path);  // before any check: a file size limit would cut the test's own output
        EXPECT_TRUE(unsaved) << c.what;
        EXPECT_EQ(store.stringValue("languageFrom"), "de") << c.what << ": kept until quit";
        EXPECT_EQ(warnings.lines.size(), 1u) << c.what << ": " << ::testing::PrintToString(warnings.lines);
        EXPECT_EQ(warnings.mentioning(c.reason), 1) << c.what << ": " << ::testing::PrintToString(warnings.lines);

        store.setBool("useFastTranslation", true);
        EXPECT_FALSE(store.hasUnsavedChanges()) << c.what;
        EXPECT_EQ(compact(readObject(path)),
                  R"({"hasCompletedOnboarding":true,"languageFrom":"de","languageTo":"fr","useFastTranslation":true})")
            << c.what << ": nothing the user chose meanwhile is lost";
    }
}

TEST(SettingsPreferencesStore, ForeignValuesReachTheLogEscapedAndBounded) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ovara.json");
    QJsonObject stored;
    stored.insert("languageFrom", QString("x\nwarning: forged line") + QString(500'000, 'y'));
    writeFile(path, QJsonDocument(stored).toJson());
    CapturedWarnings warnings;
    SettingsPreferencesStore store(path);
    (void)LanguagePair::savedOrDefault(store);
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_LT(warnings.lines[0].size(), 300u);
    EXPECT_EQ(warnings.lines[0].find('\n'), std::string::npos);
    EXPECT_NE(warnings.lines[0].find(R"("x\nwarning: forged lineyyy)"), std::string::npos) << warnings.lines[0];
}

namespace {

namespace fs = std::filesystem;

// What can stand at the preferences' place instead of a small regular file.
struct Oddity {
    const char* what;
    std::function<void(const fs::path& path)> make;
    int warnings;                                      // lines logged by opening and saving
    std::function<bool(const fs::path& aside)> aside;  // what "<name>.corrupt" holds after; null: none made
    const char* savedTo;                               // where the saved change lands, beside the preferences
};

constexpr std::uintmax_t kHuge = 2 * 1024 * 1024;

// The child's part: opens the store, saves one change and says on stderr
// what it logged and read. An alarm ends it if it hangs, a cap on its data
// if its memory runs away.
[[noreturn]] void openAndSave(const fs::path& path) {
    ::alarm(20);
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer's own shadow memory would not fit under it
    const rlimit cap{512u << 20, 512u << 20};
    ::setrlimit(RLIMIT_DATA, &cap);
#endif
    CapturedWarnings warnings;
    SettingsPreferencesStore store(QString::fromStdString(path.string()));
    const auto from = store.stringValue("languageFrom");
    store.setString("languageTo", "de");
    std::fprintf(stderr, "logged %zu, read languageFrom: %s\n", warnings.lines.size(), from ? from->c_str() : "none");
    for (const auto& line : warnings.lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(0);
}

// Runs that in a child process, so a regression fails instead of stalling
// the suite or exhausting the machine.
void openAndSaveInAChild(const fs::path& path, const Oddity& oddity) {
    ::testing::FLAGS_gtest_death_test_style = "fast";  // the child works in this test's folder
    const std::string expected = "logged " + std::to_string(oddity.warnings) + ", read languageFrom: none";
    EXPECT_EXIT(openAndSave(path), ::testing::ExitedWithCode(0), expected) << oddity.what;
}

}  // namespace

// None of these may hang start-up, fill memory or stop saving: a pipe, a
// device, a folder or a huge file is moved aside whole (the entry itself, so
// nothing behind a link is read or written) and a new file is saved; a link
// to a file not made yet is saved through.
TEST(SettingsPreferencesStore, WhatIsNoSmallRegularFileNeverHangsAndSavingGoesOn) {
    const auto isLinkTo = [](const char* target) {
        return [target](const fs::path& p) { return fs::is_symlink(p) && fs::read_symlink(p) == target; };
    };
    const std::vector<Oddity> oddities = {
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 1,
         [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }, "Ovara.json"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 1,
         isLinkTo("/dev/zero"), "Ovara.json"},
        {"a file past the bound",
         [](const fs::path& p) {
             std::string json = R"({"languageFrom": "fr", "padding": ")" + std::string(kHuge, ' ') + "\"}";
             writeFile(QString::fromStdString(p.string()), QByteArray::fromStdString(json));
         },
         1, [](const fs::path& p) { return fs::is_regular_file(p) && fs::file_size(p) > kHuge; }, "Ovara.json"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, 1,
         [](const fs::path& p) { return fs::is_directory(p / "inside"); }, "Ovara.json"},
        {"a link to a file not made yet",
         [](const fs::path& p) {
             fs::create_directories(p.parent_path() / "dotfiles");
             fs::create_symlink("dotfiles/Ovara.json", p);
         },
         0, nullptr, "dotfiles/Ovara.json"},
    };
    for (const auto& oddity : oddities) {
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        const fs::path path = folder / "Ovara.json";
        oddity.make(path);
        openAndSaveInAChild(path, oddity);

        const fs::path aside = folder / "Ovara.json.corrupt";
        if (oddity.aside) {
            EXPECT_TRUE(oddity.aside(aside)) << oddity.what << ": kept aside as it was";
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(aside))) << oddity.what;
            EXPECT_TRUE(fs::is_symlink(path)) << oddity.what << ": a link stays a link";
        }
        const QString saved = QString::fromStdString((folder / oddity.savedTo).string());
        if (!QFileInfo(saved).isFile()) {  // reading a pipe would hang here
            ADD_FAILURE() << oddity.what << ": nothing saved";
            continue;
        }
        EXPECT_TRUE((readObject(saved) == QJsonObject{{"languageTo", "de"}}))
            << oddity.what << ": " << readFile(saved).left(120).toStdString();
    }
}
