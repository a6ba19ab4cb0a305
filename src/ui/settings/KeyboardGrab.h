#pragma once

// Main thread. While one lives, every key of the keyboard goes to one widget:
// Qt gives no other widget a key event, and on X11 the widget's window holds
// an active keyboard grab, which comes before the passive grabs that global
// shortcuts hold (other programs' and Ovara's own). Let go when destroyed.

#include <QPointer>
#include <QWidget>

namespace ovara::ui {

class KeyboardGrab {
public:
    explicit KeyboardGrab(QWidget& widget);
    ~KeyboardGrab();
    KeyboardGrab(const KeyboardGrab&) = delete;
    KeyboardGrab& operator=(const KeyboardGrab&) = delete;

private:
    QPointer<QWidget> widget_;
};

}  // namespace ovara::ui
