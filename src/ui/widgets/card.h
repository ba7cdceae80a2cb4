#pragma once

#include <QFrame>

class QVBoxLayout;

namespace lumbra::ui {

// A white surface with a thin border and rounded corners, the unit every screen is built from. A
// selected card wears the focus ring; a clickable one reacts to the pointer and, when focused, to
// Enter and Space.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    // The content: 20 px padding, 12 px between items.
    QVBoxLayout *body() { return m_body; }

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QVBoxLayout *m_body;
    bool m_selected = false;
    bool m_clickable = false;
    bool m_hovered = false;
    bool m_pressed = false;
};

// Paints a card's surface into `rect` from `palette` (Base fill, Mid border; Highlight ring when
// selected), for views that draw cards without widgets.
void paintCard(
    QPainter &painter, const QRectF &rect, const QPalette &palette, bool selected = false, bool hovered = false);

} // namespace lumbra::ui
