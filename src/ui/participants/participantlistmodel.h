#pragma once

#include "ui/participants/badgeentries.h"

#include <QAbstractListModel>

namespace lumbra::ui {

// The badge entries of the loaded list, of which the rows show those matching the search. The
// entries and their search texts are made once per list; a keystroke only filters.
class ParticipantListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<BadgeEntry> entries, QList<EntrySearchText> searchTexts);
    void setSearch(const QString &search);

    const QList<BadgeEntry> &entries() const { return m_entries; }
    const BadgeEntry &entryAt(int row) const { return m_entries.at(m_visible.at(row)); }
    // The row showing the entry with `key`, or -1 when the search hides it.
    int rowOf(const QJsonValue &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void filter();

    QList<BadgeEntry> m_entries;
    QList<EntrySearchText> m_searchTexts;
    QList<int> m_visible;
    QString m_needle;
};

} // namespace lumbra::ui
