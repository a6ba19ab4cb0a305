// Main thread (the Qt GUI thread), offscreen, with AppState on the virtual clock.
// The fixture first: its fakes use a name Qt defines as a macro.
#include "app/AppStateFixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PillFixture.h"
#include "fakes/FakeSpeechModelPreloading.h"
#include "ui/settings/HotkeyRecorder.h"
#include "ui/settings/LanguageListSection.h"
#include "ui/settings/SettingsSwitch.h"
#include "ui/settings/SettingsView.h"
#include "values/ShortcutText.h"

using namespace ovara;
using ovara::ui::SettingsSwitch;
using ovara::ui::SettingsView;
using L = SupportedLanguage;

namespace {

// Returns the menu's entries in displayed order as plain strings, so they compare directly with a
// vector literal.
std::vector<std::string> items(const QComboBox& menu) {
    std::vector<std::string> names;
    for (int i = 0; i < menu.count(); ++i) names.push_back(menu.itemText(i).toStdString());
    return names;
}

// Holds one lazily built view. A test that needs a different starting state resets view_ (and, if
// needed, state) and then calls view() again.
class SettingsViewTest : public ui::test::PillFixture {
protected:
    // English → Portuguese; speech in English, Portuguese and French;
    // translation packs for English, Portuguese and German.
    SettingsView& view() {
        // The language sets and pair are set before the view exists, so it reads them when built.
        // settle runs the state's pending work first, then again after show so the view's updates
        // and layout are done.
        if (!view_) {
            app().speechSupportedLanguages = {L::english, L::portuguese, L::french};
            app().installedLanguages = {L::english, L::portuguese, L::german};
            app().languagePair = LanguagePair{L::english, L::portuguese};
            settle();
            // The quit callback only counts calls, for the footer test.
            view_ = std::make_unique<SettingsView>(app(), frames, [this] { ++quits; });
            view_->resize(400, 640);
            view_->show();
            settle();
        }
        return *view_;
    }

    // A user's pick from a menu.
    void pick(QComboBox& menu, const char* name) {
        // findText gives -1 for a missing name. The ASSERT then returns from this helper only, not
        // from the calling test.
        int index = menu.findText(QString::fromUtf8(name));
        ASSERT_GE(index, 0) << name;
        menu.setCurrentIndex(index);
        // setCurrentIndex emits currentIndexChanged but not activated, so activated is emitted by
        // hand. A Qt signal is an ordinary public member function that can be called like this.
        menu.activated(index);  // what a choice in the open menu sends
        settle();
    }

    // Each pair change reconfigures translation.
    std::int64_t pairChanges() { return configurationUpdates(); }

