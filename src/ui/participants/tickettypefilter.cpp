/*
 * Answers from a list of chosen ticket type names whether a scanned entry prints, and edits and
 * words that list. Names from entries and from the menu are trimmed before they are compared or
 * stored, so " VIP " and "VIP" are one type, while "VIP" and "vip" stay two. Nothing is kept here
 * between calls: the filter withTicketType returns is the input of the next call.
 */
#include "ui/participants/tickettypefilter.h"

#include <algorithm>

namespace lumbra::ui {

namespace {

void sortTypes(QStringList &types)
{
    std::sort(types.begin(), types.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        // Names equal but for case still need a fixed order, or it could vary with the input:
        // "VIP" goes before "vip".
        return folded != 0 ? folded < 0 : a < b;
    });
}

} // namespace

bool matchesTicketTypeFilter(const TicketTypeFilter &filter, const BadgeEntry &entry)
{
    if (filter.all())
        return true;
    // The optional is tested first, as it may only be dereferenced when set.
    return entry.ticketTypeName && filter.only.contains(entry.ticketTypeName->trimmed());
}

QStringList ticketTypeNames(const QList<BadgeEntry> &entries)
{
    QSet<QString> seen;
    QStringList types;
    for (const BadgeEntry &entry : entries) {
        if (!entry.ticketTypeName)
            continue;
        const QString type = entry.ticketTypeName->trimmed();
        if (!type.isEmpty() && !seen.contains(type)) {
            seen.insert(type);
            types.append(type);
        }
    }
    sortTypes(types);
    return types;
}

QStringList menuTicketTypes(const QStringList &listTypes, const TicketTypeFilter &filter)
{
    QStringList types = listTypes;
    for (const QString &type : filter.only)
        if (!types.contains(type))
            types.append(type);
    sortTypes(types);
    return types;
}

TicketTypeFilter withTicketType(TicketTypeFilter filter, const QString &type, bool checked)
{
    const QString name = type.trimmed();
    if (name.isEmpty())
        return filter;
    if (checked && !filter.only.contains(name)) {
        filter.only.append(name);
        sortTypes(filter.only);
    } else if (!checked) {
        filter.only.removeAll(name);
    }
    return filter;
}

QString ticketTypeBannerText(const TicketTypeFilter &filter, const Translator &tr)
{
    if (filter.all())
        return {};
    return tr(QStringLiteral("participants.scanTypesBanner"),
        { { QStringLiteral("types"), filter.only.join(QStringLiteral(", ")) } });
}

storage::JournalRecord skippedScanRecord(storage::JournalRecord draft)
{
    const storage::JournalRecord fresh = storage::newJournalRecord();
    // The draft gets its own id and time, so the skipped scan does not share the identity of the
    // record it was copied from.
    draft.id = fresh.id;
    draft.timeMs = fresh.timeMs;
    draft.outcome = storage::PrintOutcome::Skipped;
    draft.error = QLatin1String(SKIPPED_TICKET_TYPE);
    draft.endedMs = fresh.timeMs;
    return draft;
}

} // namespace lumbra::ui
