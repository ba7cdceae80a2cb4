#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QPushButton;

namespace lumbra::ui {

class IconButton;

// A header's row of signs and buttons that never makes its window wider: when the row is too
// narrow, the buttons that may overflow leave it, the first added first, for a "More actions"
// menu that offers them with their texts, signs and enabled states. The others always stay.
class OverflowRow : public QWidget {
    Q_OBJECT
public:
    explicit OverflowRow(QWidget *parent = nullptr);

    void addFixed(QWidget *widget);
    void addOverflowing(QPushButton *button);
    void setMoreLabel(const QString &label);
    // The buttons shown in the menu now, in the row's order.
    QList<QPushButton *> overflowed() const;
    IconButton *moreButton() const { return m_more; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void arrange();
    void fillMenu();

    QHBoxLayout *m_row;
    IconButton *m_more;
    QMenu *m_menu;
    QList<QWidget *> m_widgets; // in the row's order, the menu button excluded
    QList<QPushButton *> m_overflowing;
    QList<QPushButton *> m_overflowed;
    bool m_arranging = false;
};

} // namespace lumbra::ui
