#pragma once

// Main thread. The pieces every onboarding step is built from: the header
// with its picture, title and subtitle; the card row with a tinted icon, two
// texts and an optional control at the end; the step pictures themselves.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace ovara::ui {

// Pixel sizes of the onboarding's text.
QFont onboardingFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// A step picture by its base name ("onboarding-welcome"); static artwork.
class OnboardingIcon final : public QWidget {
public:
    explicit OnboardingIcon(QString baseName, QWidget* parent = nullptr);
    // The image a base name stands for; names outside the table stand for themselves.
    static QString assetName(const QString& baseName);
    // Where that image is among the resources.
    static QString resourcePath(const QString& baseName);
    const QString& baseName() const { return baseName_; }
    bool hasImage() const { return loaded_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString baseName_;
    bool loaded_ = false;
};

// Picture (72 × 72, rounded), title and subtitle, centred; callers pad it.
class StepHeader final : public QWidget {
public:
    StepHeader(const QString& title, const QString& subtitle, const QString& imageName, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString title() const { return title_->text(); }
    QString subtitle() const { return subtitle_->text(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* title_;
    QLabel* subtitle_;
};

// An informational row: icon in a 32-point box, title over subtitle, and the
// trailing control (owned by the row) when there is one, on a faint card.
class CardRow final : public QWidget {
public:
    CardRow(const QString& svgName, const QString& title, const QString& subtitle, QWidget* trailing = nullptr,
            QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return title_->text(); }
    // False when the row's icon did not load and the question mark stands in.
    bool hasIcon() const { return hasIcon_; }
    QWidget* trailing() const { return trailing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    QString svgName_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* trailing_;
    bool hasIcon_ = false;
};

// The card background every onboarding card shares.
void paintOnboardingCard(QWidget& widget);

}  // namespace ovara::ui
