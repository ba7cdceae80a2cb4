#pragma once

class QFrame;
class QWidget;

namespace lumbra::ui {

// The thin dividing line between parts of a card, in the border colour.
QFrame *makeRule(QWidget *parent);

} // namespace lumbra::ui
