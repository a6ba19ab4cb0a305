// Main thread.
#include "ui/downloads/LanguageDownloadHost.h"

#include <QApplication>

#include "runtime/Log.h"
#include "ui/common/FrameDriver.h"
#include "ui/downloads/LanguageDownloadView.h"

namespace ovara::ui {

namespace {
// One display refresh: 16,667 µs is about 1/60 s.
constexpr Duration kFrameInterval = std::chrono::microseconds(16'667);
}  // namespace

LanguageDownloadHost::LanguageDownloadHost(MainQueue& queue, std::function<bool()> hasCompositor,
                                           DesktopWindows* desktop)
    : queue_(queue), hasCompositor_(std::move(hasCompositor)), desktop_(desktop) {}

// The view goes before the frame driver it is a client of.
LanguageDownloadHost::~LanguageDownloadHost() { view_.reset(); }

// Made on first use; without a QApplication it warns once, through saidHeadless_, and returns null
// on every call.
LanguageDownloadView* LanguageDownloadHost::view() {
    if (view_) return view_.get();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        log::warnOnce(saidHeadless_, log::Category::ui, "No widget application: language downloads run without their panel");
        return nullptr;
    }
    // The driver comes first, as the view holds it by reference as its frame client.
    frames_ = std::make_unique<FrameDriver>(queue_, kFrameInterval);
    view_ = std::make_unique<LanguageDownloadView>(*frames_, hasCompositor_, desktop_);
    // A handler given before the view existed reaches it here.
    view_->setCloseHandler(closeHandler_);
    return view_.get();
}

void LanguageDownloadHost::present() {
    if (auto* v = view()) v->present();
}

void LanguageDownloadHost::setDone(bool done) {
    if (auto* v = view()) v->setDone(done);
}

void LanguageDownloadHost::setLanguageName(const std::string& name) {
    if (auto* v = view()) v->setLanguageName(name);
}

// Does not create the view: with none made, nothing is shown to fade or hide.
void LanguageDownloadHost::fadeOut() {
    if (view_) view_->fadeOut();
}

void LanguageDownloadHost::hide() {
    if (view_) view_->hide();
}

// Kept as well, so a view made later still receives it.
void LanguageDownloadHost::setCloseHandler(std::function<void()> handler) {
    closeHandler_ = std::move(handler);
    if (view_) view_->setCloseHandler(closeHandler_);
}

}  // namespace ovara::ui
