/*
 * Runs a bulk print as a coroutine, either job by job to the printers with a journal record per
 * badge, or page by page into one PDF file. Each start creates a Run, shared between the runner
 * and the coroutine: cancel() sets a flag there that the coroutine reads between steps, and
 * progress and outcome come back through it as signals. The coroutines work from their parameters
 * and the Run, not from the runner's members, so they can go on after the runner is gone. Failed
 * jobs are collected in the outcome and do not stop the jobs after them.
 */
#include "ui/participants/bulkprintrunner.h"

#include "badge/badgedocument.h"
#include "native/base64.h"
#include "native/detach.h"
#include "native/error.h"
#include "printing/journaledprint.h"
#include "printing/printdispatch.h"
#include "ui/participants/printmarks.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace lumbra::ui {

namespace {

// Rethrows so that the catch clauses can sort the failure by type; Error comes first to get its
// own message(). Anything not derived from either type gives an empty text, which printJobs
// replaces with "Unknown failure".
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
    return {};
}

// Writes the records in order and waits until all are durable (or dropped).
QCoro::Task<> writeAll(storage::PrintJournal &journal, QList<storage::JournalRecord> records)
{
    // All writes are queued before the first is awaited: one round to the journal's thread, not 50.
    std::vector<QCoro::Task<>> writes;
    // QCoro tasks start when called, so filling this vector already sets the writes going.
    writes.reserve(size_t(records.size()));
    for (storage::JournalRecord &record : records)
        writes.push_back(journal.write(std::move(record)));
    for (QCoro::Task<> &write : writes)
        co_await std::move(write);
}

// Takes the maker and the requests by value, so both live in the coroutine's frame while the
// caller moves on. The call itself starts the render, which is how printJobs gets ahead by one
// job.
QCoro::Task<QString> renderJob(BulkJobPdfMaker makePdf, QList<badge::BadgeRenderRequest> requests)
{
    co_return native::encodeBase64(co_await makePdf(std::move(requests)));
}

} // namespace

BulkBadgeSource bulkBadgeSource(
    const BadgeSubject &eventSubject, const storage::AppState &state, const QJsonObject &event, const QString &appId)
{
    // Built once for the event; each badge copies it and replaces only the participant and the
    // personalization. The lambdas capture by value, so they do not need this function's arguments
    // later.
    const badge::BadgeRenderRequest base = badgeRenderRequest(eventSubject, state);
    return BulkBadgeSource {
        [base](const BadgeEntry &entry) {
            badge::BadgeRenderRequest request = base;
            request.participant = entry.participant;
            request.personalization = entry.personalization;
            return request;
        },
        [event, appId](
            const BadgeEntry &entry) { return journalDraft(entry, event, appId, storage::PrintSource::Bulk); },
    };
}

BulkJobPdfMaker documentPdfMaker()
{
    return [](QList<badge::BadgeRenderRequest> requests) { return badge::renderBadgeDocumentPdf(std::move(requests)); };
}

// The state one run shares with its runner. `runner` turns null when the runner is destroyed, and
// the signals are then skipped. `journal` and `dispatcher` are plain pointers and have to outlive
// the run; a save leaves both null, as it writes no records.
struct BulkPrintRunner::Run {
    QPointer<BulkPrintRunner> runner;
    storage::PrintJournal *journal = nullptr;
    printing::PrintDispatcher *dispatcher = nullptr;
    bool running = true;
    bool cancelled = false;

    void progress(qsizetype done, qsizetype total)
    {
        if (runner)
            Q_EMIT runner->progressed(done, total);
    }
    void finish(const BulkOutcome &outcome)
    {
        // Cleared before the signal, so a slot connected to finished() already sees isRunning() as
        // false.
        running = false;
        if (runner)
            Q_EMIT runner->finished(outcome);
    }
};

BulkPrintRunner::BulkPrintRunner(QObject *parent) : QObject(parent), m_pdfMaker(documentPdfMaker()) { }

// A run outlives its runner: it goes on to the end of the job in flight and journals it.
BulkPrintRunner::~BulkPrintRunner()
{
    if (m_run)
        m_run->cancelled = true;
}

