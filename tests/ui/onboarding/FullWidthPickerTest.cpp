// Main thread (the Qt GUI thread), offscreen.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include "ui/UiTestSupport.h"
#include "ui/onboarding/FullWidthPicker.h"

using namespace ovara::ui;

namespace {

class FullWidthPickerTest : public ::testing::Test {
protected:
    // Makes sure the shared offscreen QApplication exists before any widget is built.
    FullWidthPickerTest() { test::application(); }

    // The selection reads and writes chosen; writes counts only the setter, so a change by the
    // user can be told apart from the picker's own refreshes.
    std::unique_ptr<FullWidthPicker<int>> make(std::vector<int> options) {
        return std::make_unique<FullWidthPicker<int>>(FullWidthPicker<int>::Selection{[this] { return chosen; },
                                                                                      [this](int v) {
                                                                                          chosen = v;
                                                                                          ++writes;
                                                                                      }},
                                                      std::move(options), [](int v) { return QString::number(v); });
    }
    QStringList titles(const QComboBox& box) {
        QStringList out;
        for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
        return out;
    }

    int chosen = 20;
    int writes = 0;
};

TEST_F(FullWidthPickerTest, EmptyOptionsGiveNoItemsAndLeaveTheSelection) {
    auto picker = make({});
    EXPECT_EQ(picker->count(), 0);
    EXPECT_EQ(chosen, 20);
    EXPECT_EQ(writes, 0);
}

// The initial index is 1 because chosen (20) is the second option. The item data marker surviving
// refresh() shows the items were kept, not rebuilt.
TEST_F(FullWidthPickerTest, RefreshKeepsUnchangedItemsAndCorrectsTheSelectedOne) {
    auto picker = make({10, 20, 30});
    EXPECT_EQ(titles(*picker), (QStringList{"10", "20", "30"}));
    EXPECT_EQ(picker->currentIndex(), 1);
    picker->setItemData(0, 42);  // marks the item: a rebuild would drop it
    chosen = 30;
    picker->refresh();
    EXPECT_EQ(picker->itemData(0).toInt(), 42);
    EXPECT_EQ(picker->currentIndex(), 2);

    chosen = 99;  // not among the options: the selected item stays
    picker->refresh();
    EXPECT_EQ(picker->currentIndex(), 2);

    // The new option is added as a fourth item after the three existing ones, and none of these
    // steps calls the setter.
    picker->setOptions({10, 20, 30, 40});
    picker->refresh();
    EXPECT_EQ(titles(*picker), (QStringList{"10", "20", "30", "40"}));
    EXPECT_EQ(writes, 0);  // the menu's own changes never write back
}

// With zero margins the picker fills the 360-wide row. Key_Down moves from index 1 to 2, so the
// setter runs once, with 30.
TEST_F(FullWidthPickerTest, ChoosingAnItemWritesItsOptionAndTheButtonTakesTheFullWidth) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto picker = make({10, 20, 30});
    layout->addWidget(picker.get());
    row.resize(360, 40);
    row.show();
    EXPECT_EQ(picker->width(), 360);
    picker->setFocus();
    QTest::keyClick(picker.get(), Qt::Key_Down);  // the third item, as the user picks it
    EXPECT_EQ(chosen, 30);
    EXPECT_EQ(writes, 1);
    // Detaches the picker from the layout and the row, so the unique_ptr is its only owner when it
    // is destroyed.
    layout->removeWidget(picker.get());
    picker->setParent(nullptr);
}

}  // namespace
