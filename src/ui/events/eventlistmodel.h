#pragma once

#include "ui/events/eventcardtext.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QTimeZone>

namespace lumbra::ui {

// The events of the list, one row per card, with each card's texts worked out once when the row
// comes in, so that painting and scrolling do no parsing or date formatting.
class EventListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, DatesRole, LocationRole, ImageRole, EventRole };

    // Card dates follow `locale` and the calendar of `zone`: the system's, not the interface language.
    explicit EventListModel(
        QLocale locale = QLocale::system(), QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setEvents(const QList<QJsonObject> &events);
    void appendEvents(const QList<QJsonObject> &events);
    const QJsonObject &event(int row) const { return m_rows.at(row).event; }

private:
    struct Row {
        QJsonObject event;
        EventCardText card;
        QString spoken;
    };
    Row makeRow(const QJsonObject &event) const;

    QLocale m_locale;
    QTimeZone m_zone;
    QList<Row> m_rows;
};

} // namespace lumbra::ui
