#pragma once

#include "storage/printjournal.h"
#include "ui/participants/badgeentries.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lumbra::ui {

// Which badge a print was for: its ticket, or the participant of a ticketless entry.
QString printKeyOf(const BadgeEntry &entry);
QString printKeyOf(const storage::JournalRecord &record);

// The journal's record of a print of `entry` about to start, without id and time.
storage::JournalRecord journalDraft(
    const BadgeEntry &entry, const QJsonObject &event, const QString &appId, storage::PrintSource source);

// One print of a badge as its row tells it.
struct MarkedPrint {
    QString id;
    qint64 timeMs = 0;
    storage::PrintOutcome outcome = storage::PrintOutcome::Pending;
    QStringList printedOn;
    storage::PrintSource source = storage::PrintSource::List;
};

// The prints of one badge, oldest first. Printed: sent, or shown in the viewer.
struct PrintMark {
    QList<MarkedPrint> prints;

    bool printed() const;
    // How the last attempt that has ended went (a print still running does not count); Pending
    // when none has.
    storage::PrintOutcome lastOutcome() const;
    bool lastFailed() const { return lastOutcome() == storage::PrintOutcome::Failed; }
    std::optional<MarkedPrint> lastSuccess() const;
};
using PrintMarks = QHash<QString, PrintMark>;

bool isSuccess(storage::PrintOutcome outcome);

// The marks of an event's journal records, in any order. Custom badges mark no row.
PrintMarks printMarks(const QList<storage::JournalRecord> &records);
// Adds a new record or its completion; returns whether its badge's printed state changed.
bool applyRecord(PrintMarks &marks, const storage::JournalRecord &record);

// Keeps an event's records, newest first, up to date: a completion replaces its pending record, a
// new record goes to its place by time (records mostly arrive newest, so the search ends early).
void keepRecord(QList<storage::JournalRecord> &newestFirst, const storage::JournalRecord &record);

enum class PrintFilter { All, NotPrinted, Printed, Failed };
// Not printed yet: no successful print (failures included). Failed: the last attempt failed.
bool matchesPrintFilter(const PrintMark *mark, PrintFilter filter);

} // namespace lumbra::ui
