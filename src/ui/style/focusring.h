#pragma once

class QApplication;
class QWidget;

namespace lumbra::ui {

// Draws a 2 px ring in the focus colour around the widget that has the keyboard focus: always for
// text fields, for other controls only when the focus came from the keyboard (Tab, a shortcut), so a
// mouse click leaves no ring behind.
void installFocusRing(QApplication &app);

// Draws the ring again (after the focused field became invalid or valid: the ring takes the
// destructive colour around an invalid field).
void refreshFocusRing();

// The widget the ring is drawn around at the moment, or null.
QWidget *focusRingTarget();

} // namespace lumbra::ui
