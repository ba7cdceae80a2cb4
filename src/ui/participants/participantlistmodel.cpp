/*
 * Maps list rows to badge entries through m_visible, which holds the positions of the entries that
 * pass both the search and the print filter. New entries, a new search, filter or set of marks
 * rebuild it within a model reset, while a single journal record redraws just its row if no print
 * filter is on. Print keys link the journal's marks to entries, and the printed count is kept
 * alongside, with a signal when it changes.
 */
#include "ui/participants/participantlistmodel.h"

#include "ui/widgets/plaintooltip.h"

namespace lumbra::ui {

// Both lists must have the same length and order, since filter() uses one position for search
// text, print key and entry. Search, print filter and marks stay in force for the new list.
void ParticipantListModel::setEntries(QList<BadgeEntry> entries, QList<EntrySearchText> searchTexts)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_searchTexts = std::move(searchTexts);
    m_printKeys.clear();
    m_printKeys.reserve(m_entries.size());
    m_entryOfKey.clear();
    m_entryOfKey.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        m_printKeys.append(printKeyOf(m_entries.at(i)));
        m_entryOfKey.insert(m_printKeys.last(), i);
    }
    countPrinted();
    filter();
    endResetModel();
}

void ParticipantListModel::setSearch(const QString &search)
{
    // Compared in its prepared form, so typing that does not alter the needle causes no reset.
    const QString needle = searchNeedle(search);
    if (needle == m_needle)
        return;
    beginResetModel();
    m_needle = needle;
    filter();
    endResetModel();
}

void ParticipantListModel::setPrintFilter(PrintFilter filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    this->filter();
    endResetModel();
}

void ParticipantListModel::setMarks(PrintMarks marks)
{
    beginResetModel();
    m_marks = std::move(marks);
    countPrinted();
    filter();
    endResetModel();
}

void ParticipantListModel::applyRecord(const storage::JournalRecord &record)
{
    // The mark is updated even when the print belongs to no entry here; it then affects neither
    // the count nor a row.
    const bool printedChanged = ui::applyRecord(m_marks, record);
    const auto entry = m_entryOfKey.constFind(printKeyOf(record));
    if (entry == m_entryOfKey.constEnd())
        return;
    if (printedChanged) {
        // The flag says that printed() flipped, so one step is enough and no recount is needed: 5
        // becomes 6, or 4.
        m_printedCount += m_marks.value(printKeyOf(record)).printed() ? 1 : -1;
        Q_EMIT printedCountChanged();
    }
    if (m_filter != PrintFilter::All) {
        // Its row may come or go; the rows shown otherwise stay as they are.
        beginResetModel();
        filter();
        endResetModel();
        return;
    }
    // filter() appends in ascending order, which allows a binary search. With m_visible {0, 3, 7},
    // entry 3 is found at row 1; entry 5 lands on row 2, which holds 7, so it is hidden and
    // nothing is signalled.
    const int row = int(std::lower_bound(m_visible.begin(), m_visible.end(), int(*entry)) - m_visible.begin());
    if (row < m_visible.size() && m_visible.at(row) == *entry)
        Q_EMIT dataChanged(index(row), index(row));
}

// Walks the marks and not the entries, so entries that share a print key count once.
void ParticipantListModel::countPrinted()
{
    int count = 0;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        if (m_entryOfKey.contains(it.key()) && it->printed())
            ++count;
    if (count != m_printedCount) {
        m_printedCount = count;
        Q_EMIT printedCountChanged();
    }
}

// Has to run between beginResetModel() and endResetModel(), because it replaces the rows without
// telling the views.
void ParticipantListModel::filter()
{
    m_visible.clear();
    m_visible.reserve(m_entries.size());
    const bool marksMatter = m_filter != PrintFilter::All;
    for (int i = 0; i < m_searchTexts.size(); ++i)
        if (matchesSearch(m_searchTexts.at(i), m_needle)
            && (!marksMatter || matchesPrintFilter(markOfKey(m_printKeys.at(i)), m_filter)))
            m_visible.append(i);
}

// The pointer leads into m_marks, so it must not be kept across a change of the marks.
const PrintMark *ParticipantListModel::markOfKey(const QString &key) const
{
    const auto found = m_marks.constFind(key);
    return found == m_marks.constEnd() ? nullptr : &*found;
}

const PrintMark *ParticipantListModel::markOf(const BadgeEntry &entry) const
{
    return markOfKey(printKeyOf(entry));
}

const PrintMark *ParticipantListModel::markAt(int row) const
{
    return markOfKey(m_printKeys.at(m_visible.at(row)));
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
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant ParticipantListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return entryAt(index.row()).displayName;
    if (role == Qt::AccessibleDescriptionRole)
        return m_describeRow ? m_describeRow(entryAt(index.row()), markAt(index.row())) : QString();
    if (role == Qt::ToolTipRole) {
        const PrintMark *mark = markAt(index.row());
        // An entry with neither a success nor a failed last print gets no tooltip.
        if (mark && m_describe && (mark->printed() || mark->lastFailed())) {
            // The printers' names come from QZ Tray: a tooltip must not read them as markup.
            const QString description = m_describe(*mark);
            return role == Qt::ToolTipRole ? plainToolTip(description) : description;
        }
    }
    return {};
}

} // namespace lumbra::ui