void BulkPrintRunner::setPrintRoad(storage::PrintJournal &journal, printing::PrintDispatcher &dispatcher)
{
    // Read when printing starts, so a run in progress keeps the pair it began with.
    m_journal = &journal;
    m_dispatcher = &dispatcher;
}

bool BulkPrintRunner::isRunning() const
{
    return m_run && m_run->running;
}

bool BulkPrintRunner::isCancelled() const
{
    // Stays true after a cancelled run has ended, until the next start replaces the Run.
    return m_run && m_run->cancelled;
}

void BulkPrintRunner::cancel()
{
    // Only a request: printJobs looks at the flag once a job's PDF is ready, saveFile before each
    // badge. A job already with the dispatcher is finished and journaled.
    if (m_run)
        m_run->cancelled = true;
}

void BulkPrintRunner::startPrinting(QList<BadgeEntry> badges, BulkBadgeSource source, badge::PrinterSettings printer)
{
    // From here on cancel() and isRunning() speak of this run; an earlier one would keep its own
    // Run.
    m_run = std::make_shared<Run>();
    m_run->runner = this;
    m_run->journal = m_journal ? m_journal : &storage::PrintJournal::shared();
    m_run->dispatcher = m_dispatcher ? m_dispatcher : &printing::PrintDispatcher::shared();
    detach(printJobs(m_run, std::move(badges), std::move(source), std::move(printer), m_pdfMaker));
}

void BulkPrintRunner::startSaving(QList<BadgeEntry> badges, BulkBadgeSource source, QString path)
{
    m_run = std::make_shared<Run>();
    m_run->runner = this;
    detach(saveFile(m_run, std::move(badges), std::move(source), std::move(path)));
}

