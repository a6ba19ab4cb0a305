// Main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PreferencesStore.h"

using namespace ovara;

namespace {

// Remembers the order writes reached it.
class RecordingStore final : public PreferencesStore {
public:
    std::optional<bool> boolValue(const std::string& key) const override { return values.boolValue(key); }
    std::optional<std::string> stringValue(const std::string& key) const override { return values.stringValue(key); }
    // Each write is recorded by key, and removals with a "-" prefix, before being passed on. Reads
    // go straight to values and are not recorded.
    void setBool(const std::string& key, bool value) override { written.push_back(key), values.setBool(key, value); }
    void setString(const std::string& key, const std::string& value) override {
        written.push_back(key), values.setString(key, value);
    }
    void remove(const std::string& key) override { written.push_back("-" + key), values.remove(key); }

    // Backs the reads, so the test can check what finally reached the disk.
    InMemoryPreferencesStore values;
    std::vector<std::string> written;
};

}  // namespace

TEST(HeldPreferencesStore, HoldsEveryWriteUntilTheReleaseKeyThenWritesItLast) {
    RecordingStore disk;
    disk.values.setString("languageTo", "de");
    disk.values.setString("hotkeyDisplayString", "Alt+T");
    // Constructed holding, with hasCompletedOnboarding as the release key: writes stay in the
    // wrapper until that key is set to true.
    HeldPreferencesStore store(disk, "hasCompletedOnboarding", true);

    store.setString("languageFrom", "en");
    store.setString("languageTo", "fr");
    store.remove("hotkeyDisplayString");
    // Setting the release key to false does not release; it is held like any other write and reads
    // back as false.
    store.setBool("hasCompletedOnboarding", false);
    EXPECT_TRUE(disk.written.empty()) << "nothing reaches the file before the end";
    // Reads see held writes over disk values. languageTo reads "fr", not the disk's "de", and the
    // held removal hides the disk's hotkey string.
    EXPECT_EQ(store.stringValue("languageTo"), "fr") << "this run reads what it chose";
    EXPECT_FALSE(store.stringValue("hotkeyDisplayString"));
    EXPECT_FALSE(store.boolValue("languageTo")) << "a string is not a Boolean";
    EXPECT_EQ(store.boolValue("hasCompletedOnboarding"), false);

    store.setBool("hasCompletedOnboarding", true);
    EXPECT_FALSE(store.holding());
    // Four writes reach disk: languageFrom, languageTo and the hotkey removal, then the release
    // key last. The earlier false for the key is not written separately, so the count is four, not
    // five.
    ASSERT_EQ(disk.written.size(), 4u);
    EXPECT_EQ(disk.written.back(), "hasCompletedOnboarding") << "completion is written after what it completes";
    EXPECT_EQ(disk.values.stringValue("languageFrom"), "en");
    EXPECT_EQ(disk.values.stringValue("languageTo"), "fr");
    EXPECT_FALSE(disk.values.stringValue("hotkeyDisplayString"));

    store.setString("languageTo", "es");
    EXPECT_EQ(disk.values.stringValue("languageTo"), "es") << "straight through from then on";
}

TEST(HeldPreferencesStore, NotHoldingWritesStraightThrough) {
    RecordingStore disk;
    // Constructed not holding: every write and removal reaches the backing store at once and in
    // call order.
    HeldPreferencesStore store(disk, "hasCompletedOnboarding", false);
    store.setString("languageTo", "fr");
    store.setBool("useFastTranslation", true);
    store.remove("languageTo");
    EXPECT_EQ(disk.written, (std::vector<std::string>{"languageTo", "useFastTranslation", "-languageTo"}));
}

// Held writes are not saved yet; once released, what the backing store could not save is not either.
TEST(HeldPreferencesStore, UnsavedChangesAreTheHeldOnesThenTheBackingStoresOnes) {
    InMemoryPreferencesStore disk;
    HeldPreferencesStore store(disk, "hasCompletedOnboarding", true);
    EXPECT_FALSE(store.hasUnsavedChanges());
    store.setString("languageTo", "fr");
    EXPECT_TRUE(store.hasUnsavedChanges());
    disk.setSavesFail(true);
    // The release happens while saves fail, so the released changes still count as unsaved.
    store.setBool("hasCompletedOnboarding", true);
    EXPECT_TRUE(store.hasUnsavedChanges());
    disk.setSavesFail(false);
    // With saves working again, the next straight-through write leaves nothing unsaved.
    store.setString("languageTo", "de");
    EXPECT_FALSE(store.hasUnsavedChanges());
}
