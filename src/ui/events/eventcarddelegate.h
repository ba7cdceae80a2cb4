#pragma once

#include <QStyledItemDelegate>

namespace lumbra::ui {

// Paints one event card per row: picture (or the calendar sign), name, dates, location and the
// participants sign. Cards are painted, not built from widgets, so a long list costs one view.
class EventCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int PICTURE_SIZE = 64;
    static constexpr int PADDING = 16;
    static constexpr int GAP = 12; // between two cards
    static constexpr int CARD_HEIGHT = PICTURE_SIZE + 2 * PADDING;
    static constexpr int ROW_HEIGHT = CARD_HEIGHT + GAP;

    explicit EventCardDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace lumbra::ui
