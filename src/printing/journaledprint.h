#pragma once

#include "badge/badgesettings.h"
#include "printing/printdispatch.h"
#include "storage/printjournal.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace lumbra::printing {

// Makes the badge's PDF as Base64 text; may throw.
using PdfMaker = std::function<QCoro::Task<QString>()>;

// The record of a dispatch that ended: sent to the printers that took it, shown in the viewer, or
// failed when the viewer could not be opened either; with every printer tried.
storage::JournalRecord completedRecord(storage::JournalRecord record, const PrintResult &result, qint64 endedMs);
storage::JournalRecord failedRecord(storage::JournalRecord record, const QString &error, qint64 endedMs);

// The road of every badge print: the journal's pending record, the PDF, the dispatch as it is, then
// the record of how it ended. The pending record is durable before any printer sees the badge; the
// PDF is made meanwhile. Never throws: a failure ends the record as failed and goes to the console
// as "Print failed:". `draft` names the badge (ids, name, source); id, time and copies are filled in.
// `dispatching`, when given, is told as soon as the dispatch has begun (not when it has ended).
QCoro::Task<storage::JournalRecord> printJournaled(storage::JournalRecord draft, PdfMaker makePdf,
    badge::PrinterSettings printer, std::function<void()> dispatching = {});
QCoro::Task<storage::JournalRecord> printJournaled(storage::JournalRecord draft, PdfMaker makePdf,
    badge::PrinterSettings printer, storage::PrintJournal &journal, PrintDispatcher &dispatcher,
    std::function<void()> dispatching = {});

} // namespace lumbra::printing
