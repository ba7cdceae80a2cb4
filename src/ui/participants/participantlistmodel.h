#pragma once

#include "ui/participants/badgeentries.h"
#include "ui/participants/printmarks.h"

#include <QAbstractListModel>

#include <functional>

namespace lumbra::ui {

// The badge entries of the loaded list, of which the rows show those matching the search and the
// print filter. The entries and their search texts are made once per list; a keystroke only
// filters. Each entry carries its prints from the journal, kept up to date as badges print.
class ParticipantListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<BadgeEntry> entries, QList<EntrySearchText> searchTexts);
    void setSearch(const QString &search);
    void setPrintFilter(PrintFilter filter);
    PrintFilter printFilter() const { return m_filter; }
    void setMarks(PrintMarks marks);
    // A print started or ended: its row is redrawn, and refiltered when its state changed.
    void applyRecord(const storage::JournalRecord &record);
    // What a row's tooltip and accessible description say about its prints.
    void setDescribe(std::function<QString(const PrintMark &)> describe) { m_describe = std::move(describe); }

    const QList<BadgeEntry> &entries() const { return m_entries; }
    const BadgeEntry &entryAt(int row) const { return m_entries.at(m_visible.at(row)); }
    // The prints of an entry, or none.
    const PrintMark *markOf(const BadgeEntry &entry) const;
    const PrintMark *markAt(int row) const;
    // Entries of the list with at least one successful print.
    int printedCount() const { return m_printedCount; }
    // The row showing the entry with `key`, or -1 when the search hides it.
    int rowOf(const QJsonValue &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    void printedCountChanged();

private:
    void filter();
    void countPrinted();
    const PrintMark *markOfKey(const QString &key) const;

    QList<BadgeEntry> m_entries;
    QList<EntrySearchText> m_searchTexts;
    QList<QString> m_printKeys; // of each entry
    QHash<QString, qsizetype> m_entryOfKey;
    PrintMarks m_marks;
    QList<int> m_visible;
    QString m_needle;
    PrintFilter m_filter = PrintFilter::All;
    int m_printedCount = 0;
    std::function<QString(const PrintMark &)> m_describe;
};

} // namespace lumbra::ui
