#pragma once

#include <QString>

namespace lumbra::ui {

// A tooltip that shows `text` as it is. Qt renders a tooltip as rich text when it merely looks like
// markup, so a printer name such as "<img src=...>" would be drawn, not shown; the text is escaped
// into a paragraph that keeps its white space. Empty stays empty (no tooltip).
QString plainToolTip(const QString &text);

} // namespace lumbra::ui
