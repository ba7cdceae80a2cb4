#include "ui/participants/participantlistmodel.h"

namespace lumbra::ui {

void ParticipantListModel::setEntries(QList<BadgeEntry> entries, QList<EntrySearchText> searchTexts)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_searchTexts = std::move(searchTexts);
    filter();
    endResetModel();
}

void ParticipantListModel::setSearch(const QString &search)
{
    const QString needle = searchNeedle(search);
    if (needle == m_needle)
        return;
    beginResetModel();
    m_needle = needle;
    filter();
    endResetModel();
}

void ParticipantListModel::filter()
{
    m_visible.clear();
    m_visible.reserve(m_entries.size());
    for (int i = 0; i < m_searchTexts.size(); ++i)
        if (matchesSearch(m_searchTexts.at(i), m_needle))
            m_visible.append(i);
}

int ParticipantListModel::rowOf(const QJsonValue &key) const
{
    for (int row = 0; row < m_visible.size(); ++row)
        if (sameId(m_entries.at(m_visible.at(row)).key, key))
            return row;
    return -1;
}

int ParticipantListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant ParticipantListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return entryAt(index.row()).displayName;
    return {};
}

} // namespace lumbra::ui
