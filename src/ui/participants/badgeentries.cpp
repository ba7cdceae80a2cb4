/*
 * Turns participant records into badge entries, and finds entries again by typed search or scanned
 * ticket. One routine, appendEntries, makes a participant's entries both for the plain list and
 * for the list with search texts, which is built directly or in chunks on the thread pool. The
 * search texts lie beside the entries at equal positions, so the two lists have to be kept in
 * step. Scans go through an index keyed by idKey, asked for the ticket's id first and for its
 * holder second.
 */
#include "ui/participants/badgeentries.h"

#include "records/records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace lumbra::ui {

namespace {

// The first whole character (grapheme cluster) of `word` that can stand on its own: a leading
// combining mark or an invisible control (a direction override, say) is passed over, so an initial
// is never half an emoji, a lone accent or nothing to see.
QString firstCharacter(const QString &word)
{
    // Here start and end enclose one cluster at a time, and toNextBoundary gives -1 past the end,
    // which stops the loop. Only the cluster's first code point is judged, so a letter followed by
    // a combining accent is returned whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; start = end, end = graphemes.toNextBoundary()) {
        const QStringView character = QStringView(word).mid(start, end - start);
        switch (QChar::category(character.toUcs4().value(0))) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Other_Control:
            continue;
        default:
            return character.toString();
        }
    }
    return {};
}

// Gives the ticket's own name only when it differs from the full name. The comparison is exact
// after trimming: " Ann Lee " gives none for "Ann Lee", while "ann lee" counts as a
// personalization.
std::optional<QString> personalizationOf(const QJsonObject &ticket, const QString &fullName)
{
    const QString name = records::ticketName(ticket).trimmed();
    if (name.isEmpty() || name == fullName)
        return std::nullopt;
    return name;
}

