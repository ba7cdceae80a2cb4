/*
 * Records prints, and the state of scanning for each app and event, in an SQLite file served by a
 * thread of its own. The tasks of PrintJournal wrap a Worker call in a job, onJournalThread queues
 * it, and the caller resumes on its own thread with the result. Jobs run one at a time in queue
 * order, so the connection needs no lock. The first failed read or write switches the journal off
 * through failed(); reads then give empty answers and writes store nothing until remove() has
 * succeeded.
 */
#include "storage/printjournal.h"

#include "native/error.h"
#include "native/paths.h"
#include "storage/ownerfile.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <exception>
#include <functional>

namespace lumbra::storage {

namespace {

// These words are stored in the source column and shown in the CSV export. If one is renamed, rows
// stored with the old word read back as List.
constexpr std::pair<PrintSource, const char *> SOURCES[] = {
    { PrintSource::List, "list" },
    { PrintSource::Panel, "panel" },
    { PrintSource::Custom, "custom" },
    { PrintSource::Scan, "scan" },
    { PrintSource::Reprint, "reprint" },
    { PrintSource::Bulk, "bulk" },
};

// Stored in the same way. A word not listed here reads back as Unknown.
constexpr std::pair<PrintOutcome, const char *> OUTCOMES[] = {
    { PrintOutcome::Pending, "pending" },
    { PrintOutcome::Sent, "sent" },
    { PrintOutcome::Viewer, "viewer" },
    { PrintOutcome::Failed, "failed" },
    { PrintOutcome::Unknown, "unknown" },
    { PrintOutcome::Skipped, "skipped" },
};

// Run in this order at each opening, so every statement must bear repeating, and the table has to
// exist before the index and the UPDATE that use it.
const char *const SCHEMA[] = {
    // Texts may be empty, which the driver binds as NULL.
    "CREATE TABLE IF NOT EXISTS prints (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
    "time INTEGER NOT NULL, appId TEXT, eventId TEXT, ticketId TEXT, participantId TEXT, name TEXT, "
    "source TEXT NOT NULL, copies INTEGER NOT NULL, outcome TEXT NOT NULL, tries TEXT, printedOn TEXT, error TEXT, "
    "endedAt INTEGER NOT NULL, custom TEXT)",
    "CREATE INDEX IF NOT EXISTS prints_by_event ON prints (appId, eventId, time)",
    // Whatever was still pending when the last run ended may or may not have printed.
    "UPDATE prints SET outcome = 'unknown' WHERE outcome = 'pending'",
    "CREATE TABLE IF NOT EXISTS scan_memory (appId TEXT NOT NULL, eventId TEXT NOT NULL, switchedOn INTEGER NOT "
    "NULL, resumePoint TEXT, lastPollMs INTEGER NOT NULL, PRIMARY KEY (appId, eventId))",
};

// Writing a record again under the same id changes only its outcome, tries, printers, error and
// end time. What was printed and for whom stays as first written, and the row keeps its seq, which
// settles the order of prints with equal times.
const char *const UPSERT
    = "INSERT INTO prints (id, time, appId, eventId, ticketId, participantId, name, source, copies, outcome, tries, "
      "printedOn, error, endedAt, custom) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO "
      "UPDATE SET "
      "outcome = excluded.outcome, tries = excluded.tries, printedOn = excluded.printedOn, error = excluded.error, "
      "endedAt = excluded.endedAt";

// The event's own ids are known to the caller and not read back.
const char *const SELECT_EVENT
    = "SELECT id, time, ticketId, participantId, name, source, copies, outcome, tries, printedOn, error, endedAt, "
      "custom FROM prints WHERE appId = ? AND eventId = ? ORDER BY time DESC, seq DESC";

QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

// Lists are kept as text with the ASCII unit and record separators, which read back without a
// parser (a history of ten thousand prints opens in a blink). Texts from outside never hold them.
constexpr QChar UNIT(0x1f);
constexpr QChar RECORD(0x1e);

// A separator inside a text would split it in two when read back, so it gives way to a space.
QString field(QString text)
{
    return text.replace(UNIT, QLatin1Char(' ')).replace(RECORD, QLatin1Char(' '));
}

QString namesText(const QStringList &names)
{
    QStringList fields;
    for (const QString &name : names)
        fields.append(field(name));
    return fields.join(UNIT);
}

// Splitting an empty text would give a list with one empty name, hence the separate case.
QStringList namesFrom(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(UNIT);
}

// Each try is four fields joined by unit separators, and the tries are joined by record
// separators. The order of the fields must match triesFrom.
QString triesText(const QList<JournalPrinterTry> &tries)
{
    QStringList records;
    for (const JournalPrinterTry &attempt : tries)
        records.append(namesText({ attempt.printer, attempt.road, attempt.outcome, attempt.error }));
    return records.join(RECORD);
}

QList<JournalPrinterTry> triesFrom(const QString &text)
{
    QList<JournalPrinterTry> tries;
    if (text.isEmpty())
        return tries;
    for (const QString &record : text.split(RECORD)) {
        const QStringList fields = record.split(UNIT);
        // An entry without exactly four fields is left out, and the others are still read.
        if (fields.size() == 4)
            tries.append({ fields.at(0), fields.at(1), fields.at(2), fields.at(3) });
    }
    return tries;
}

// A custom badge's four texts as one field; NULL for a badge from the list.
QVariant customText(const std::optional<CustomBadge> &custom)
{
    if (!custom)
        return QVariant(QMetaType(QMetaType::QString));
    // Even four empty texts leave three separators, so a custom badge is never stored as an empty
    // text that could pass for NULL.
    return namesText({ custom->firstName, custom->lastName, custom->position, custom->organisation });
}

std::optional<CustomBadge> customFrom(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    const QStringList fields = value.toString().split(UNIT);
    // Anything but four fields is treated like a badge from the list.
    if (fields.size() != 4)
        return std::nullopt;
    return CustomBadge { fields.at(0), fields.at(1), fields.at(2), fields.at(3) };
}

} // namespace

// A value missing from the table gives an empty text.
QString printSourceText(PrintSource source)
{
    for (const auto &[value, text] : SOURCES)
        if (value == source)
            return QLatin1String(text);
    return {};
}

// Compares case-sensitively and leaves the fallback for an unknown word to the caller.
std::optional<PrintSource> printSourceFromText(const QString &text)
{
    for (const auto &[value, name] : SOURCES)
        if (text == QLatin1String(name))
            return value;
    return std::nullopt;
}

QString printOutcomeText(PrintOutcome outcome)
{
    for (const auto &[value, text] : OUTCOMES)
        if (value == outcome)
            return QLatin1String(text);
    return {};
}

std::optional<PrintOutcome> printOutcomeFromText(const QString &text)
{
    for (const auto &[value, name] : OUTCOMES)
        if (text == QLatin1String(name))
            return value;
    return std::nullopt;
}

// The id is what ties later writes to this print: a caller that reports an outcome has to write
// the same record again, not a new one.
JournalRecord newJournalRecord()
{
    JournalRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.timeMs = QDateTime::currentMSecsSinceEpoch();
    return record;
}

// The journal's thread and its one connection, which only that thread touches.
struct PrintJournal::Worker {
    QThread thread;
    // Lives on the journal's thread and receives its jobs. It has no parent, since an object with
    // a parent cannot be moved to another thread.
    QObject *context = new QObject;
    QString connectionName;
    QString fixedPath; // empty: the default path, looked up at each opening
    QString path; // of the file open, or to open
    // Set only once the set-up has succeeded, so connection() can return the handle without
    // further checks.
    bool open = false;

