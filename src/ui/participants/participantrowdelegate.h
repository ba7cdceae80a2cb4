#pragma once

#include "ui/i18n.h"

#include <QDateTime>
#include <QJsonValue>
#include <QStyledItemDelegate>

namespace lumbra::ui {

struct BadgeEntry;
struct PrintMark;

// Paints one participant row: the avatar (picture or initials), the name, the second line, the
// ticket chip and the print button; the selected entry has a ring. No widget per row.
class ParticipantRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 64;
    static constexpr int AVATAR = 40;

    ParticipantRowDelegate(Translator tr, QObject *parent = nullptr);

    void setSelectedKey(const QJsonValue &key) { m_selectedKey = key; }
    // The row and whether the pointer is over its print button, for the button's hover state.
    void setHover(int row, bool overPrint);

    // Where a row's print button is, for telling a press on it from a press on the row.
    static QRect printButtonRect(const QRect &row);
    static QString secondLine(const BadgeEntry &entry, const Translator &tr);
    // "Printed 09:31" after a successful print, "Print failed" when the last attempt failed.
    static QString printChipText(const PrintMark &mark, const Translator &tr, const QDateTime &now);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Draws the print chip ending at `right`; returns its left edge.
    int paintPrintChip(QPainter *painter, const PrintMark &mark, const QRect &row, int right, qreal dpr) const;

    Translator m_tr;
    QJsonValue m_selectedKey;
    int m_hoverRow = -1;
    bool m_hoverPrint = false;
};

} // namespace lumbra::ui
