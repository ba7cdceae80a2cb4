/*
 * Paints a rounded card surface and wraps it in a frame that can be selected and clicked. Event
 * handlers change flags and request a repaint, and paintEvent passes the flags to paintCard. While
 * the card is clickable, a left press and release inside it or an activating key emits clicked.
 */
#include "ui/widgets/card.h"

#include "ui/style/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace lumbra::ui {

void paintCard(QPainter &painter, const QRectF &rect, const QPalette &palette, bool selected, bool hovered)
{
    const qreal radius = themeTokens().radius;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette.color(QPalette::Base));
    if (selected) {
        // A pen straddles its path, so the path is inset by half the pen's width: 1 for the 2 px
        // ring, 0.5 for the thin border. The radius shrinks equally, which keeps the outer corner
        // the same for both.
        painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    } else {
        painter.setPen(QPen(palette.color(hovered ? QPalette::Dark : QPalette::Mid), 1));
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    painter.restore();
}

Card::Card(QWidget *parent) : QFrame(parent), m_body(new QVBoxLayout(this))
{
    const int unit = themeTokens().spacing;
    m_body->setContentsMargins(5 * unit, 5 * unit, 5 * unit, 5 * unit);
    m_body->setSpacing(3 * unit);
    setProperty("focusRadius", themeTokens().radius);
    setAttribute(Qt::WA_Hover);
}

void Card::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void Card::setClickable(bool clickable)
{
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCard(p, rect(), palette(), m_selected, m_clickable && m_hovered);
}

void Card::mousePressEvent(QMouseEvent *event)
{
    // Assigned on every press, so a press with another button cancels a pending click.
    m_pressed = m_clickable && event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the card, after dragging off it, is no click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void Card::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_clickable && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void Card::enterEvent(QEnterEvent *event)
{
    // Tracked on every card, so one made clickable under the pointer shows its hover border at
    // once.
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void Card::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

} // namespace lumbra::ui
