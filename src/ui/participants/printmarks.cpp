/*
 * Folds journal records into one mark per badge, from which a row can tell whether, when and how
 * its badge was printed. Entries and records are reduced to the same kind of key, which joins the
 * two sides. printMarks builds the map from a whole list by calling applyRecord for each record,
 * and later records go through applyRecord as well, so a mark's prints stay sorted by time, oldest
 * first. lastOutcome and lastSuccess rely on that order and read from the back.
 */
#include "ui/participants/printmarks.h"

#include "records/records.h"

#include <algorithm>

namespace lumbra::ui {

using storage::JournalRecord;
using storage::PrintOutcome;

namespace {

// The prefix keeps equal ids apart: ticket 7 gives "t:7", participant 7 gives "u:7". With a ticket
// the participant is left out, so someone with two tickets has two separate marks.
QString keyFor(const std::optional<QString> &ticketId, const QString &participantId)
{
    return ticketId ? QStringLiteral("t:") + *ticketId : QStringLiteral("u:") + participantId;
}

MarkedPrint markedPrint(const JournalRecord &record)
{
    return { record.id, record.timeMs, record.outcome, record.printedOn, record.source };
}

} // namespace

QString printKeyOf(const BadgeEntry &entry)
{
    const std::optional<QString> ticketId
        = entry.ticket ? std::optional(records::idText(entry.ticket->value(QLatin1String("id")))) : std::nullopt;
    return keyFor(ticketId, records::recordId(entry.participant));
}

QString printKeyOf(const JournalRecord &record)
{
    return keyFor(record.ticketId, record.participantId);
}

JournalRecord journalDraft(
    const BadgeEntry &entry, const QJsonObject &event, const QString &appId, storage::PrintSource source)
{
    JournalRecord record;
    record.appId = appId;
    record.eventId = records::recordId(event);
    // Left unset for a ticketless entry, so that the record gets the same key as the entry it came
    // from.
    if (entry.ticket)
        record.ticketId = records::idText(entry.ticket->value(QLatin1String("id")));
    record.participantId = records::recordId(entry.participant);
    record.name = entry.displayName;
    record.source = source;
    return record;
}

bool isSuccess(PrintOutcome outcome)
{
    return outcome == PrintOutcome::Sent || outcome == PrintOutcome::Viewer;
}

bool PrintMark::printed() const
{
    return std::any_of(prints.begin(), prints.end(), [](const MarkedPrint &print) { return isSuccess(print.outcome); });
}

PrintOutcome PrintMark::lastOutcome() const
{
    for (auto it = prints.rbegin(); it != prints.rend(); ++it) {
        // A scan skipped for its ticket type says nothing about the last print.
        if (it->outcome != PrintOutcome::Pending && it->outcome != PrintOutcome::Skipped)
            return it->outcome;
    }
    return PrintOutcome::Pending;
}

std::optional<MarkedPrint> PrintMark::lastSuccess() const
{
    // An earlier success still counts when later attempts failed.
    for (auto it = prints.rbegin(); it != prints.rend(); ++it)
        if (isSuccess(it->outcome))
            return *it;
    return std::nullopt;
}

bool applyRecord(PrintMarks &marks, const JournalRecord &record)
{
    if (record.source == storage::PrintSource::Custom || record.custom)
        return false;
    PrintMark &mark = marks[printKeyOf(record)];
    // The first access creates an empty mark, which counts as not printed. A pending record
    // therefore reports no change, its completion as sent reports one, and a successful reprint
    // after that reports none.
    const bool before = mark.printed();
    const auto same = std::find_if(
        mark.prints.begin(), mark.prints.end(), [&](const MarkedPrint &print) { return print.id == record.id; });
    if (same != mark.prints.end()) {
        *same = markedPrint(record);
    } else {
        // Records mostly come in time order; an older one goes to its place.
        auto at = mark.prints.end();
        while (at != mark.prints.begin() && (at - 1)->timeMs > record.timeMs)
            --at;
        mark.prints.insert(at, markedPrint(record));
    }
    return mark.printed() != before;
}

void keepRecord(QList<JournalRecord> &newestFirst, const JournalRecord &record)
{
    for (JournalRecord &kept : newestFirst) {
        if (kept.id == record.id) {
            kept = record;
            return;
        }
    }
    // With kept times 50, 30 and 10, a new record at 30 goes to index 1, ahead of the equal one,
    // as the later arrival.
    qsizetype at = 0;
    while (at < newestFirst.size() && newestFirst.at(at).timeMs > record.timeMs)
        ++at;
    newestFirst.insert(at, record);
}

PrintMarks printMarks(const QList<JournalRecord> &records)
{
    PrintMarks marks;
    marks.reserve(records.size());
    // The journal gives them newest first: oldest first, each goes to the end of its list.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        applyRecord(marks, *it);
    return marks;
}

bool matchesPrintFilter(const PrintMark *mark, PrintFilter filter)
{
    // A null mark means no recorded print, so it passes only All and NotPrinted. A badge printed
    // once whose latest reprint failed passes both Printed and Failed.
    switch (filter) {
    case PrintFilter::All:
        return true;
    case PrintFilter::NotPrinted:
        return !mark || !mark->printed();
    case PrintFilter::Printed:
        return mark && mark->printed();
    case PrintFilter::Failed:
        return mark && mark->lastFailed();
    }
    return true;
}

} // namespace lumbra::ui
