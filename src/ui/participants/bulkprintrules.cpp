/*
 * Works out a bulk print run as plain calculations: which badges it takes, in what order, in which
 * jobs, and the texts for counts, progress and the end. Badges travel as positions in the entry
 * list, so what chooseBadges returns can go straight into orderBadges, and both must be given the
 * same list. Nothing is kept between calls. The texts come from the Translator, with numbers
 * already written by countText in the Translator's language.
 */
#include "ui/participants/bulkprintrules.h"

#include "records/records.h"

#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>

namespace lumbra::ui {

// The set answers whether a type was seen; the list keeps the order of first appearance, which a
// QSet would lose. Entries without a type or with an empty name add nothing.
QStringList ticketTypesOf(const QList<BadgeEntry> &entries)
{
    QStringList types;
    QSet<QString> seen;
    for (const BadgeEntry &entry : entries)
        if (entry.ticketTypeName && !entry.ticketTypeName->isEmpty() && !seen.contains(*entry.ticketTypeName)) {
            seen.insert(*entry.ticketTypeName);
            types.append(*entry.ticketTypeName);
        }
    return types;
}

QList<qsizetype> chooseBadges(const QList<BadgeEntry> &entries, const QList<qsizetype> &shown,
    const std::function<const PrintMark *(const BadgeEntry &)> &markOf, const BulkChoice &choice)
{
    if (choice.which == BulkWhich::SearchResult) {
        // Ascending positions are list order, which the other choices get by walking the entries
        // from the front.
        QList<qsizetype> chosen = shown;
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    }
    QList<qsizetype> chosen;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const BadgeEntry &entry = entries[i];
        switch (choice.which) {
        case BulkWhich::All:
            chosen.append(i);
            break;
        case BulkWhich::NotPrinted:
            if (matchesPrintFilter(markOf(entry), PrintFilter::NotPrinted))
                chosen.append(i);
            break;
        case BulkWhich::TicketTypes:
            // An empty set of types chooses nothing, and an entry without a type is left out.
            if (entry.ticketTypeName && choice.ticketTypes.contains(*entry.ticketTypeName))
                chosen.append(i);
            break;
        case BulkWhich::SearchResult:
            break;
        }
    }
    return chosen;
}

QCollator collatorFor(const QString &language)
{
    QCollator collator(language == QLatin1String("de") ? QLocale(QLocale::German, QLocale::Germany)
                                                       : QLocale(QLocale::English, QLocale::UnitedStates));
    // "anna" and "ANNA" get equal keys, so orderBadges leaves them in list order.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

QString sortText(const BadgeEntry &entry, BulkOrder order)
{
    // Decided before the personalization, which replaces the name but not the company.
    if (order == BulkOrder::Company)
        return records::companyName(entry.participant).trimmed();
    if (entry.personalization) {
        // The badge carries the name the ticket is made out to; the table at the door follows it.
        const QStringList words = entry.personalization->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A personalization of spaces alone sorts as no name; it does not fall back to the
        // participant's.
        if (words.isEmpty())
            return {};
        // "Anna Maria Schmidt" sorts under "Schmidt" by last name and under "Anna" by first name.
        return order == BulkOrder::LastName ? words.last() : words.first();
    }
    const QString last = records::lastName(entry.participant).trimmed();
    const QString first = records::firstName(entry.participant).trimmed();
    // Someone with only one of the two names sorts by that one, so the text is empty only when
    // both are.
    if (order == BulkOrder::LastName)
        return last.isEmpty() ? first : last;
    return first.isEmpty() ? last : first;
}

QList<qsizetype> orderBadges(
    const QList<BadgeEntry> &entries, QList<qsizetype> chosen, BulkOrder order, const QCollator &collator)
{
    // Needed for the other orders too: the stable sort below keeps ties as it finds them, so list
    // order has to be in place first.
    std::sort(chosen.begin(), chosen.end());
    if (order == BulkOrder::ListOrder)
        return chosen;
    // Sort keys once per badge: comparing through the collator each time is many times slower.
    struct Keyed {
        qsizetype index;
        std::optional<QCollatorSortKey> key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(chosen.size()));
    for (const qsizetype index : chosen) {
        const QString text = sortText(entries.at(index), order);
        // No key marks an entry without text; an empty string's key would not put it last.
        keyed.push_back({ index, text.isEmpty() ? std::nullopt : std::optional(collator.sortKey(text)) });
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        // A badge with a key goes before one without; two without compare as equal, which keeps
        // the ordering consistent for the sort.
        if (!a.key || !b.key)
            return a.key.has_value() && !b.key.has_value();
        return a.key->compare(*b.key) < 0;
    });
    QList<qsizetype> ordered;
    ordered.reserve(chosen.size());
    for (const Keyed &k : keyed)
        ordered.append(k.index);
    return ordered;
}

