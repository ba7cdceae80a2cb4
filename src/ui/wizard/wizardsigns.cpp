/*
 * Draws the round pictures of the wizard and sets an icon at the right end of a button. The three
 * drawing functions start from blank(), a transparent pixmap sized for the given device pixel
 * ratio, and then paint in logical units. Colours come from themeTokens() at the time of the call,
 * so a finished pixmap keeps them until it is drawn again.
 */
#include "ui/wizard/wizardsigns.h"

#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace lumbra::ui {

namespace {

QPixmap blank(int diameter, qreal dpr)
{
    // The pixel size is the logical size times the ratio, so 20 at 1.5 gives 30 pixels. With the
    // ratio set on the pixmap, painters still count from 0 to 20.
    QPixmap pixmap(qRound(diameter * dpr), qRound(diameter * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap roundSign(const QString &iconName, int diameter, qreal dpr)
{
    const Tokens &tokens = themeTokens();
    QPixmap pixmap = blank(diameter, dpr);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A card-coloured disc with the card's border, so that it stands out from the page behind it.
    painter.setPen(QPen(tokens.border, 1));
    painter.setBrush(tokens.card);
    // The 1-wide pen lies half outside the outline; the inset of 0.5 keeps that half inside the
    // pixmap, from 0.5 to 63.5 for a diameter of 64.
    painter.drawEllipse(QRectF(0.5, 0.5, diameter - 1.0, diameter - 1.0));
    const int iconSize = diameter / 2;
    const QPixmap sign = iconPixmap(iconName, tokens.text, iconSize, dpr);
    const qreal offset = (diameter - iconSize) / 2.0;
    painter.drawPixmap(QPointF(offset, offset), sign);
    return pixmap;
}

QPixmap numberBadge(int number, bool filled, int diameter, qreal dpr)
{
    const Tokens &tokens = themeTokens();
    QPixmap pixmap = blank(diameter, dpr);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0.5, 0.5, diameter - 1.0, diameter - 1.0);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.primary);
    } else {
        painter.setPen(QPen(tokens.border, 1));
        painter.setBrush(tokens.card);
    }
    painter.drawEllipse(circle);
    QFont digits = font(TextRole::Hint);
    digits.setWeight(QFont::DemiBold);
    painter.setFont(digits);
    painter.setPen(filled ? tokens.primaryText : tokens.mutedText);
    painter.drawText(circle, Qt::AlignCenter, QString::number(number));
    return pixmap;
}

QPixmap greyRing(int diameter, qreal dpr)
{
    QPixmap pixmap = blank(diameter, dpr);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeTokens().mutedText, 1.5));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = diameter * 0.15;
    painter.drawEllipse(QRectF(inset, inset, diameter - 2 * inset, diameter - 2 * inset));
    return pixmap;
}

QLabel *addTrailingIcon(QPushButton *button, const QString &iconName, const QColor &colour)
{
    auto *sign = new QLabel(button);
    // The label covers part of the button, so it lets mouse events through and a click on the icon
    // still presses the button.
    sign->setAttribute(Qt::WA_TransparentForMouseEvents);
    sign->setPixmap(iconPixmap(iconName, colour, 16, button->devicePixelRatioF()));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->addStretch(1);
    layout->addWidget(sign);
    return sign;
}

} // namespace lumbra::ui
