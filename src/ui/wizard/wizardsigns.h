#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;

namespace lumbra::ui {

// The large sign of a step, drawn in a round badge.
QPixmap roundSign(const QString &iconName, int diameter, qreal dpr);

// The number of a certificate step: filled for the step to act on, outlined for the ones to read.
QPixmap numberBadge(int number, bool filled, int diameter, qreal dpr);

// A plain grey ring, the connection test's sign before any result.
QPixmap greyRing(int diameter, qreal dpr);

// A second sign at the right end of a button, after its text, in the colour of the button's text.
QLabel *addTrailingIcon(QPushButton *button, const QString &iconName, const QColor &colour);

} // namespace lumbra::ui
