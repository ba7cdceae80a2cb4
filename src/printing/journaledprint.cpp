/*
 * Carries one badge print from draft to closing journal record. printJournaled fills in the draft,
 * starts writing it as pending, has the PDF made meanwhile, and hands the PDF to the dispatcher
 * only once that write has finished. The dispatch result, or the text of a failed PDF, then
 * becomes the closing record through completedRecord or failedRecord, and goes to the journal
 * under the same id.
 */
#include "printing/journaledprint.h"

#include "native/error.h"

#include <QDateTime>
#include <QDebug>

namespace lumbra::printing {

namespace {

QString attemptOutcomeText(PrintAttempt::Outcome outcome)
{
    switch (outcome) {
    case PrintAttempt::Outcome::Sent:
        return QStringLiteral("sent");
    case PrintAttempt::Outcome::Failed:
        return QStringLiteral("failed");
    case PrintAttempt::Outcome::Unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    // An exception of neither type leaves the text empty, and failedRecord puts its own wording
    // in.
    return {};
}

} // namespace

storage::JournalRecord completedRecord(storage::JournalRecord record, const PrintResult &result, qint64 endedMs)
{
    const bool sent = result.method == QLatin1String("qz");
    // A result of "failed" passes through here as Viewer and is turned to Failed by failedRecord
    // below, which keeps the tries filled in meanwhile. A "dialog" result after two failed
    // printers ends as Viewer with two tries and an empty printedOn.
    record.outcome = sent ? storage::PrintOutcome::Sent : storage::PrintOutcome::Viewer;
    record.printedOn = sent ? result.printerNames : QStringList();
    record.tries.clear();
    for (const PrintAttempt &attempt : result.attempts)
        record.tries.append({ attempt.printerName, attempt.road, attemptOutcomeText(attempt.outcome), attempt.error });
    record.error.clear();
    record.endedMs = endedMs;
    if (result.failed())
        return failedRecord(std::move(record), result.error, endedMs);
    return record;
}

storage::JournalRecord failedRecord(storage::JournalRecord record, const QString &error, qint64 endedMs)
{
    record.outcome = storage::PrintOutcome::Failed;
    record.error = error.isEmpty() ? QStringLiteral("Unknown failure") : error;
    record.endedMs = endedMs;
    return record;
}

QCoro::Task<storage::JournalRecord> printJournaled(
    storage::JournalRecord draft, PdfMaker makePdf, badge::PrinterSettings printer, std::function<void()> dispatching)
{
    co_return co_await printJournaled(std::move(draft), std::move(makePdf), std::move(printer),
        storage::PrintJournal::shared(), PrintDispatcher::shared(), std::move(dispatching));
}

QCoro::Task<storage::JournalRecord> printJournaled(storage::JournalRecord draft, PdfMaker makePdf,
    badge::PrinterSettings printer, storage::PrintJournal &journal, PrintDispatcher &dispatcher,
    std::function<void()> dispatching)
{
    storage::JournalRecord record = std::move(draft);
    const storage::JournalRecord fresh = storage::newJournalRecord();
    if (record.id.isEmpty())
        record.id = fresh.id;
    if (record.timeMs == 0)
        record.timeMs = fresh.timeMs;
    // The same rule the dispatcher applies, so 0 or -2 is journaled as the one copy it asks for.
    record.copies = printer.copies > 0 ? printer.copies : 1;
    record.outcome = storage::PrintOutcome::Pending;

    // The pending record is written while the badge is laid out; the dispatch waits for it.
    QCoro::Task<> pending = journal.write(record);
    QString pdf;
    QString failure;
    bool made = false;
    try {
        pdf = co_await makePdf();
        made = true;
    } catch (...) {
        // Only the text is kept: the pending write still has to be awaited, and C++ allows no
        // co_await inside a handler.
        failure = failureText(std::current_exception());
    }
    // Awaited even when no PDF was made, so the pending write has finished before the closing one
    // for the same id starts.
    co_await std::move(pending);

    if (made) {
        // Named before it is awaited: the dispatch has begun once the task exists.
        QCoro::Task<PrintResult> dispatch = dispatcher.printBadgePdf(pdf, printer);
        if (dispatching)
            dispatching();
        const PrintResult result = co_await std::move(dispatch);
        record = completedRecord(std::move(record), result, QDateTime::currentMSecsSinceEpoch());
    } else {
        record = failedRecord(std::move(record), failure, QDateTime::currentMSecsSinceEpoch());
    }
    if (record.outcome == storage::PrintOutcome::Failed)
        qWarning().noquote() << "Print failed:" << record.error;
    co_await journal.write(record);
    co_return record;
}

} // namespace lumbra::printing