    int quits = 0;
    std::unique_ptr<SettingsView> view_;
};

TEST_F(SettingsViewTest, MenusListTheirLanguageSetsInOrderAndFollowThem) {
    // The source menu lists the speech languages and the target menu the installed ones, each
    // sorted by display name whatever the set's order, so French comes before Portuguese.
    EXPECT_EQ(items(view().sourceMenu()), (std::vector<std::string>{"English", "French", "Portuguese"}));
    EXPECT_EQ(items(view().targetMenu()), (std::vector<std::string>{"English", "German", "Portuguese"}));
    EXPECT_EQ(view().sourceMenu().currentText(), "English");
    EXPECT_EQ(view().targetMenu().currentText(), "Portuguese");

    // Replacing both sets must rebuild both menus. Spanish, first in the set, still sorts last,
    // and the target keeps Portuguese selected.
    app().installedLanguages = {L::spanish, L::english, L::portuguese};
    app().speechSupportedLanguages = {L::english};
    settle();
    EXPECT_EQ(items(view().targetMenu()), (std::vector<std::string>{"English", "Portuguese", "Spanish"}));
    EXPECT_EQ(items(view().sourceMenu()), (std::vector<std::string>{"English"}));
    EXPECT_EQ(view().targetMenu().currentText(), "Portuguese");
}

TEST_F(SettingsViewTest, PicksExchangeInsteadOfMakingBothSidesEqual) {
    struct Case {
        const char* name;
        bool source;  // which menu
        const char* picked;
        LanguagePair expected;
        int changeCalls;  // one per side that changed
    };
    // Each case starts from English → Portuguese. Picking the current target as source, or the
    // current source as target, swaps both sides and gives two updates. Any other language changes
    // one side, and re-picking the current source changes nothing.
    const Case cases[] = {
        {"target as source swaps", true, "Portuguese", {L::portuguese, L::english}, 2},
        {"source as target swaps", false, "English", {L::portuguese, L::english}, 2},
        {"other source", true, "French", {L::french, L::portuguese}, 1},
        {"other target", false, "German", {L::english, L::german}, 1},
        {"same source", true, "English", {L::english, L::portuguese}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pair is reset and settled before the count is read, so the reset's own updates are
        // not counted.
        app().languagePair = LanguagePair{L::english, L::portuguese};
        settle();
        auto before = pairChanges();
        pick(c.source ? view().sourceMenu() : view().targetMenu(), c.picked);
        EXPECT_EQ(app().languagePair.peek(), c.expected);
        EXPECT_EQ(pairChanges() - before, c.changeCalls);
        // Both menus must show the resulting pair, including the side the user did not touch after
        // a swap.
        EXPECT_EQ(view().sourceMenu().currentText().toStdString(), language::displayName(c.expected.from));
        EXPECT_EQ(view().targetMenu().currentText().toStdString(), language::displayName(c.expected.to));
    }
}

TEST_F(SettingsViewTest, SwapButtonExchangesAndCallsOncePerSide) {
    auto before = pairChanges();
    // A swap changes both sides, so it counts two updates, like a swap made from a menu.
    QTest::mouseClick(&view().swapButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(app().languagePair.peek(), (LanguagePair{L::portuguese, L::english}));
    EXPECT_EQ(pairChanges() - before, 2);
}

// How far the control's pixels stray from the card behind it, as drawn in the view.
int contrast(SettingsView& view, QWidget& control) {
    // Sums the absolute red, green and blue differences from the card colour and keeps the largest
    // over the control, from 0 to 765. For example, a pure white pixel on a black card gives 765.
    const QImage shot = view.grab().toImage();
    const QRect area(control.mapTo(&view, QPoint(0, 0)), control.size());
    // The card colour is sampled 6 pixels left of the control at its vertical middle, which must
    // lie inside the card.
    const QRgb card = shot.pixel(area.left() - 6, area.center().y());  // the gap beside the control
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            most = std::max(most, std::abs(qRed(c) - qRed(card)) + std::abs(qGreen(c) - qGreen(card)) +
                                      std::abs(qBlue(c) - qBlue(card)));
        }
    }
    return most;
}

TEST_F(SettingsViewTest, SwapAndTargetFollowShowSourceTextAndSpeechSupport) {
    struct Case {
        bool showSource;
        SupportedLanguage target;
        bool swapEnabled;
        bool targetEnabled;
    };
    // German is installed but not in the speech set, so a swap would make it a source: the swap is
    // disabled. Showing source text disables both the swap button and the target menu.
    const Case cases[] = {
        {false, L::portuguese, true, true},
        {false, L::german, false, true},  // German cannot be spoken: no swap
        {true, L::portuguese, false, false},
    };
    view().setAutoFillBackground(true);
    // Baselines are measured on the freshly built view, before any case changes the state.
    const int swapShown = contrast(view(), view().swapButton());
    const int targetShown = contrast(view(), view().targetMenu());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.showSource << " " << language::rawValue(c.target));
        app().showTranscription = c.showSource;
        app().languagePair = LanguagePair{L::english, c.target};
        settle();
        EXPECT_EQ(view().swapButton().isEnabled(), c.swapEnabled);
        EXPECT_EQ(view().targetMenu().isEnabled(), c.targetEnabled);
        EXPECT_TRUE(view().sourceMenu().isEnabled());
        EXPECT_EQ(view().showSourceSwitch().isChecked(), c.showSource);
        // Disabled ones are drawn at 30 % opacity: a third of the contrast at most.
        if (!c.swapEnabled) {
            // The 0.35 leaves a margin over the 0.30 opacity. For example, a baseline of 600
            // allows at most 210.
            EXPECT_LE(contrast(view(), view().swapButton()), swapShown * 0.35);
        }
        if (!c.targetEnabled) {
            EXPECT_LE(contrast(view(), view().targetMenu()), targetShown * 0.35);
        }
    }
}

// A click on a radio button's circle.
void clickRadio(QAbstractButton& button) { QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, button.height() / 2)); }