// Each round awaits one job's PDF, starts rendering the next, journals the badges as Pending,
// prints, and journals how it ended. An empty list goes straight to finish().
QCoro::Task<> BulkPrintRunner::printJobs(std::shared_ptr<Run> run, QList<BadgeEntry> badges, BulkBadgeSource source,
    badge::PrinterSettings printer, BulkJobPdfMaker makePdf)
{
    const qsizetype total = badges.size();
    const QList<BulkJob> jobs = splitIntoJobs(total);
    BulkOutcome outcome;
    outcome.total = total;
    run->progress(0, total);

    const auto requestsOf = [&](const BulkJob &job) {
        QList<badge::BadgeRenderRequest> requests;
        requests.reserve(job.count);
        for (qsizetype i = job.first; i < job.first + job.count; ++i)
            requests.append(source.request(badges[i]));
        return requests;
    };
    // Holds at most one render, that of the job to be printed next.
    std::optional<QCoro::Task<QString>> next;
    if (!jobs.isEmpty())
        next.emplace(renderJob(makePdf, requestsOf(jobs.first())));
    qsizetype attempted = 0;

    for (qsizetype j = 0; j < jobs.size(); ++j) {
        const BulkJob &job = jobs[j];
        QString pdf;
        QString failure;
        bool made = false;
        try {
            pdf = co_await std::move(*next);
            made = true;
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        // An awaited task is used up; emptying the slot also lets the check after the loop tell
        // whether a render is still open.
        next.reset();
        if (run->cancelled)
            break;
        // The next job is laid out while this one prints.
        if (j + 1 < jobs.size())
            next.emplace(renderJob(makePdf, requestsOf(jobs[j + 1])));

        QList<storage::JournalRecord> records;
        records.reserve(job.count);
        // The journal counts at least one copy, also when the settings hold zero or less.
        const int copies = printer.copies > 0 ? printer.copies : 1;
        for (qsizetype i = job.first; i < job.first + job.count; ++i) {
            storage::JournalRecord record = source.draft(badges[i]);
            // Every badge takes its id and time from a new record, whatever the draft held.
            const storage::JournalRecord fresh = storage::newJournalRecord();
            record.id = fresh.id;
            record.timeMs = fresh.timeMs;
            record.source = storage::PrintSource::Bulk;
            record.copies = copies;
            record.outcome = storage::PrintOutcome::Pending;
            records.append(std::move(record));
        }

        std::optional<printing::PrintResult> result;
        // Without a PDF nothing is sent, so these records skip the Pending write and are first
        // written as failed.
        if (made) {
            // Pending is durable before any printer sees the job.
            co_await writeAll(*run->journal, records);
            result = co_await run->dispatcher->printBadgePdf(pdf, printer);
        }
        // One end time for the whole job, as its badges went out together.
        const qint64 endedMs = QDateTime::currentMSecsSinceEpoch();
        for (storage::JournalRecord &record : records)
            record = result ? printing::completedRecord(std::move(record), *result, endedMs)
                            : printing::failedRecord(std::move(record), failure, endedMs);
        co_await writeAll(*run->journal, records);

        // Counts failed jobs too, unlike outcome.done: it tells how far the run got, not how much
        // was printed.
        attempted += job.count;
        // Even the viewer failed: the records say so with the printers tried (completedRecord).
        if (result && result->failed()) {
            // Emptying the result sends this job down the same path as one whose PDF could not be
            // made.
            failure = result->error;
            result.reset();
        }
        if (result) {
            outcome.done += job.count;
        } else {
            qWarning().noquote() << "Print failed:" << failure;
            // Keeps the badges along with their position in the run, so the failed job can be
            // printed again from the outcome alone.
            outcome.failures.append(BulkFailure { job.first, badges.mid(job.first, job.count),
                failure.isEmpty() ? QStringLiteral("Unknown failure") : failure });
        }
        // Failed badges are left out: if the first job of 50 fails and the second prints, this
        // reports 50, not 100.
        run->progress(outcome.done, total);
        // No printer took it: one viewer window, not one per job; the rest waits for the printers.
        if (result && result->method != QLatin1String("qz") && j + 1 < jobs.size()) {
            // The viewer's job is already counted as done. If it is the last job, nothing is left
            // unsent and the end stays Finished.
            outcome.end = BulkEnd::Viewer;
            break;
        }
    }
    if (run->cancelled && outcome.end == BulkEnd::Finished && attempted < total)
        outcome.end = BulkEnd::Cancelled;
    // A job laid out but not sent: its render runs to its end before the run reports.
    if (next) {
        // Only the stop at the viewer gets here with a render open. Its PDF and any failure are
        // dropped, since that job was never sent.
        try {
            co_await std::move(*next);
        } catch (...) {
        }
    }
    run->finish(outcome);
}

QCoro::Task<> BulkPrintRunner::saveFile(
    std::shared_ptr<Run> run, QList<BadgeEntry> badges, BulkBadgeSource source, QString path)
{
    BulkOutcome outcome;
    outcome.toFile = true;
    outcome.total = badges.size();
    run->progress(0, outcome.total);
    // The file appears only when complete: a cancel or a failure leaves none behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // `end` stays Finished here; a filled fileError is what marks a save that failed.
        outcome.fileError = file.errorString();
        run->finish(outcome);
        co_return;
    }
    try {
        // Lives inside the try block, so it is gone before cancelWriting() and before the file it
        // writes to.
        badge::BadgeDocumentWriter writer(file);
        for (const BadgeEntry &entry : std::as_const(badges)) {
            if (run->cancelled)
                break;
            co_await writer.add(source.request(entry));
            // Progress follows the pages written, one step after each badge.
            run->progress(writer.pagesWritten(), outcome.total);
        }
        if (!run->cancelled) {
            co_await writer.finish();
            outcome.done = writer.pagesWritten();
            if (!file.commit())
                outcome.fileError = file.errorString();
        }
    } catch (...) {
        // Unlike printing, one badge that fails ends the whole save, as a file lacking a page
        // would be incomplete.
        outcome.fileError = failureText(std::current_exception());
    }
    if (run->cancelled) {
        file.cancelWriting();
        outcome.end = BulkEnd::Cancelled;
        outcome.done = 0;
    } else if (!outcome.fileError.isEmpty()) {
        file.cancelWriting();
        // Pages written before the failure do not count, because no file holds them.
        outcome.done = 0;
    }
    run->finish(outcome);
}

} // namespace lumbra::ui
