/*
 * Builds a small framed box with a sign and a text, taking its colours and radius from the theme
 * tokens once, in the constructor; nothing here applies them again later.
 */
#include "ui/widgets/offlinesign.h"

#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace lumbra::ui {

OfflineSign::OfflineSign(QWidget *parent) : QFrame(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("offlineSign"));
    // The style sheet below writes the :: of the class name as --, so renaming the class or its
    // namespace means changing both selectors too.
    const Tokens &tokens = themeTokens();
    // By class, so that a screen may give the sign an object name of its own.
    setStyleSheet(
        QStringLiteral("lumbra--ui--OfflineSign { background: %1; border: 1px solid %2; border-radius: %3px; }"
                       "lumbra--ui--OfflineSign QLabel { color: %4; background: transparent; border: none; }")
            .arg(tokens.notice.name(), tokens.noticeBorder.name())
            .arg(tokens.radius - 2)
            .arg(tokens.noticeText.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    auto *sign = new QLabel(this);
    // Rendered for the pixel ratio at this moment: at 2x the sign has 28 pixels a side.
    sign->setPixmap(iconPixmap(QStringLiteral("wifi-off"), tokens.noticeText, 14, devicePixelRatioF()));
    setTextRole(m_text, TextRole::Hint);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(sign);
    row->addWidget(m_text);
}

void OfflineSign::setText(const QString &text)
{
    m_text->setText(text);
}

} // namespace lumbra::ui