TEST_F(SettingsViewTest, AudioSourceChangeRestartsOnce) {
    view();
    // With listening on, a change of source must stop the router once. Clicking the
    // already-checked Mic must not stop it again.
    app().isListening = true;
    settle();
    clickRadio(view().audioSourceButton(0));  // Mic
    settle();
    EXPECT_EQ(app().audioSource.peek(), AudioSource::mic);
    EXPECT_EQ(router->stopCount, 1);
    clickRadio(view().audioSourceButton(0));  // unchanged
    settle();
    EXPECT_EQ(router->stopCount, 1);

    // A write to the state from outside moves the check to System, at index 1.
    app().audioSource = AudioSource::system;  // elsewhere: the radio follows
    settle();
    EXPECT_TRUE(view().audioSourceButton(1).isChecked());
}

TEST_F(SettingsViewTest, ShowSourceTextWritesAppStateAndFollowsIt) {
    QTest::mouseClick(&view().showSourceSwitch(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(app().showTranscription.peek());
    app().showTranscription = false;
    settle();
    EXPECT_FALSE(view().showSourceSwitch().isChecked());
}

// The description under a section's switch.
std::string descriptionOf(const QWidget& toggle) {
    // Looks for a label named "description" among the switch's parent's children, and returns an
    // empty string when there is none.
    auto* label = toggle.parentWidget()->findChild<QLabel*>(QStringLiteral("description"));
    return label ? label->text().toStdString() : std::string();
}

// Apertium has one translation per pair and PocketSphinx no server: whatever
// the system version and the stored choice, both switches show off, cannot be
// turned on, and say why; the stored choice stays as it was.
TEST_F(SettingsViewTest, SwitchesWithNothingBehindThemOnLinuxAreOffDisabledAndSayWhy) {
    struct Case {
        SystemVersion version;
        bool storedFast;
    };
    // Covers both system versions and both stored values of the fast-translation preference. No
    // case may show either switch on.
    const Case cases[] = {
        {kBaselineSystemVersion, true},
        {kBaselineSystemVersion, false},
        {kLowLatencySystemVersion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.version.major << "." << c.version.minor << " " << c.storedFast);
        // The view is dropped before the state it was built on. The next view() then builds both
        // again from this case's system version and preference.
        view_.reset();
        state.reset();
        systemInfo.setSystemVersion(c.version);
        preferences.setBool(kUseFastTranslationKey, c.storedFast);
        SettingsView& shown = view();
        const struct {
            SettingsSwitch* toggle;
            const char* text;
        } rows[] = {
            {&shown.fastTranslationSwitch(),
             "Apertium has one translation for each language pair, so there is no faster one to switch to."},
            {shown.recognitionSwitch(),
             "Speech is recognised on this computer by PocketSphinx; there is no server recognition to turn on."},
        };
        for (const auto& row : rows) {
            ASSERT_NE(row.toggle, nullptr);
            EXPECT_FALSE(row.toggle->isChecked());
            EXPECT_FALSE(row.toggle->isEnabled());
            EXPECT_EQ(descriptionOf(*row.toggle), row.text);
            // A click on a disabled switch must leave it unchecked.
            QTest::mouseClick(row.toggle, Qt::LeftButton);
            settle();
            EXPECT_FALSE(row.toggle->isChecked());
        }
        // The stored choice stays as it was, both in the app state and in the preferences.
        EXPECT_EQ(app().useFastTranslation.peek(), c.storedFast);
        EXPECT_EQ(preferences.boolValue(kUseFastTranslationKey), c.storedFast);
        EXPECT_FALSE(app().useServerRecognition.peek());
    }
}

// The sections' gaps, top to bottom, in the laid-out view.
std::vector<int> sectionGaps(SettingsView& view) {
    // Each section is the parent of a label named "sectionHeader". findChildren does not give
    // layout order, hence the sort by y.
    std::vector<QWidget*> sections;
    for (auto* header : view.findChildren<QLabel*>(QStringLiteral("sectionHeader"))) {
        sections.push_back(header->parentWidget());
    }
    std::sort(sections.begin(), sections.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    std::vector<int> gaps;
    for (std::size_t i = 1; i < sections.size(); ++i) {
        // Each gap is the next section's top minus the previous one's bottom edge. For example, a
        // section at y 0 with height 80 and the next at y 100 give a gap of 20.
        gaps.push_back(sections[i]->y() - (sections[i - 1]->y() + sections[i - 1]->height()));
    }
    return gaps;
}

TEST_F(SettingsViewTest, RecognitionSectionIsAbsentWithBuiltInRecognitionAndLeavesNoGap) {
    // With built-in recognition there are five sections and four gaps.
    EXPECT_EQ(sectionGaps(view()), (std::vector<int>{20, 20, 20, 20}));

    fakes::FakeSpeechModelPreloading analyzer;
    view_.reset();
    // With an analyzer on the router, the view leaves out the recognition section. Four sections
    // give three gaps, all still 20, so no extra space remains where the section was.
    router->analyzer = &analyzer;
    // Built without the quit callback that view() passes.
    SettingsView withAnalyzer(app(), frames);
    withAnalyzer.resize(400, 640);
    withAnalyzer.show();
    settle();
    EXPECT_EQ(withAnalyzer.recognitionSwitch(), nullptr);
    EXPECT_EQ(sectionGaps(withAnalyzer), (std::vector<int>{20, 20, 20}));
    // Cleared so the router keeps no pointer to the local fake once the test ends.
    router->analyzer = nullptr;
}

TEST_F(SettingsViewTest, RecordedHotkeyIsStoredAndRegisteredEvenWhenUnchanged) {
    std::vector<std::pair<ShortcutKey, ModifierFlags>> registered;
    // Records each registration and accepts it by returning true.
    app().onHotkeyChanged = [&](ShortcutKey key, ModifierFlags flags) {
        registered.emplace_back(key, flags);
        return true;
    };
    auto& recorder = view().hotkeyRecorder();
    // The same combination is recorded twice. The second recording changes no value, yet it must
    // still register, which gives two entries.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QTest::keyClick(&recorder, Qt::Key_Space, Qt::ControlModifier);
        advance(0.15);
    }
    EXPECT_EQ(app().hotkeyKey.peek(), ShortcutKey::space);
    EXPECT_EQ(app().hotkeyModifiers.peek(), ModifierFlags::control());
    EXPECT_EQ(app().hotkeyDisplayString.peek(), "Ctrl+Space");
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[1], std::make_pair(ShortcutKey::space, ModifierFlags::control()));
}

TEST_F(SettingsViewTest, AHotkeyHeldElsewhereKeepsTheOldOneAndSaysWhy) {
    // Every key except X registers; X is reported as taken.
    app().onHotkeyChanged = [](ShortcutKey key, ModifierFlags) { return key != ShortcutKey::x; };
    auto& recorder = view().hotkeyRecorder();
    QTest::mouseClick(&recorder, Qt::LeftButton);
    QTest::keyClick(&recorder, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    advance(0.15);

    // The rejected combination leaves the previous hotkey, Alt+T, in the state and on the button.
    EXPECT_EQ(app().hotkeyKey.peek(), ShortcutKey::t);
    EXPECT_EQ(app().hotkeyDisplayString.peek(), "Alt+T");
    EXPECT_EQ(recorder.labelText().toStdString(), "Alt+T");
    EXPECT_TRUE(view().hotkeyMessage().isVisible());
    EXPECT_EQ(view().hotkeyMessage().text().toStdString(), "Ctrl+Alt+X is in use by another application");

    // Recording again clears the message; a free combination is taken.
    QTest::mouseClick(&recorder, Qt::LeftButton);
    // Starting a new recording hides the message before any key is pressed.
    EXPECT_FALSE(view().hotkeyMessage().isVisible());
    QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier);
    advance(0.15);
    EXPECT_EQ(app().hotkeyDisplayString.peek(), "Ctrl+K");
    EXPECT_FALSE(view().hotkeyMessage().isVisible());
}

// Every shortcut reads in full on the hotkey button, inside its row: each
// combination of the four modifiers with the widest key names.
TEST_F(SettingsViewTest, EveryShortcutFitsOnTheHotkeyButton) {
    auto& recorder = view().hotkeyRecorder();
    const QFontMetrics metrics(recorder.font());
    std::vector<ShortcutKey> keys(shortcut_key::allCases().begin(), shortcut_key::allCases().end());
    auto width = [&](ShortcutKey key) { return metrics.horizontalAdvance(QString::fromStdString(shortcutKeyName(key))); };
    // Sorts the keys by the width of their names in the recorder's own font, widest first, and
    // keeps the three widest.
    std::sort(keys.begin(), keys.end(), [&](ShortcutKey a, ShortcutKey b) { return width(a) > width(b); });
    keys.resize(3);
    const ModifierFlags modifiers[] = {ModifierFlags::control(), ModifierFlags::option(), ModifierFlags::shift(),
                                       ModifierFlags::command()};
    QWidget& row = *recorder.parentWidget();
    QWidget& card = *row.parentWidget();
    QLabel* title = nullptr;
    for (QLabel* label : row.findChildren<QLabel*>()) {
        if (label->text() == "Replace hotkey") title = label;
    }
    ASSERT_NE(title, nullptr);
    // Masks 1 to 15 give every non-empty combination of the four modifiers. Bit 0 is control, 1
    // option, 2 shift and 3 command, so mask 5 is control with shift. With three keys that makes
    // 45 shortcuts.
    for (unsigned mask = 1; mask < 16; ++mask) {
        ModifierFlags flags;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if (mask & (1u << bit)) flags = flags | modifiers[bit];
        }
        for (ShortcutKey key : keys) {
            const std::string text = shortcutText(key, flags);
            SCOPED_TRACE(text);
            app().hotkeyDisplayString = text;
            settle();
            // Handles the posted layout requests, so the widths checked below follow the new text.
            QApplication::sendPostedEvents();  // the row lays out again
            // The button must be at least 16 pixels wider than its text.
            EXPECT_GE(recorder.width(), metrics.horizontalAdvance(QString::fromStdString(text)) + 16);
            EXPECT_EQ(recorder.labelText().toStdString(), text);
            // Inside its card, clear of the title, which reads in full.
            const QRect button(recorder.mapTo(&card, QPoint(0, 0)), recorder.size());
            // The button must sit at least 12 pixels inside the card on each side.
            EXPECT_TRUE(card.rect().adjusted(12, 0, -12, 0).contains(button));
            EXPECT_FALSE(title->geometry().intersects(recorder.geometry()));
            EXPECT_GE(title->width(), title->sizeHint().width());
            EXPECT_GE(title->height(), title->sizeHint().height());
            // The row must be tall enough to hold the whole button, since QRect's bottom is its
            // last row.
            EXPECT_GE(row.height(), recorder.geometry().bottom() + 1);
        }
    }
    // A short one again: the button shrinks back.
    app().hotkeyDisplayString = "Alt+T";
    settle();
    QApplication::sendPostedEvents();
    // A short text brings the button back to its minimum width rather than keeping the widest one.
    EXPECT_EQ(recorder.width(), ui::HotkeyRecorder::kMinWidth);
}

