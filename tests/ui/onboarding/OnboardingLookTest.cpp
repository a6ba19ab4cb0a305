// Main thread (the Qt GUI thread), offscreen, on the virtual clock.
#include "OnboardingFixture.h"

#include <QLabel>
#include <cstdlib>

#include "ui/onboarding/OnboardingCards.h"
#include "ui/onboarding/LanguageStep.h"

using namespace ovara;
using namespace ovara::ui;

namespace {

class OnboardingLookTest : public test::OnboardingFixture {};

// Every step draws its picture and cards in both palettes, subtitles stay
// the palette's text colour only fainter, and a step change shows both steps
// blurred mid-way. Shots go to $OVARA_SHOTS_DIR to look at.
TEST_F(OnboardingLookTest, EveryStepDrawsItsArtworkAndCardsInLightAndDarkPalettes) {
    services.setStatus("en", "de", LanguageAvailabilityStatus::installed);
    grantBoth();
    for (const auto& [name, palette] :
         {std::pair{"light", QApplication::palette()}, std::pair{"dark", test::darkPalette()}}) {
        show();
        QWidget& window = *controller->window();
        window.setPalette(palette);
        for (const char* step : {"welcome", "permissions", "language"}) {
            const std::string shotName = std::string("onboarding-") + step + "-" + name;
            settle();
            advance(1.0);  // transitions over
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // no event loop runs here
            QImage shot = window.grab().toImage();
            const QRgb background = palette.color(QPalette::Window).rgb();
            EXPECT_EQ(shot.pixel(4, shot.height() / 2), background) << shotName;
            // The 72-point picture, centred 40 points below the top.
            EXPECT_NE(shot.pixel(shot.width() / 2, 40 + 36), background) << shotName;
            for (QWidget* child : view().stepContent()->findChildren<QWidget*>()) {
                auto* card = dynamic_cast<CardRow*>(child);
                if (!card) continue;
                QPoint inside = card->mapTo(&window, QPoint(3, card->height() / 2));
                EXPECT_NE(shot.pixel(inside), background) << shotName;
            }
            for (QLabel* label : view().stepContent()->findChildren<QLabel*>()) {
                if (label->text().isEmpty()) continue;
                EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(),
                          palette.color(QPalette::WindowText).rgb())
                    << shotName << " " << label->text().toStdString();
            }
            if (auto* languages = dynamic_cast<LanguageStep*>(view().stepContent())) {
                // The check mark is drawn in the palette's text colour, also after a switch.
                LanguageRow* german = languages->row(SupportedLanguage::german);
                ASSERT_EQ(german->shown(), LanguageRow::State::installed);
                const QImage row = german->grab().toImage();
                const QRgb text = palette.color(QPalette::WindowText).rgb();
                int closest = 255 * 3;
                for (int y = 0; y < row.height(); ++y) {
                    for (int x = row.width() - 48; x < row.width(); ++x) {
                        const QRgb c = row.pixel(x, y);
                        closest = std::min(closest, std::abs(qRed(c) - qRed(text)) + std::abs(qGreen(c) - qGreen(text)) +
                                                        std::abs(qBlue(c) - qBlue(text)));
                    }
                }
                EXPECT_LT(closest, 40) << shotName;
            }
            if (const char* dir = std::getenv("OVARA_SHOTS_DIR")) {
                shot.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(shotName) + ".png");
            }
            pressReturn();
            if (std::string(step) == "welcome") {
                advance(0.2);
                QImage between = window.grab().toImage();
                if (const char* dir = std::getenv("OVARA_SHOTS_DIR")) {
                    between.save(QString::fromUtf8(dir) + "/onboarding-transition-" + name + ".png");
                }
            }
        }
        settle();
        controller->window()->hide();
    }
}

}  // namespace
