/*
 * Works out which badge a scanned or typed text means and what should follow. The code is taken
 * from the text and looked up by ticket, then by participant; if that fails, the rows currently
 * shown decide. The result is only an action for the caller, and nothing is printed here.
 */
#include "ui/participants/scanfield.h"

#include "records/records.h"

#include <QUrl>

namespace lumbra::ui {

QString scannedCode(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(QLatin1String("://")))
        return trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return trimmed;
    // The last non-empty segment is the code, so a trailing slash or a query does not matter: the
    // path "/t/42/" gives "42".
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? trimmed : segments.last();
}

ScanCodeIndex::ScanCodeIndex(QList<BadgeEntry> entries) : m_entries(std::move(entries))
{
    m_byTicket.reserve(m_entries.size());
    m_byParticipant.reserve(m_entries.size());
    // The hashes store positions in m_entries, so the list must keep its order after this loop.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const BadgeEntry &entry = m_entries.at(i);
        if (entry.ticket) {
            const QString ticketId = records::idText(entry.ticket->value(QLatin1String("id")));
            if (!ticketId.isEmpty())
                m_byTicket.insert(ticketId, i);
        }
        const QString participantId = records::idText(entry.participant.value(QLatin1String("id")));
        // A participant with several tickets has several entries, and the first one in the list
        // answers for the participant's id.
        if (!participantId.isEmpty() && !m_byParticipant.contains(participantId))
            m_byParticipant.insert(participantId, i);
    }
}

std::optional<BadgeEntry> ScanCodeIndex::find(const QString &code) const
{
    if (code.isEmpty())
        return std::nullopt;
    // Tickets come first, so an id that is both a ticket's and a participant's finds the ticket.
    if (const auto ticket = m_byTicket.constFind(code); ticket != m_byTicket.constEnd())
        return m_entries.at(*ticket);
    if (const auto participant = m_byParticipant.constFind(code); participant != m_byParticipant.constEnd())
        return m_entries.at(*participant);
    return std::nullopt;
}

ScanFieldAction scanFieldAction(const QString &text, const ScanCodeIndex &codes, ShownRows shown,
    const std::function<bool(const BadgeEntry &)> &printed)
{
    ScanFieldAction action;
    action.text = text.trimmed();
    if (action.text.isEmpty())
        return action;
    std::optional<BadgeEntry> entry = codes.find(scannedCode(action.text));
    // The text may be a search rather than a code; if it has left a single row, that row is meant.
    if (!entry && shown.count == 1 && shown.first)
        entry = *shown.first;
    if (entry) {
        action.kind = printed(*entry) ? ScanFieldAction::Kind::AskAgain : ScanFieldAction::Kind::Print;
        action.entry = std::move(entry);
        return action;
    }
    action.matches = shown.count;
    // No rows, or one row without an entry to take, ends as Unknown.
    action.kind = shown.count > 1 ? ScanFieldAction::Kind::ChooseOne : ScanFieldAction::Kind::Unknown;
    return action;
}

} // namespace lumbra::ui
