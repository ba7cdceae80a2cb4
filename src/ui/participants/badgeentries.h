#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace lumbra::ui {

// One line of the participant list and one printable badge: one per valid ticket, or one for a
// participant without any.
struct BadgeEntry {
    QJsonValue key; // the ticket's id, or "user:" + the participant's id
    QJsonObject participant;
    std::optional<QJsonObject> ticket;
    QString displayName;
    std::optional<QString> personalization;
    std::optional<QString> ticketTypeName;
    int ticketIndex = 1;
    int ticketCount = 0;
};

// The lower-cased texts the search looks in (display name, full name, e-mail, company name, ticket
// type), made once per loaded list so that a keystroke only compares. They are joined by a control
// character that no typed search contains, so a match never spans two of them.
struct EntrySearchText {
    QString joined;
};

QList<BadgeEntry> buildBadgeEntries(const QList<QJsonObject> &participants);

EntrySearchText entrySearchText(const BadgeEntry &entry);
// `needle` is the search text already trimmed and lower-cased (searchNeedle); empty matches all.
bool matchesSearch(const EntrySearchText &haystack, const QString &needle);
QString searchNeedle(const QString &search);
bool matchesSearch(const BadgeEntry &entry, const QString &search);

QString entryInitials(const BadgeEntry &entry);

// Ids are equal only when type and value agree: the number 7 and the text "7" differ.
bool sameId(const QJsonValue &a, const QJsonValue &b);
// A text that two ids share exactly when sameId holds for them; none for a missing or null id.
std::optional<QString> idKey(const QJsonValue &id);

// The entries of a loaded list by ticket id and by participant id, so that a scanned ticket is
// found without going through tens of thousands of entries. Made once per list (off the interface
// thread); ids are told apart by type as sameId does.
class ScannedTicketIndex {
public:
    explicit ScannedTicketIndex(QList<BadgeEntry> entries = {});

    // The entry to print for a scanned ticket, carrying that ticket and its personalization, or
    // none when nobody in the list holds it.
    std::optional<BadgeEntry> match(const QJsonObject &ticket) const;

private:
    QList<BadgeEntry> m_entries;
    QHash<QString, qsizetype> m_byTicket; // the entry of each ticket id
    QHash<QString, qsizetype> m_byParticipant; // the first entry of each participant id
};

std::optional<BadgeEntry> matchScannedTicket(const QList<BadgeEntry> &entries, const QJsonObject &ticket);

// The entries of a loaded list with their search texts, as the participants screen shows them.
struct BadgeList {
    QList<BadgeEntry> entries;
    QList<EntrySearchText> searchTexts;
};
BadgeList makeBadgeList(const QList<QJsonObject> &participants);
// The same for a long list, made in chunks side by side on the worker pool; the entries keep the
// order of the list. The interface thread only awaits it.
QFuture<BadgeList> makeBadgeListConcurrently(const QList<QJsonObject> &participants);

// The participant record of a custom badge typed in on the spot (texts already trimmed).
QJsonObject manualBadgeParticipant(const QString &firstName, const QString &lastName, const QString &position,
    const QString &organisation, const QDateTime &now);

} // namespace lumbra::ui
