#pragma once

class QFrame;
class QWidget;

namespace lumbra::ui {

// The thin dividing line between parts of a settings card, in the border colour.
QFrame *makeRule(QWidget *parent);

} // namespace lumbra::ui