TEST_F(SettingsViewTest, FooterButtonsRunTheUpdaterAndQuit) {
    int checks = 0;
    // Clicked once before any action is set, so only the second click counts toward checks.
    QTest::mouseClick(&view().updatesButton(), Qt::LeftButton);  // no updater installed: nothing happens
    app().checkForUpdatesAction = [&] { ++checks; };
    QTest::mouseClick(&view().updatesButton(), Qt::LeftButton);
    QTest::mouseClick(&view().quitButton(), Qt::LeftButton);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(quits, 1);
}

// The cards stand out from the window in both palettes, and a recording
// hotkey shows its preview. Shots go to $OVARA_SHOTS_DIR to look at.
TEST_F(SettingsViewTest, CardsStandOutInLightAndDarkPalettes) {
    // Starts a recording and sends Control alone, so the button previews "Ctrl", as checked at the
    // end.
    view().hotkeyRecorder().click();
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&view().hotkeyRecorder(), &control);
    for (const auto& [name, palette] : {std::pair{"settings-light", QApplication::palette()},
                                        std::pair{"settings-dark", ui::test::darkPalette()}}) {
        view().setPalette(palette);
        view().setAutoFillBackground(true);
        settle();
        QImage shot = view().grab().toImage();
        // Samples 4 pixels inside the recognition card's left edge at half height, against pixel
        // (2, 2) of the window background. That card exists because no analyzer is set here.
        QWidget* card = view().recognitionSwitch()->parentWidget();
        QPoint inside = card->mapTo(&view(), QPoint(4, card->height() / 2));
        EXPECT_NE(shot.pixel(inside), shot.pixel(2, 2)) << name;
        // Dimmed texts keep the palette's text colour, only fainter.
        for (const char* dimmed : {"sectionHeader", "description"}) {
            // findChild returns one matching label, which is enough to check the palette colour
            // set on it.
            auto* label = view().findChild<QLabel*>(QString::fromUtf8(dimmed));
            EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), palette.color(QPalette::WindowText).rgb())
                << name << " " << dimmed;
        }
        // The footer mark: 28 high, 32 under the buttons, in the text colour at 12 %.
        auto* logo = view().findChild<QWidget*>(QStringLiteral("footerLogo"));
        ASSERT_NE(logo, nullptr) << name;
        EXPECT_EQ(logo->height(), 28);
        const QRect quit(view().quitButton().mapTo(&view(), QPoint(0, 0)), view().quitButton().size());
        const QRect mark(logo->mapTo(&view(), QPoint(0, 0)), logo->size());
        // The top row of the mark minus the last row of the quit button, minus one, counts the
        // empty rows between them.
        EXPECT_EQ(mark.top() - quit.bottom() - 1, 32);
        const int background = qRed(palette.color(QPalette::Window).rgb());
        // Only red is compared. full is the red distance between text and window. For example,
        // black text on white gives 255, so the mark's strongest pixel must lie within 30.6 ±
        // 7.65.
        const int full = std::abs(qRed(palette.color(QPalette::WindowText).rgb()) - background);
        int most = 0;
        for (int y = mark.top(); y <= mark.bottom(); ++y) {
            for (int x = mark.left(); x <= mark.right(); ++x) most = std::max(most, std::abs(qRed(shot.pixel(x, y)) - background));
        }
        EXPECT_NEAR(most, 0.12 * full, 0.03 * full) << name;
        if (const char* dir = std::getenv("OVARA_SHOTS_DIR")) shot.save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
    EXPECT_EQ(view().hotkeyRecorder().labelText(), "Ctrl");
}