    // The number gives each journal a connection name of its own, as Qt's connection names are
    // global. It is atomic so that journals may be made on different threads.
    explicit Worker(QString journalPath) : fixedPath(std::move(journalPath))
    {
        static std::atomic<int> counter { 0 };
        connectionName = QStringLiteral("lumbra-journal-%1").arg(++counter);
        thread.setObjectName(QStringLiteral("lumbra-journal"));
        thread.start();
        context->moveToThread(&thread);
    }

    ~Worker()
    {
        // Writes already queued run first: the queue is worked through in order.
        QMetaObject::invokeMethod(
            context,
            [this] {
                // Connection and context both belong to the journal's thread and have to be
                // released there. The call blocks, so the worker stays valid until this has run.
                // The destructor must therefore not run on the journal's own thread, where it
                // would wait for itself.
                close();
                delete context;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void close()
    {
        // Makes closing twice, or before the first opening, do nothing.
        if (QSqlDatabase::contains(connectionName)) {
            // The temporary handle is gone before the connection is removed.
            QSqlDatabase::database(connectionName, false).close();
            QSqlDatabase::removeDatabase(connectionName);
        }
        open = false;
    }

    // The connection, opened and set up on first use. Every commit is written to the write-ahead
    // log before the write counts as done, so a program killed at any moment keeps it. The log is
    // synced to the disk at checkpoints only (synchronous=NORMAL): a power cut may cost the last
    // few records, never the file, and a print does not wait for the disk.
    QSqlDatabase connection()
    {
        if (open)
            return QSqlDatabase::database(connectionName, false);
        // Kept in a member, because remove() needs the path of the file that was really opened.
        path = fixedPath.isEmpty() ? PrintJournal::defaultPath() : fixedPath;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw Error(QStringLiteral("Could not create the folder of %1").arg(path));
        // Has to come before open(), so that a new file is never created with wider rights.
        restrictToOwner(path);
        QString failure;
        {
            // The block ends the handle's life before removeDatabase, which expects no handle to
            // be in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            db.setDatabaseName(path);
            // Waits up to 2000 ms for a lock held by another connection instead of failing at
            // once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
            if (db.open()) {
                try {
                    setUp(db);
                    open = true;
                    return db;
                } catch (const Error &error) {
                    failure = error.message();
                }
                db.close();
            } else {
                failure = errorText(db.lastError());
            }
        }
        // Frees the name, so a later opening can add the connection again.
        QSqlDatabase::removeDatabase(connectionName);
        throw Error(failure);
    }

    static void exec(QSqlQuery &query, const QString &statement)
    {
        if (!query.exec(statement))
            throw Error(errorText(query.lastError()));
    }

    static void setUp(QSqlDatabase &db)
    {
        QSqlQuery query(db);
        exec(query, QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!query.next() || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw Error(QStringLiteral("The print journal cannot keep a write-ahead log"));
        query.finish();
        exec(query, QStringLiteral("PRAGMA synchronous=NORMAL"));
        for (const char *statement : SCHEMA)
            exec(query, QLatin1String(statement));
        // Journals from before custom badges were kept lack the column.
        exec(query, QStringLiteral("SELECT 1 FROM pragma_table_info('prints') WHERE name = 'custom'"));
        // The query gives a row only if the column exists. It runs after SCHEMA, so the table is
        // there in any case, and a new file already has the column.
        if (!query.next()) {
            query.finish();
            exec(query, QStringLiteral("ALTER TABLE prints ADD COLUMN custom TEXT"));
        }
    }

    // Inserts the record or updates the row with its id, opening the file if this is the first
    // job.
    void write(const JournalRecord &record)
    {
        QSqlDatabase db = connection();
        QSqlQuery query(db);
        if (!query.prepare(QLatin1String(UPSERT)))
            throw Error(errorText(query.lastError()));
        // The order must match the 15 columns of UPSERT. An absent ticket is bound as NULL, which
        // eventRecords reads back as absent.
        const QVariantList values = { record.id, record.timeMs, record.appId, record.eventId,
            record.ticketId ? QVariant(*record.ticketId) : QVariant(QMetaType(QMetaType::QString)),
            record.participantId, record.name, printSourceText(record.source), record.copies,
            printOutcomeText(record.outcome), triesText(record.tries), namesText(record.printedOn), record.error,
            record.endedMs, customText(record.custom) };
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            throw Error(errorText(query.lastError()));
    }

    // Returns the event's prints with the newest first, and an empty list when there are none.
    QList<JournalRecord> eventRecords(const QString &appId, const QString &eventId)
    {
        QSqlDatabase db = connection();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(QLatin1String(SELECT_EVENT)))
            throw Error(errorText(query.lastError()));
        query.bindValue(0, appId);
        query.bindValue(1, eventId);
        if (!query.exec())
            throw Error(errorText(query.lastError()));
        QList<JournalRecord> records;
        // A starting size only, which spares the list its first reallocations.
        records.reserve(1024);
        while (query.next()) {
            JournalRecord record;
            record.id = query.value(0).toString();
            record.timeMs = query.value(1).toLongLong();
            record.appId = appId;
            record.eventId = eventId;
            if (const QVariant ticket = query.value(2); !ticket.isNull())
                record.ticketId = ticket.toString();
            record.participantId = query.value(3).toString();
            record.name = query.value(4).toString();
            // An unknown word falls back to a default, so one odd row does not make the whole
            // history unreadable.
            record.source = printSourceFromText(query.value(5).toString()).value_or(PrintSource::List);
            record.copies = query.value(6).toInt();
            record.outcome = printOutcomeFromText(query.value(7).toString()).value_or(PrintOutcome::Unknown);
            record.tries = triesFrom(query.value(8).toString());
            record.printedOn = namesFrom(query.value(9).toString());
            record.error = query.value(10).toString();
            record.endedMs = query.value(11).toLongLong();
            record.custom = customFrom(query.value(12));
            records.append(std::move(record));
        }
        // The loop also ends when reading fails. Without this check, part of a history would pass
        // as all of it.
        if (query.lastError().isValid())
            throw Error(errorText(query.lastError()));
        return records;
    }

    // App and event form the primary key, so each write replaces the row of that pair and no
    // history builds up.
    void writeScanMemory(const ScanMemory &memory)
    {
        QSqlDatabase db = connection();
        QSqlQuery query(db);
        if (!query.prepare(QStringLiteral("INSERT OR REPLACE INTO scan_memory (appId, eventId, switchedOn, "
                                          "resumePoint, lastPollMs) VALUES (?, ?, ?, ?, ?)")))
            throw Error(errorText(query.lastError()));
        const QVariantList values
            = { memory.appId, memory.eventId, int(memory.switchedOn), memory.resumePoint, memory.lastPollMs };
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            throw Error(errorText(query.lastError()));
    }

    std::optional<ScanMemory> scanMemory(const QString &appId, const QString &eventId)
    {
        QSqlDatabase db = connection();
        QSqlQuery query(db);
        if (!query.prepare(QStringLiteral("SELECT switchedOn, resumePoint, lastPollMs FROM scan_memory WHERE appId "
                                          "IS ? AND eventId IS ?")))
            throw Error(errorText(query.lastError()));
        query.bindValue(0, appId);
        query.bindValue(1, eventId);
        if (!query.exec())
            throw Error(errorText(query.lastError()));
        // No row means that nothing has been remembered for this app and event.
        if (!query.next())
            return std::nullopt;
        return ScanMemory { appId, eventId, query.value(0).toInt() != 0, query.value(1).toString(),
            query.value(2).toLongLong() };
    }

    // Deletes the database with its two companion files. The next job that needs a connection
    // creates an empty journal.
    void remove()
    {
        // Before a first opening the path is still unset. While a file is open its path is kept,
        // so the file deleted is the one in use.
        if (!open)
            path = fixedPath.isEmpty() ? PrintJournal::defaultPath() : fixedPath;
        // Has to come before the deletion, as the files must not be removed under an open
        // connection.
        close();
        for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
            QFile file(path + suffix);
            // A missing file is no failure: the companion files exist only at times.
            if (file.exists() && !file.remove())
                throw Error(QStringLiteral("Could not delete %1: %2").arg(file.fileName(), file.errorString()));
        }
    }
};

namespace {

// Filled on the journal's thread with either a value or an error, and read by the caller after the
// future has finished.
template<typename R> struct JobState {
    std::optional<R> value;
    std::exception_ptr error;
};

// Runs a job on the journal's thread and resumes the caller on its own thread with the result.
// The job is a named object: g++ 12 destroys a lambda temporary inside a co_await expression twice.
template<typename R> QCoro::Task<R> onJournalThread(QObject *context, std::function<R()> job)
{
    // The queued job holds both pointers too, so it can finish even if the waiting coroutine is
    // gone by then.
    auto state = std::make_shared<JobState<R>>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        context,
        [job = std::move(job), state, promise] {
            try {
                state->value.emplace(job());
            } catch (...) {
                // Carried over to the caller, because an exception must not escape into the
                // thread's event loop.
                state->error = std::current_exception();
            }
            // Reached after success and failure alike, otherwise the caller would stay suspended.
            promise->finish();
        },
        Qt::QueuedConnection);
    co_await done;
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(*state->value);
}

// Rethrows the stored exception to sort it by type, as an exception_ptr cannot be inspected
// directly. It must not be given a null pointer.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace

PrintJournal::PrintJournal(QString path, QObject *parent)
    : QObject(parent), m_available(std::make_shared<std::atomic<bool>>(true)),
      m_worker(std::make_unique<Worker>(std::move(path)))
{
    // Lets the record travel as a signal argument through queued connections between threads.
    qRegisterMetaType<JournalRecord>();
}

// Defined here because deleting the worker needs its complete type.
PrintJournal::~PrintJournal() = default;

QString PrintJournal::defaultPath()
{
    return QFileInfo(QDir(paths::appConfigDir()).filePath(QStringLiteral("journal.db"))).absoluteFilePath();
}

PrintJournal &PrintJournal::shared()
{
    // Made on first use and stopped with the application object, so its thread and connection never
    // outlive the event loop they report to.
    static PrintJournal *journal = [] {
        auto *made = new PrintJournal(QString());
        // Runs when the application object is destroyed, after which shared() must not be called
        // again: the static pointer is not reset.
        qAddPostRoutine([] { delete journal; });
        return made;
    }();
    return *journal;
}

bool PrintJournal::isAvailable() const
{
    return m_available->load();
}

// exchange returns the earlier value, so when several queued jobs fail, only the first one logs
// and emits the signal.
void PrintJournal::failed(const QString &error)
{
    if (!m_available->exchange(false))
        return;
    qWarning().noquote() << "The print journal is unavailable; badges print without it:" << error;
    Q_EMIT becameUnavailable();
}

QCoro::Task<> PrintJournal::write(JournalRecord record)
{
    // Comes before the availability check and the write, so listeners hear of each print even when
    // it is not stored.
    Q_EMIT recorded(record);
    if (!isAvailable())
        co_return;
    // The job may hold a plain pointer, because the worker's destructor lets queued jobs run
    // before it ends.
    Worker *worker = m_worker.get();
    std::function<bool()> job = [worker, record] {
        worker->write(record);
        return true;
    };
    try {
        co_await onJournalThread<bool>(worker->context, std::move(job));
    } catch (...) {
        // The failure stops here and is not passed on, so whoever awaits the write cannot fail
        // because of the journal.
        failed(failureText(std::current_exception()));
    }
}

// An empty list can mean no prints, a journal switched off, or a read that has just failed.
// isAvailable() tells the first from the other two.
QCoro::Task<QList<JournalRecord>> PrintJournal::eventRecords(QString appId, QString eventId)
{
    if (!isAvailable())
        co_return {};
    Worker *worker = m_worker.get();
    std::function<QList<JournalRecord>()> job
        = [worker, appId, eventId] { return worker->eventRecords(appId, eventId); };
    try {
        co_return co_await onJournalThread<QList<JournalRecord>>(worker->context, std::move(job));
    } catch (...) {
        failed(failureText(std::current_exception()));
    }
    co_return {};
}

// Does nothing while the journal is off, so the row stored before stays as it was.
QCoro::Task<> PrintJournal::writeScanMemory(ScanMemory memory)
{
    if (!isAvailable())
        co_return;
    Worker *worker = m_worker.get();
    std::function<bool()> job = [worker, memory] {
        worker->writeScanMemory(memory);
        return true;
    };
    try {
        co_await onJournalThread<bool>(worker->context, std::move(job));
    } catch (...) {
        failed(failureText(std::current_exception()));
    }
}

QCoro::Task<std::optional<ScanMemory>> PrintJournal::scanMemory(QString appId, QString eventId)
{
    if (!isAvailable())
        co_return std::nullopt;
    Worker *worker = m_worker.get();
    std::function<std::optional<ScanMemory>()> job
        = [worker, appId, eventId] { return worker->scanMemory(appId, eventId); };
    try {
        co_return co_await onJournalThread<std::optional<ScanMemory>>(worker->context, std::move(job));
    } catch (...) {
        failed(failureText(std::current_exception()));
    }
    // Reached only after a failure. The caller gets the same answer as for a pair never stored.
    co_return std::nullopt;
}

// Skips the availability check on purpose, as deleting the file is the way back for a journal that
// was switched off. Writes queued earlier run first and go with the file. Unlike the other tasks,
// it passes an error on to the caller.
QCoro::Task<> PrintJournal::remove()
{
    Worker *worker = m_worker.get();
    std::function<bool()> job = [worker] {
        worker->remove();
        return true;
    };
    co_await onJournalThread<bool>(worker->context, std::move(job));
    // Reached only when the deletion succeeded, so a failed one leaves the journal's state
    // unchanged.
    m_available->store(true);
}

} // namespace lumbra::storage
