#pragma once

class QWidget;

namespace lumbra::ui {

// A drop-down or number field turns with the mouse wheel only while it has the keyboard focus;
// otherwise the wheel goes on to the page under it, so scrolling a page never changes a setting.
// The wheel no longer gives the focus either.
void guardWheel(QWidget *control);

} // namespace lumbra::ui