// Pictures of the states a user meets, in both palettes, to look at by eye.
TEST_F(SettingsViewTest, ShotsOfTheListTheRecorderAndTheInUseMessage) {
    const char* dir = std::getenv("OVARA_SHOTS_DIR");
    // Without a directory the pictures have nowhere to go, so the test is skipped.
    if (!dir) GTEST_SKIP() << "set OVARA_SHOTS_DIR to keep pictures";
    app().installedLanguages = {SupportedLanguage::portuguese, SupportedLanguage::german};
    app().downloadingLanguage = SupportedLanguage::french;
    // Every registration is refused, so the in-use state shows the message.
    app().onHotkeyChanged = [](ShortcutKey, ModifierFlags) { return false; };
    auto& recorder = view().hotkeyRecorder();
    // The states are entered in order, each on top of the last. Recording leaves a recording open
    // with Control held, in-use finishes it with Ctrl+Alt+X, and long-hotkey keeps that message on
    // screen.
    const std::vector<std::pair<const char*, std::function<void()>>> states{
        {"collapsed", [] {}},
        {"expanded", [&] { QTest::mouseClick(&view().languageList().header(), Qt::LeftButton); }},
        {"recording",
         [&] {
             QTest::mouseClick(&recorder, Qt::LeftButton);
             QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
             QApplication::sendEvent(&recorder, &control);
         }},
        {"in-use", [&] { QTest::keyClick(&recorder, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier); }},
        {"long-hotkey", [&] { app().hotkeyDisplayString = "Ctrl+Alt+Shift+Super+Keypad Enter"; }},
    };
    for (const auto& [state, enter] : states) {
        enter();
        advance(0.5);
        for (const auto& [name, palette] :
             {std::pair{"light", QApplication::palette()}, std::pair{"dark", ui::test::darkPalette()}}) {
            view().setPalette(palette);
            view().setAutoFillBackground(true);
            settle();
            // Five passes of posted events, one per nested layout level, before the picture is
            // taken.
            for (int round = 0; round < 5; ++round) QApplication::sendPostedEvents();  // each level lays out in turn
            view().grab().toImage().save(QString::fromUtf8(dir) + "/settings-" + state + "-" + name + ".png");
        }
    }
    // The message from the in-use state is still shown after the long-hotkey state.
    EXPECT_TRUE(view().hotkeyMessage().isVisible());
}

}  // namespace
