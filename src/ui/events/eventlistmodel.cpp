/*
 * Turns event records into rows with ready-made texts and serves them to the view by role. Both
 * ways in, replacing and appending, build their rows through makeRow with the locale and zone
 * given at construction, and tell attached views about the change.
 */
#include "ui/events/eventlistmodel.h"

#include "ui/widgets/plaintooltip.h"

namespace lumbra::ui {

EventListModel::EventListModel(QLocale locale, QTimeZone zone, QObject *parent)
    : QAbstractListModel(parent), m_locale(std::move(locale)), m_zone(std::move(zone))
{
}

int EventListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a card, and cards have no children in a flat list.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EventListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.card.name;
    case Qt::ToolTipRole:
        // A tooltip that looks like markup is rendered as such; the name comes from the platform.
        return plainToolTip(row.card.name);
    case Qt::AccessibleTextRole:
        return row.spoken;
    case DatesRole:
        return row.card.dates;
    case LocationRole:
        return row.card.location;
    case ImageRole:
        return row.card.image;
    case EventRole:
        return row.event;
    default:
        return {};
    }
}

void EventListModel::setEvents(const QList<QJsonObject> &events)
{
    // A reset makes views drop their current index, which suits a replaced list; appending keeps
    // it.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(events.size());
    for (const QJsonObject &event : events)
        m_rows.append(makeRow(event));
    endResetModel();
}

void EventListModel::appendEvents(const QList<QJsonObject> &events)
{
    // Without this return the range below would end before it starts, such as 25 to 24, which Qt
    // does not accept.
    if (events.isEmpty())
        return;
    // The last row is inclusive: 25 new events after 25 rows are announced as 25 to 49.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + events.size() - 1));
    for (const QJsonObject &event : events)
        m_rows.append(makeRow(event));
    endInsertRows();
}

EventListModel::Row EventListModel::makeRow(const QJsonObject &event) const
{
    Row row { event, eventCardText(event, m_locale, m_zone), {} };
    row.spoken = eventCardSpokenText(row.card);
    return row;
}

} // namespace lumbra::ui
