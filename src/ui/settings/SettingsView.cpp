/*
 * Builds the scrolling content of the settings window as a column of titled sections. These are
 * the language card with its install list, the audio source choice, a translation switch and,
 * where recognition can be chosen, a recognition switch that are both shown off, the hotkey
 * recorder, and a footer with update and quit buttons. Each control's shown value is set by a
 * lambda attached through WidgetBinding with the frame driver's queue, reading AppState. The
 * user's actions write back to AppState. Labels take their colour from this view's palette at
 * fixed opacities, and they and the swap icon are set again when that palette changes.
 */
#include "ui/settings/SettingsView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "ui/common/WidgetBinding.h"
#include "ui/settings/DisabledFade.h"
#include "ui/settings/GroupedCard.h"
#include "ui/settings/HotkeyRecorder.h"
#include "values/ShortcutText.h"
#include "ui/settings/LanguageListSection.h"
#include "ui/settings/SettingsSwitch.h"
#include "ui/settings/TintedIcon.h"

namespace ovara::ui {

namespace {

// The size is in pixels, not points, so the layout's fixed pixel margins and the text keep their
// proportions.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    return label;
}

// A label whose text colour is the view palette's text at an opacity; set
// again when that palette changes, as a set colour no longer follows it.
void dimText(QLabel& label, const QPalette& from, qreal opacity) {
    // Only the WindowText role changes on a copy of the label's own palette, so its other roles
    // stay as they were.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, textColor(from, opacity));
    label.setPalette(palette);
}

// A titled section: the header, then its card.
QWidget* section(const QString& title, QWidget* card, QWidget* parent) {
    // The header's 12 px indent matches the inner margins the cards below use. Its object name
    // lets changeEvent find it to recolour it.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = textLabel(title, systemFont(13, QFont::DemiBold), box);
    header->setContentsMargins(12, 0, 0, 0);
    header->setObjectName(QStringLiteral("sectionHeader"));
    dimText(*header, parent->palette(), 0.5);
    column->addWidget(header);
    column->addWidget(card);
    return box;
}

// A label, a stretch, a switch.
SettingsSwitch* toggleRow(const QString& text, QBoxLayout& into, QWidget* parent) {
    // The row layout has no parent of its own; addLayout hands it to `into`. The switch has no
    // text, so the label's text becomes its accessible name.
    auto* row = new QHBoxLayout;
    row->addWidget(textLabel(text, systemFont(13), parent));
    row->addStretch(1);
    auto* toggle = new SettingsSwitch(parent);
    toggle->setAccessibleName(text);
    row->addWidget(toggle);
    into.addLayout(row);
    return toggle;
}

// The object name is what changeEvent searches for when recolouring, so every description follows
// the palette, the hotkey message included.
QLabel* description(const QString& text, QWidget* parent) {
    auto* label = textLabel(text, systemFont(10), parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("description"));
    dimText(*label, parent->palette(), 0.55);
    return label;
}

// Fills a menu with the languages of a set in their fixed order and selects
// the current one; the user's picks come only through `activated`.
void fillLanguageMenu(QComboBox& menu, const std::set<SupportedLanguage>& languages, SupportedLanguage current) {
    // The blocker stops clear, addItem and setCurrentIndex from sending change signals while
    // refilling. If `current` is not in the set, findData gives −1 and the menu shows no
    // selection.
    QSignalBlocker blocker(menu);
    menu.clear();
    for (SupportedLanguage language : language::allCases()) {
        if (!languages.contains(language)) continue;
        menu.addItem(QString::fromUtf8(language::displayName(language).data(),
                                       static_cast<qsizetype>(language::displayName(language).size())),
                     QString::fromUtf8(language::rawValue(language).data(),
                                       static_cast<qsizetype>(language::rawValue(language).size())));
    }
    menu.setCurrentIndex(menu.findData(QString::fromUtf8(language::rawValue(current).data(),
                                                         static_cast<qsizetype>(language::rawValue(current).size()))));
}

// Each item's data is the language's raw value, set in fillLanguageMenu. An index with no item
// gives empty data. Callers skip the pick when this returns no language.
std::optional<SupportedLanguage> languageAt(const QComboBox& menu, int index) {
    return language::fromRawValue(menu.itemData(index).toString().toStdString());
}

// Ovara's mark under the footer buttons, drawn in the palette's text colour
// at 12 % so it follows a switch between light and dark.
class FooterLogo final : public QWidget {
public:
    // The artwork is loaded once here and rendered on every paint.
    FooterLogo(QWidget* parent) : QWidget(parent), renderer_(QString::fromLatin1(SettingsView::kFooterLogoPath)) {
        setObjectName(QStringLiteral("footerLogo"));
        setFixedHeight(SettingsView::kFooterLogoHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The artwork is scaled to fit the widget, keeping its aspect. For example, a 200 × 50
        // drawing in a 300 × 24 widget becomes 96 × 24, centred.
        const QSizeF size = QSizeF(renderer_.defaultSize()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
        QRectF box(QPointF(0, 0), size);
        box.moveCenter(QRectF(rect()).center());
        const qreal ratio = devicePixelRatioF();
        // The mark is drawn off screen at the device pixel ratio so it stays sharp on dense
        // screens. SourceIn then keeps only its coverage and replaces the artwork's own colours.
        QImage mark((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        mark.setDevicePixelRatio(ratio);
        mark.fill(Qt::transparent);
        QPainter onMark(&mark);
        renderer_.render(&onMark, QRectF(QPointF(0, 0), size));
        onMark.setCompositionMode(QPainter::CompositionMode_SourceIn);  // the shape, in the text colour
        onMark.fillRect(QRectF(QPointF(0, 0), size), textColor(palette(), SettingsView::kFooterLogoOpacity));
        onMark.end();
        QPainter(this).drawImage(box.topLeft(), mark);
    }

private:
    QSvgRenderer renderer_;
};

// The hotkey's title and its button on one line while both fit; a shortcut
// too wide for that puts its button on a line of its own under the title,
// at the right, so every shortcut reads in full.
class HotkeyRow final : public QWidget {
public:
    // Both children are placed by hand in place(); there is no layout.
    HotkeyRow(QLabel* title, QWidget* button, QWidget* parent) : QWidget(parent), title_(title), button_(button) {
        title_->setParent(this);
        button_->setParent(this);
    }
    bool isStacked() const { return stacked(width()); }

    QSize sizeHint() const override { return sizeFor(width()); }
    // The minimum is only as wide as the wider child, so the parent may narrow the row until it
    // stacks.
    QSize minimumSizeHint() const override {
        return {std::max(title_->sizeHint().width(), button_->sizeHint().width()), sizeFor(width()).height()};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // The button's size hint follows its text; its change comes here.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            // updateGeometry makes the parent layout ask sizeHint again, and place() moves the
            // children to the button's new size.
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    void place() {
        const QSize title = title_->sizeHint();
        const QSize button = button_->sizeHint();
        // Example: title 100 × 16, button 80 × 24. At width 300, 186 fits, so it is one 24-high
        // line with the title at y 4. At width 150 it stacks, 46 high, with the button at x 70, y
        // 22.
        if (stacked(width())) {
            title_->setGeometry(0, 0, width(), title.height());
            button_->setGeometry(width() - button.width(), title.height() + kGap, button.width(), button.height());
        } else {
            const int line = std::max(title.height(), button.height());
            title_->setGeometry(0, (line - title.height()) / 2, title.width(), title.height());
            button_->setGeometry(width() - button.width(), (line - button.height()) / 2, button.width(), button.height());
        }
        // Without this, the parent would keep the old height after a change between one and two
        // lines.
        if (sizeFor(width()).height() != height()) updateGeometry();  // one line became two, or back
    }

    static constexpr int kGap = 6;
    bool stacked(int width) const {
        // Before the first layout the width is 0, and that must not count as stacked, or sizeHint
        // would report width 0.
        return width > 0 && title_->sizeHint().width() + kGap + button_->sizeHint().width() > width;
    }
    QSize sizeFor(int width) const {
        const QSize title = title_->sizeHint();
        const QSize button = button_->sizeHint();
        if (stacked(width)) return {width, title.height() + kGap + button.height()};
        return {title.width() + kGap + button.width(), std::max(title.height(), button.height())};
    }

    QLabel* title_;
    QWidget* button_;
};

}  // namespace

// queue_ is the frame driver's queue, shared by every binding this view attaches.
SettingsView::SettingsView(AppState& state, FrameDriver& frames, std::function<void()> quit, QWidget* parent)
    : QWidget(parent), state_(state), frames_(frames), queue_(frames.queue()), quit_(std::move(quit)) {
    setFont(systemFont(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 36, 20, 36);
    column->setSpacing(20);
    column->setSizeConstraint(QLayout::SetMinimumSize);  // scrolls rather than squeezing the cards
    column->addWidget(languageSection());
    column->addWidget(audioSourceSection());
    column->addWidget(translationSection());
    // Built in only where recognition can be chosen; otherwise absent, leaving no gap.
    if (!state_.usesSpeechAnalyzer()) column->addWidget(recognitionSection());
    column->addWidget(hotkeySection());
    column->addStretch(1);
    column->addWidget(footer());
    // refreshIcons must come after languageSection, which creates the swap button it sets.
    refreshIcons();
}

QWidget* SettingsView::languageSection() {
    auto* card = new GroupedCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    sourceMenu_ = new QComboBox(card);
    sourceMenu_->setAccessibleName(tr("Source language"));
    targetMenu_ = new QComboBox(card);
    targetMenu_->setAccessibleName(tr("Target language"));
    swapButton_ = new QPushButton(card);
    swapButton_->setAccessibleName(tr("Swap languages"));
    swapButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Disabled while the source text shows, or the target cannot be spoken.
    fadeWhenDisabled(*swapButton_);
    fadeWhenDisabled(*targetMenu_);
    row->addWidget(sourceMenu_, 1);
    row->addWidget(swapButton_);
    row->addWidget(targetMenu_, 1);
    column->addLayout(row);
    column->addWidget(languageRowDivider(card));

    auto* toggles = new QVBoxLayout;
    toggles->setContentsMargins(12, 10, 12, 10);
    showSourceSwitch_ = toggleRow(tr("Show source text"), *toggles, card);
    column->addLayout(toggles);

    // The source menu lists the languages speech can be recognised in, while the target menu lists
    // the installed ones.
    WidgetBinding::attach(*sourceMenu_, queue_, [this] {
        fillLanguageMenu(*sourceMenu_, state_.speechSupportedLanguages.get(), state_.languagePair.get().from);
    });
    WidgetBinding::attach(*targetMenu_, queue_, [this] {
        fillLanguageMenu(*targetMenu_, state_.installedLanguages.get(), state_.languagePair.get().to);
        targetMenu_->setEnabled(!state_.showTranscription.get());
    });
    // Swapping makes the target the source, so it is only offered when the target is among the
    // recognisable languages that the source menu lists.
    WidgetBinding::attach(*swapButton_, queue_, [this] {
        bool targetIsSpeechSource = state_.speechSupportedLanguages.get().contains(state_.languagePair.get().to);
        swapButton_->setEnabled(!state_.showTranscription.get() && targetIsSpeechSource);
    });
    WidgetBinding::attach(*showSourceSwitch_, queue_,
                          [this] { showSourceSwitch_->setChecked(state_.showTranscription.get()); });

    connect(sourceMenu_, &QComboBox::activated, this, [this](int index) { sourcePicked(index); });
    connect(targetMenu_, &QComboBox::activated, this, [this](int index) { targetPicked(index); });
    connect(swapButton_, &QPushButton::clicked, this, [this] {
        LanguagePair old = state_.languagePair.peek();
        state_.languagePair = LanguagePair{old.to, old.from};
        // One change call per side that changed, as a pick on each menu would make.
        if (old.from != old.to) {
            state_.onLanguagePairChanged();
            state_.onLanguagePairChanged();
        }
    });
    connect(showSourceSwitch_, &QAbstractButton::toggled, this,
            [this](bool on) { state_.showTranscription = on; });
    auto* box = section(tr("Language"), card, this);
    // The install list goes into the section box under the card, so it shares the Language header.
    languageList_ = new LanguageListSection(state_, frames_, box);
    box->layout()->addWidget(languageList_);
    return box;
}

void SettingsView::sourcePicked(int index) {
    auto picked = languageAt(*sourceMenu_, index);
    LanguagePair old = state_.languagePair.peek();
    // Does nothing when the pick maps to no language or repeats the current source. Otherwise,
    // with the old pair {en, de}: picking de gives {de, en} with two change calls, and picking fr
    // gives {fr, de} with one.
    if (!picked || *picked == old.from) return;
    // Picking the target as the source exchanges the two instead of making them equal.
    LanguagePair pair{*picked, *picked == old.to ? old.from : old.to};
    state_.languagePair = pair;
    state_.onLanguagePairChanged();
    if (pair.to != old.to) state_.onLanguagePairChanged();
}

void SettingsView::targetPicked(int index) {
    auto picked = languageAt(*targetMenu_, index);
    LanguagePair old = state_.languagePair.peek();
    if (!picked || *picked == old.to) return;
    // Mirrors sourcePicked. With the old pair {en, de}, picking en as the target gives {de, en}
    // and two change calls.
    LanguagePair pair{*picked == old.from ? old.to : old.from, *picked};
    state_.languagePair = pair;
    state_.onLanguagePairChanged();
    if (pair.from != old.from) state_.onLanguagePairChanged();
}

QWidget* SettingsView::audioSourceSection() {
    auto* card = new GroupedCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    // Kept so audioSourceButton can find the radio buttons by index among the card's children.
    audioSourceGroup_ = card;
    auto* group = new QButtonGroup(card);
    for (AudioSource source : audio_source::kAllCases) {
        auto raw = audio_source::rawValue(source);
        auto* button = new QRadioButton(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())), card);
        // A button's id is the source's integer value; idClicked casts it back and the binding
        // looks the current source up by it. A source with no button leaves the checks as they
        // are.
        group->addButton(button, static_cast<int>(source));
        column->addWidget(button);
    }
    WidgetBinding::attach(*card, queue_, [this, group] {
        if (auto* button = group->button(static_cast<int>(state_.audioSource.get()))) button->setChecked(true);
    });
    connect(group, &QButtonGroup::idClicked, this,
            [this](int id) { state_.chooseAudioSource(static_cast<AudioSource>(id)); });
    return section(tr("Audio source"), card, this);
}

QAbstractButton& SettingsView::audioSourceButton(int index) const {
    return *audioSourceGroup_->findChildren<QRadioButton*>().at(index);
}

// Nothing on this platform for the switch to do: shown off, and it cannot be
// switched on. The stored preference is left as it is.
QWidget* SettingsView::unavailableSwitchSection(const QString& title, const QString& label, const QString& text,
                                                SettingsSwitch*& toggle) {
    auto* card = new GroupedCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    toggle = toggleRow(label, *column, card);
    // There is no connection to AppState, so the shown state never reaches the stored preference.
    toggle->setChecked(false);
    toggle->setEnabled(false);
    column->addWidget(description(text, card));
    return section(title, card, this);
}

// Apertium has one way to translate a pair, so choosing a faster model
// changes nothing, whatever the system version says.
QWidget* SettingsView::translationSection() {
    // The switch found through fastTranslationSwitch_ is always off and disabled.
    return unavailableSwitchSection(tr("Translation"), tr("Use fast translation"),
                         tr("Apertium has one translation for each language pair, so there is no faster one to "
                            "switch to."),
                         fastTranslationSwitch_);
}

// PocketSphinx only recognises on this computer.
QWidget* SettingsView::recognitionSection() {
    return unavailableSwitchSection(tr("Recognition"), tr("Enhanced accuracy"),
                         tr("Speech is recognised on this computer by PocketSphinx; there is no server recognition "
                            "to turn on."),
                         recognitionSwitch_);
}

QWidget* SettingsView::hotkeySection() {
    auto* card = new GroupedCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* title = textLabel(tr("Replace hotkey"), systemFont(13), card);
    // The callback's result goes back to the recorder. The message text is set on every recording
    // but shown only when changeHotkey returns false.
    recorder_ = new HotkeyRecorder(state_.hotkeyDisplayString, frames_,
                                   [this](ShortcutKey key, ModifierFlags flags) {
                                       // Registers the new global hotkey, also when it is the same one.
                                       const std::string text = shortcutText(key, flags);
                                       const bool taken = state_.changeHotkey(key, flags, text);
                                       hotkeyMessage_->setText(
                                           tr("%1 is in use by another application").arg(QString::fromStdString(text)));
                                       hotkeyMessage_->setVisible(!taken);
                                       return taken;
                                   },
                                   card);
    // The title and recorder are reparented into the row, which decides whether they share a line.
    column->addWidget(new HotkeyRow(title, recorder_, card));
    // Says why the old hotkey stayed; gone once the user records again.
    hotkeyMessage_ = description(QString(), card);
    hotkeyMessage_->setVisible(false);
    column->addWidget(hotkeyMessage_);
    // A click on the recorder starts a new recording, so the old message goes.
    connect(recorder_, &QAbstractButton::clicked, hotkeyMessage_, [this] { hotkeyMessage_->setVisible(false); });
    return section(tr("Hotkey"), card, this);
}

QWidget* SettingsView::footer() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    updatesButton_ = new QPushButton(tr("Check for Updates…"), box);
    quitButton_ = new QPushButton(tr("Quit Ovara"), box);
    row->addWidget(updatesButton_);
    row->addStretch(1);
    row->addWidget(quitButton_);
    // The mark only when its artwork loads; nothing takes its place otherwise.
    if (QSvgRenderer(QString::fromLatin1(kFooterLogoPath)).isValid()) {
        column->addSpacing(16);
        column->addWidget(new FooterLogo(box));
    }
    connect(updatesButton_, &QPushButton::clicked, this, [this] {
        // Nothing happens while no update action has been set.
        if (const auto& action = state_.checkForUpdatesAction.peek()) action();
    });
    connect(quitButton_, &QPushButton::clicked, this, [this] {
        // The owner's quit callback wins, and without one the application's event loop is asked to
        // quit.
        if (quit_) {
            quit_();
        } else {
            QCoreApplication::quit();
        }
    });
    return box;
}

void SettingsView::refreshIcons() {
    // The icon is tinted with the palette's ButtonText colour at 12 px and the current pixel
    // ratio, so it must be remade on a palette change.
    swapButton_->setIcon(tintedIcon(QStringLiteral(":/ovara/icons/swap-arrows.svg"),
                                    palette().color(QPalette::ButtonText), 12, devicePixelRatioF()));
}

void SettingsView::changeEvent(QEvent* event) {
    // Only labels found by the object names set in section() and description() are recoloured, at
    // the same opacities they were built with.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcons();
        // Sent before the children take the new palette: colour them from ours.
        for (auto* label : findChildren<QLabel*>(QStringLiteral("sectionHeader"))) dimText(*label, palette(), 0.5);
        for (auto* label : findChildren<QLabel*>(QStringLiteral("description"))) dimText(*label, palette(), 0.55);
    }
    // The base class still handles every change event after the recolouring.
    QWidget::changeEvent(event);
}

}  // namespace ovara::ui