std::optional<QString> typeNameOf(const QJsonObject &ticket)
{
    const QString name = records::ticketTypeName(ticket);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

// The leading letter carries the type: the number 7 becomes "n7", the text "7" becomes "s7".
// Without it the two would share one hash key.
std::optional<QString> idKey(const QJsonValue &id)
{
    switch (id.type()) {
    case QJsonValue::Double: {
        // Whole numbers exactly, as they are stored; others by their shortest round-trip form.
        const qint64 whole = id.toInteger(0);
        if (double(whole) == id.toDouble())
            return QStringLiteral("n") + QString::number(whole);
        // Reached by 0.5, for instance: toInteger falls back to 0, which differs from 0.5, so the
        // key is "n0.5".
        return QStringLiteral("n") + QString::number(id.toDouble(), 'g', 17);
    }
    case QJsonValue::String:
        return QStringLiteral("s") + id.toString();
    case QJsonValue::Bool:
        return id.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case QJsonValue::Array:
        return QStringLiteral("a") + QString::fromUtf8(QJsonDocument(id.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QStringLiteral("o") + QString::fromUtf8(QJsonDocument(id.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

namespace {

// The entries of one participant, appended in ticket order; gives the participant's full name.
QString appendEntries(const QJsonObject &participant, QList<BadgeEntry> &entries)
{
    const QString fullName = records::fullName(participant);
    QList<QJsonObject> tickets;
    // Revoked tickets are dropped before sorting and counting, so a participant with only revoked
    // ones is treated like one without tickets.
    for (QJsonObject ticket : records::participantTickets(participant)) {
        if (!records::isRevoked(ticket))
            tickets.append(std::move(ticket));
    }
    // Sorted before numbering, so that ticketIndex follows the creation order. Each createdAt is
    // read once into a pair instead of at every comparison.
    if (tickets.size() > 1) {
        // Plain text order of createdAt; equal ones keep the order of the reply.
        QList<std::pair<QString, QJsonObject>> byCreation;
        byCreation.reserve(tickets.size());
        for (QJsonObject &ticket : tickets)
            byCreation.append({ records::ticketCreatedAt(ticket), std::move(ticket) });
        std::stable_sort(
            byCreation.begin(), byCreation.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (int i = 0; i < tickets.size(); ++i)
            tickets[i] = std::move(byCreation[i].second);
    }
    if (tickets.isEmpty()) {
        // ticketIndex and ticketCount keep their defaults, 1 and 0; the count of 0 tells this
        // entry from one made for a ticket, where it is at least 1.
        entries.append(BadgeEntry {
            .key = QJsonValue(QStringLiteral("user:") + records::idText(participant.value(QLatin1String("id")))),
            .participant = participant,
            .displayName = fullName,
        });
        return fullName;
    }
    for (int i = 0; i < tickets.size(); ++i) {
        const QJsonObject &ticket = tickets.at(i);
        const std::optional<QString> personalization = personalizationOf(ticket, fullName);
        entries.append(BadgeEntry {
            .key = ticket.value(QLatin1String("id")),
            .participant = participant,
            .ticket = ticket,
            .displayName = personalization.value_or(fullName),
            .personalization = personalization,
            .ticketTypeName = typeNameOf(ticket),
            .ticketIndex = i + 1,
            .ticketCount = int(tickets.size()),
        });
    }
    return fullName;
}

constexpr QChar SEARCH_SEPARATOR(0x1f);

// The participant's part of the search text: the same for each of its entries, read once.
QString participantSearchText(const QJsonObject &participant, const QString &fullName)
{
    // Begins and ends with the separator, so that searchTextOf can put the display name before it
    // and the ticket type after it without adding one.
    return (SEARCH_SEPARATOR + fullName + SEARCH_SEPARATOR + records::participantEmail(participant) + SEARCH_SEPARATOR
        + records::companyName(participant) + SEARCH_SEPARATOR)
        .toLower();
}

EntrySearchText searchTextOf(const BadgeEntry &entry, const QString &participantPart)
{
    return EntrySearchText { .joined
        = entry.displayName.toLower() + participantPart + entry.ticketTypeName.value_or(QString()).toLower() };
}

BadgeList entriesWithSearchTexts(const QList<QJsonObject> &participants)
{
    BadgeList list;
    list.entries.reserve(participants.size() * 3 / 2);
    list.searchTexts.reserve(participants.size() * 3 / 2);
    for (const QJsonObject &participant : participants) {
        // This participant's entries start at first, and there is at least one. Each gets one
        // text, which keeps searchTexts[i] the text of entries[i].
        const qsizetype first = list.entries.size();
        const QString fullName = appendEntries(participant, list.entries);
        const QString participantPart = participantSearchText(participant, fullName);
        for (qsizetype i = first; i < list.entries.size(); ++i)
            list.searchTexts.append(searchTextOf(list.entries.at(i), participantPart));
    }
    return list;
}

} // namespace

QList<BadgeEntry> buildBadgeEntries(const QList<QJsonObject> &participants)
{
    QList<BadgeEntry> entries;
    entries.reserve(participants.size() * 3 / 2);
    for (const QJsonObject &participant : participants)
        appendEntries(participant, entries);
    return entries;
}

BadgeList makeBadgeList(const QList<QJsonObject> &participants)
{
    return entriesWithSearchTexts(participants);
}

QFuture<BadgeList> makeBadgeListConcurrently(const QList<QJsonObject> &participants)
{
    // Reading the records costs up to microseconds a field (Qt's JSON lookups), so thousands of
    // participants are split over the cores; the parts are joined in list order.
    return QtConcurrent::run([participants] {
        constexpr qsizetype CHUNK = 100;
        QList<QList<QJsonObject>> chunks;
        for (qsizetype from = 0; from < participants.size(); from += CHUNK)
            chunks.append(participants.mid(from, CHUNK));
        // The wait holds one of the pool's threads: it is given back meanwhile, or lists built side
        // by side would fill a small machine's pool and wait for ever on chunks that find no thread.
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->releaseThread();
        QList<BadgeList> parts = QtConcurrent::blockingMapped<QList<BadgeList>>(pool, chunks, entriesWithSearchTexts);
        // Balances releaseThread above; without it the pool would take itself for less busy than
        // it is.
        pool->reserveThread();
        BadgeList all;
        all.entries.reserve(participants.size() * 3 / 2);
        all.searchTexts.reserve(participants.size() * 3 / 2);
        // blockingMapped returns the parts in the order of the chunks, and both lists of a part
        // are appended together, so the positions still agree.
        for (BadgeList &part : parts) {
            all.entries.append(std::move(part.entries));
            all.searchTexts.append(std::move(part.searchTexts));
        }
        return all;
    });
}

EntrySearchText entrySearchText(const BadgeEntry &entry)
{
    return searchTextOf(entry, participantSearchText(entry.participant, records::fullName(entry.participant)));
}

// Prepares the text the way the haystack was made, in lower case. Removing the separator keeps a
// pasted one from matching across two fields; a search of blanks ends up empty and matches every
// entry.
QString searchNeedle(const QString &search)
{
    QString needle = search.trimmed().toLower();
    needle.remove(QChar(0x1f));
    return needle;
}

bool matchesSearch(const EntrySearchText &haystack, const QString &needle)
{
    return needle.isEmpty() || haystack.joined.contains(needle);
}

bool matchesSearch(const BadgeEntry &entry, const QString &search)
{
    return matchesSearch(entrySearchText(entry), searchNeedle(search));
}

// Takes the first and last word only: "Anna Maria Lee" gives "AL" and "Anna" gives "A". An empty
// name gives an empty string, as does one whose words hold only marks or controls.
QString entryInitials(const BadgeEntry &entry)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces = entry.displayName.split(blanks, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    QString initials = firstCharacter(pieces.first());
    if (pieces.size() >= 2)
        initials += firstCharacter(pieces.last());
    return initials.toUpper();
}

// Two missing or null ids are not the same; otherwise records without an id would all count as
// one.
bool sameId(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type() || a.isUndefined() || a.isNull())
        return false;
    return a == b;
}

ScannedTicketIndex::ScannedTicketIndex(QList<BadgeEntry> entries) : m_entries(std::move(entries))
{
    m_byTicket.reserve(m_entries.size());
    m_byParticipant.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const BadgeEntry &entry = m_entries.at(i);
        // The first entry wins for both, as a search from the top of the list finds it.
        if (entry.ticket)
            if (const std::optional<QString> key = idKey(entry.ticket->value(QLatin1String("id"))))
                m_byTicket.insert(*key, m_byTicket.value(*key, i));
        // value(key, i) gives back the position already stored, or i if there is none: a
        // participant at entries 3 and 4 keeps 3.
        if (const std::optional<QString> key = idKey(entry.participant.value(QLatin1String("id"))))
            m_byParticipant.insert(*key, m_byParticipant.value(*key, i));
    }
}

// Looks for the ticket itself first, then for its holder, so a ticket that is not in the loaded
// list can still find its participant.
std::optional<BadgeEntry> ScannedTicketIndex::match(const QJsonObject &ticket) const
{
    std::optional<qsizetype> found;
    if (const std::optional<QString> key = idKey(ticket.value(QLatin1String("id"))); key && m_byTicket.contains(*key))
        found = m_byTicket.value(*key);
    if (!found) {
        // ownerId is asked only when holderId is absent; a holderId that is null gives no key and
        // thus no match.
        QJsonValue holder = ticket.value(QLatin1String("holderId"));
        if (holder.isUndefined())
            holder = ticket.value(QLatin1String("ownerId"));
        if (const std::optional<QString> key = idKey(holder); key && m_byParticipant.contains(*key))
            found = m_byParticipant.value(*key);
    }
    if (!found)
        return std::nullopt;
    // A copy is changed, not the list. Key and ticket numbering stay those of the entry found; the
    // type name stays too if the scanned ticket has none.
    BadgeEntry entry = m_entries.at(*found);
    const QString fullName = records::fullName(entry.participant);
    entry.ticket = ticket;
    entry.personalization = personalizationOf(ticket, fullName);
    entry.displayName = entry.personalization.value_or(fullName);
    if (const std::optional<QString> typeName = typeNameOf(ticket))
        entry.ticketTypeName = typeName;
    return entry;
}

// Indexes the whole list for one lookup; for scan after scan, keep one ScannedTicketIndex instead.
std::optional<BadgeEntry> matchScannedTicket(const QList<BadgeEntry> &entries, const QJsonObject &ticket)
{
    return ScannedTicketIndex(entries).match(ticket);
}

QJsonObject manualBadgeParticipant(const QString &firstName, const QString &lastName, const QString &position,
    const QString &organisation, const QDateTime &now)
{
    QJsonObject participant {
        { QStringLiteral("id"), QStringLiteral("manual-") + QString::number(now.toMSecsSinceEpoch()) },
        { QStringLiteral("firstName"), firstName },
        { QStringLiteral("lastName"), lastName },
        { QStringLiteral("title"), QString() },
        { QStringLiteral("position"), position },
        { QStringLiteral("email"), QString() },
        { QStringLiteral("registrationDate"), now.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("isOrganizer"), false },
        { QStringLiteral("tickets"), QJsonArray() },
    };
    // Without an organisation the key is left out altogether, rather than holding a company with
    // an empty name.
    if (!organisation.isEmpty())
        participant.insert(QStringLiteral("company"),
            QJsonObject { { QStringLiteral("id"), 0 }, { QStringLiteral("name"), organisation } });
    return participant;
}

} // namespace lumbra::ui