// 120 badges in jobs of 50 give (0, 50), (50, 50) and (100, 20); no badges give no jobs. `jobSize`
// must be positive, as the loop advances by it.
QList<BulkJob> splitIntoJobs(qsizetype badges, qsizetype jobSize)
{
    QList<BulkJob> jobs;
    for (qsizetype first = 0; first < badges; first += jobSize)
        jobs.append(BulkJob { first, std::min(jobSize, badges - first) });
    return jobs;
}

std::optional<qint64> remainingMs(qsizetype done, qsizetype total, qint64 elapsedMs)
{
    if (done <= 0)
        return std::nullopt;
    if (done >= total)
        return 0;
    // Assumes the rest goes at the average pace so far: 100 of 300 in 20,000 ms leaves 200 at 200
    // ms each, 40,000 ms. Adding 0.5 rounds to the nearest millisecond.
    return qint64(double(elapsedMs) / double(done) * double(total - done) + 0.5);
}

QString countText(qsizetype count, const QString &language)
{
    const QLocale locale = language == QLatin1String("de") ? QLocale(QLocale::German, QLocale::Germany)
                                                           : QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(qlonglong(count));
}

QString badgeCountText(qsizetype count, const Translator &tr)
{
    if (count == 1)
        return tr(QStringLiteral("bulk.badgeCountOne"));
    return tr(QStringLiteral("bulk.badgeCount"), { { QStringLiteral("count"), countText(count, tr.language()) } });
}

QString progressText(qsizetype done, qsizetype total, std::optional<qint64> remaining, const Translator &tr)
{
    const QString language = tr.language();
    const TranslationValues counts { { QStringLiteral("done"), countText(done, language) },
        { QStringLiteral("total"), countText(total, language) } };
    // Once all are done the time is dropped, because the minimum of one minute below would still
    // announce a minute. With 60,000 ms left it says 1, with 60,001 it says 2.
    if (!remaining || done >= total)
        return tr(QStringLiteral("bulk.progress"), counts);
    // Whole minutes, rounded up: "1 min left" until the last badge is out.
    const qint64 minutes = std::max<qint64>(1, (*remaining + 59999) / 60000);
    return tr(QStringLiteral("bulk.progressLeft"),
        counts + TranslationValues { { QStringLiteral("minutes"), countText(minutes, language) } });
}

QString endText(BulkEnd end, bool toFile, qsizetype done, qsizetype total, const Translator &tr)
{
    const QString language = tr.language();
    const TranslationValues counts { { QStringLiteral("done"), countText(done, language) },
        { QStringLiteral("total"), countText(total, language) } };
    const TranslationValues count { { QStringLiteral("count"), countText(done, language) } };
    if (toFile) {
        // A file is all or nothing, so a cancelled save mentions no count.
        if (end != BulkEnd::Finished)
            return tr(QStringLiteral("bulk.saveCancelled"));
        return done == 1 ? tr(QStringLiteral("bulk.doneSavedOne")) : tr(QStringLiteral("bulk.doneSaved"), count);
    }
    switch (end) {
    case BulkEnd::Finished:
        // A run can reach its end with failed jobs: 70 of 120 printed is Finished, but worded as
        // partial.
        if (done != total)
            return tr(QStringLiteral("bulk.donePartial"), counts);
        return done == 1 ? tr(QStringLiteral("bulk.donePrintedOne")) : tr(QStringLiteral("bulk.donePrinted"), count);
    case BulkEnd::Cancelled:
        return tr(QStringLiteral("bulk.doneCancelled"), counts);
    case BulkEnd::Viewer:
        return tr(QStringLiteral("bulk.doneViewer"), counts);
    }
    return {};
}

} // namespace lumbra::ui
