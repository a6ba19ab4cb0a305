#pragma once

// Main thread. A small on/off switch drawn on a checkable button.

#include <QAbstractButton>

namespace ovara::ui {

class SettingsSwitch final : public QAbstractButton {
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ovara::ui
