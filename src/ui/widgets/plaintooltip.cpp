/*
 * Escapes plain text into HTML, so that markup in it shows literally.
 */
#include "ui/widgets/plaintooltip.h"

#include <QTextDocument>

namespace lumbra::ui {

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace lumbra::ui
