#pragma once

class QWidget;

namespace lumbra::ui {

// For measuring start-up from outside (scripts/measure-startup): with LUMBRA_REPORT_STARTUP set,
// the first paint of `screen` writes "first paint of NAME at MS" (milliseconds since the Unix
// epoch) to standard error. Without the variable it does nothing.
void reportFirstPaint(QWidget *screen, const char *name);

} // namespace lumbra::ui
