#pragma once

#include <QWidget>

class QVariantAnimation;

namespace lumbra::ui {

// A turning arc in the widget's text colour. It turns only while visible, so a hidden spinner costs
// nothing.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 16, QWidget *parent = nullptr);

    bool isSpinning() const;
    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    QVariantAnimation *m_animation;
};

// One frame of the spinning sign: an arc turned by `angle` degrees, for spinners drawn into other
// things (a busy button's icon).
void paintSpinnerArc(QPainter &painter, const QRectF &rect, qreal angle, const QColor &color);
// The animation that turns a spinner: 0 to 360 degrees, once per 0.8 s, forever, about 60 frames a
// second.
QVariantAnimation *makeSpinAnimation(QObject *parent);

} // namespace lumbra::ui
