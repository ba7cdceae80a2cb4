/*
 * Builds a one-pixel line from a plain QFrame.
 */
#include "ui/widgets/rule.h"

#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QFrame>

namespace lumbra::ui {

QFrame *makeRule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("rule"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame line is drawn in the WindowText colour, so only that role of the palette
    // changes.
    QPalette thin = line->palette();
    thin.setColor(QPalette::WindowText, themeTokens().border);
    line->setPalette(thin);
    return line;
}

} // namespace lumbra::ui
