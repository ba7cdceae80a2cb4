#pragma once

#include "ui/i18n.h"
#include "ui/participants/badgeentries.h"
#include "ui/participants/printmarks.h"

#include <QCollator>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace lumbra::ui {

// Which badges a run prints.
enum class BulkWhich { All, NotPrinted, TicketTypes, SearchResult };
// The order they come out in; ties keep list order.
enum class BulkOrder { LastName, FirstName, Company, ListOrder };

struct BulkChoice {
    BulkWhich which = BulkWhich::All;
    QSet<QString> ticketTypes; // with TicketTypes
};

// The ticket types of a list, each once, in the order they first appear.
QStringList ticketTypesOf(const QList<BadgeEntry> &entries);

// The positions in `entries` of the badges chosen, in list order. `shown` holds the positions of the
// current search result; `markOf` gives an entry's prints (or null), as the rows show them.
QList<qsizetype> chooseBadges(const QList<BadgeEntry> &entries, const QList<qsizetype> &shown,
    const std::function<const PrintMark *(const BadgeEntry &)> &markOf, const BulkChoice &choice);

// The collation of the interface language ("de" German, otherwise English).
QCollator collatorFor(const QString &language);
// What an entry sorts by: the name on the badge (a personalization's first and last word), or the
// company's name. Empty when it has none.
QString sortText(const BadgeEntry &entry, BulkOrder order);
// `chosen` sorted by `order` with the collator; ties, and entries without the text (last), keep list
// order.
QList<qsizetype> orderBadges(
    const QList<BadgeEntry> &entries, QList<qsizetype> chosen, BulkOrder order, const QCollator &collator);

// A run is sent in jobs of this many badges: a jam loses at most one job, a cancel stops between jobs.
inline constexpr qsizetype BULK_JOB_SIZE = 50;
struct BulkJob {
    qsizetype first = 0; // position in the run
    qsizetype count = 0;
    bool operator==(const BulkJob &other) const = default;
};
QList<BulkJob> splitIntoJobs(qsizetype badges, qsizetype jobSize = BULK_JOB_SIZE);

// The time still to go when `done` of `total` took `elapsedMs`; none before the first is done.
std::optional<qint64> remainingMs(qsizetype done, qsizetype total, qint64 elapsedMs);

// Counts as the interface language writes them: "1,912" in English, "1.912" in German.
QString countText(qsizetype count, const QString &language);
// "1,912 badges" (or "1 badge").
QString badgeCountText(qsizetype count, const Translator &tr);
// "812 of 1,912 · 1 min left"; without the time while none is known.
QString progressText(qsizetype done, qsizetype total, std::optional<qint64> remaining, const Translator &tr);
// How a run ended: "1,912 badges printed", "812 of 1,912 printed — cancelled", and for a file
// "1,912 badges saved". Viewer: a job went to the PDF viewer (no printer took it), the rest was not sent.
enum class BulkEnd { Finished, Cancelled, Viewer };
QString endText(BulkEnd end, bool toFile, qsizetype done, qsizetype total, const Translator &tr);

} // namespace lumbra::ui
