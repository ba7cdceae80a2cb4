#pragma once

#include "storage/printjournal.h"
#include "ui/i18n.h"
#include "ui/participants/badgeentries.h"

#include <QJsonValue>
#include <QList>
#include <QStringList>

namespace lumbra::ui {

// Which scanned tickets this station prints: every ticket type, or only the named ones. Prints
// started by hand are never filtered.
struct TicketTypeFilter {
    QStringList only; // empty: every type; otherwise sorted as ticketTypeNames sorts

    bool all() const { return only.isEmpty(); }
    bool operator==(const TicketTypeFilter &) const = default;
};

// The reason a skipped scan carries in the journal.
inline constexpr const char *SKIPPED_TICKET_TYPE = "ticket-type";

// Whether scan-to-print prints this entry. An entry without a ticket type matches only "every type".
bool matchesTicketTypeFilter(const TicketTypeFilter &filter, const BadgeEntry &entry);

// The ticket type names of a loaded list, each once, in a steady order (case-insensitive).
QStringList ticketTypeNames(const QList<BadgeEntry> &entries);
// What the menu lists: the list's types, and the chosen ones the list no longer has, so that they
// can be unchosen.
QStringList menuTicketTypes(const QStringList &listTypes, const TicketTypeFilter &filter);
// The filter after one type's box was checked or unchecked; unchecking the last gives every type.
TicketTypeFilter withTicketType(TicketTypeFilter filter, const QString &type, bool checked);

// "Printing Speaker, VIP tickets only", or empty for every type.
QString ticketTypeBannerText(const TicketTypeFilter &filter, const Translator &tr);

// The journal's record of a scan that was not printed because of its ticket type: ended at once.
storage::JournalRecord skippedScanRecord(storage::JournalRecord draft);

} // namespace lumbra::ui
