#pragma once

// Main thread. One live caption as a short page of word-wrapped lines pinned
// to the bottom of its box: phrase-aware breaks, the last lines only, dimmed
// volatile words, word-by-word growth and a crossfade for anything else.

#include <QImage>
#include <QWidget>
#include <vector>

#include "ui/common/Animation.h"
#include "ui/common/BlurFade.h"
#include "ui/common/FrameDriver.h"
#include "ui/overlay/CaptionLayout.h"

namespace ovara::ui {

class CaptionTextView final : public QWidget, private FrameDriver::Client {
    Q_OBJECT
public:
    CaptionTextView(FrameDriver& frames, CaptionStyle style, int segmentId, QWidget* parent = nullptr);
    ~CaptionTextView() override;

    // Same text again changes nothing.
    void setText(const QString& text);
    void setFinal(bool isFinal);
    // A new segment renames the words on the page without moving them: the
    // same words stay drawn, and only a change of text animates.
    void setSegmentId(int segmentId);

    const QString& text() const { return text_; }
    bool isFinal() const { return final_; }
    int displayId() const { return displayId_; }
    const caption::Page& page() const { return page_; }
    const QFont& font() const { return font_; }
    double pageHeight() const;
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct WordView {
        QString identity;
        int index = 0;  // on the page
        QString text;
        AnimatedValue x, y, opacity;
        AnimatedValue arrival;  // 1: blurred away, 0: in place
        QImage image;           // the word drawn sharp, made when first blurred
    };
    struct PageView {
        int displayId = 0;
        AnimatedValue opacity{1.0};
        std::vector<WordView> words;
        std::vector<WordView> leaving;
    };

    bool frame(TimePoint now) override;
    void relayout(bool crossfade, bool animate);
    void paintWord(QPainter& painter, WordView& word, double pageOpacity, TimePoint t);
    void prune(TimePoint t);

    CaptionStyle style_;
    int segmentId_;
    QFont font_;      // layout and metrics
    QFont drawFont_;  // with the caption's letter tracking
    QString text_;
    bool final_ = false;
    bool appeared_ = false;
    int displayId_ = 0;
    QString lastFullText_;
    caption::Page page_;
    std::vector<PageView> pages_;  // the last is current; earlier ones fade out
    BlurFade blur_;
};

}  // namespace ovara::ui
