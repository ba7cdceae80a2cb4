/*
 * Draws an arc over a faint full ring, as a free function and as a widget. The animation holds the
 * angle: a change of value only schedules a repaint, and paintEvent reads the current value back.
 */
#include "ui/widgets/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace lumbra::ui {

// At angle 0 the arc starts at twelve o'clock and covers 100 degrees clockwise; a growing angle
// turns it clockwise.
void paintSpinnerArc(QPainter &painter, const QRectF &rect, qreal angle, const QColor &color)
{
    const qreal width = qMax(1.5, rect.width() / 8.0);
    // The pen straddles its path, so the path moves in by half the pen and one pixel more: a 16
    // pixel square has a pen of 2 and an arc 12 wide.
    const QRectF arc = rect.adjusted(width / 2 + 1, width / 2 + 1, -width / 2 - 1, -width / 2 - 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = color;
    track.setAlphaF(color.alphaF() * 0.2);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(arc);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock.
    painter.drawArc(arc, qRound((90 - angle) * 16), -100 * 16);
    painter.restore();
}

QVariantAnimation *makeSpinAnimation(QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(360.0);
    animation->setDuration(800);
    // -1 repeats until stopped.
    animation->setLoopCount(-1);
    return animation;
}

Spinner::Spinner(int size, QWidget *parent) : QWidget(parent), m_size(size), m_animation(makeSpinAnimation(this))
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool Spinner::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSpinnerArc(p, rect(), m_animation->currentValue().toReal(), palette().color(foregroundRole()));
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

} // namespace lumbra::ui
