#pragma once

// Main thread. The language-download panel's window: a small titled tool
// window above the overlay and the settings panel, with a spinner and
// "Downloading French…" or a green check mark and "Language ready".

#include <QSvgRenderer>
#include <QWidget>
#include <functional>

#include "platform/DesktopWindows.h"
#include "platform/LanguageDownloadPanel.h"
#include "ui/common/Animation.h"
#include "ui/common/FrameDriver.h"

namespace ovara::ui {

class LanguageDownloadView final : public QWidget, public LanguageDownloadSurface, private FrameDriver::Client {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 90;
    static constexpr double kFadedOpacity = 0.01;
    static constexpr double kFadeSeconds = 0.25;
    static constexpr double kSpinnerTurnSeconds = 1.0;

    // `hasCompositor` says whether window opacity shows; without a compositor
    // the fade hides the panel at once, with one once it has faded. `desktop`,
    // when there is one, hears which window functions the panel offers.
    LanguageDownloadView(FrameDriver& frames, std::function<bool()> hasCompositor, DesktopWindows* desktop = nullptr,
                         QWidget* parent = nullptr);

    void present() override;
    void setDone(bool done) override;
    void setLanguageName(const std::string& name) override;
    void fadeOut() override;
    void hide() override { QWidget::hide(); }
    void setCloseHandler(std::function<void()> handler) override { closeHandler_ = std::move(handler); }

    bool isDone() const { return done_; }
    // Whether clicks pass through to the windows below (while faded).
    bool letsInputThrough() const;
    // The line under the icon: "Downloading French…" or "Language ready".
    QString statusText() const;
    // The opacity the window is given now (1, 0.01, or on its way).
    double currentOpacity() const { return opacity_.value(frameDriver().now()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool frame(TimePoint now) override;
    void letInputThrough(bool through);

    std::function<bool()> hasCompositor_;
    DesktopWindows* desktop_;
    std::function<void()> closeHandler_;
    QSvgRenderer checkmark_;
    AnimatedValue opacity_{1.0};
    TimePoint spinnerStart_;
    bool done_ = false;
    bool fading_ = false;
    QString languageName_;
};

}  // namespace ovara::ui
