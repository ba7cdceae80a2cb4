/*
 * Stores events, participants and a theme per app as compact JSON texts in an SQLite file and
 * reads them back. Each public task resolves the path on the caller's thread, packs its database
 * work into a job and awaits onCacheThread, which runs the job on one dedicated thread and carries
 * its result or exception back. Jobs get their connection from connectionFor, which opens, checks
 * and sets up the file on first use and returns the same named connection afterwards. The table of
 * connections is touched on that thread only, so it needs no lock, and jobs run one at a time in
 * the order they were queued.
 */
#include "storage/cachedatabase.h"

#include "native/error.h"
#include "native/paths.h"
#include "storage/ownerfile.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>

namespace lumbra::storage {

namespace {

const char *const CREATE_EVENTS = "CREATE TABLE IF NOT EXISTS events (id TEXT PRIMARY KEY, appId TEXT NOT NULL, "
                                  "data TEXT NOT NULL, updatedAt TEXT NOT NULL)";
// The key is id alone, so saving a participant again under another event moves the row there
// instead of adding a second one.
const char *const CREATE_PARTICIPANTS
    = "CREATE TABLE IF NOT EXISTS participants (id TEXT PRIMARY KEY, eventId TEXT NOT NULL, appId TEXT NOT NULL, "
      "data TEXT NOT NULL, updatedAt TEXT NOT NULL)";
const char *const CREATE_THEME = "CREATE TABLE IF NOT EXISTS platform_theme (appId TEXT PRIMARY KEY, "
                                 "data TEXT NOT NULL, updatedAt TEXT NOT NULL)";
// Replaces by id only. Records that a new list lacks keep their rows until clearCache.
const char *const INSERT_EVENT = "INSERT OR REPLACE INTO events (id, appId, data, updatedAt) VALUES (?, ?, ?, ?)";
// Sorts by the startDate text inside the JSON, so newest comes first as long as the dates' text
// order is their time order. A record without startDate yields NULL, which SQLite puts last in a
// descending sort.
const char *const SELECT_EVENTS
    = "SELECT data FROM events WHERE appId = ? ORDER BY json_extract(data, '$.startDate') DESC";
const char *const INSERT_PARTICIPANT
    = "INSERT OR REPLACE INTO participants (id, eventId, appId, data, updatedAt) VALUES (?, ?, ?, ?, ?)";
const char *const SELECT_PARTICIPANTS = "SELECT data FROM participants WHERE eventId = ?";
const char *const INSERT_THEME = "INSERT OR REPLACE INTO platform_theme (appId, data, updatedAt) VALUES (?, ?, ?)";
const char *const SELECT_THEME = "SELECT data FROM platform_theme WHERE appId = ?";
const char *const CLEAR_STATEMENTS[]
    = { "DELETE FROM participants", "DELETE FROM events", "DELETE FROM platform_theme" };

// The thread that owns every cache connection. Started on first use, stopped when the application
// object goes away so no connection outlives its thread.
QThread *cacheThread = nullptr;
// Lives on cacheThread and receives the queued jobs. Being non-null is also the sign that the
// thread has been started.
QObject *cacheContext = nullptr;
QHash<QString, QString> connectionNames; // database path -> connection name; cache thread only

// Runs as a post routine while the application object is being destroyed. The blocking call queues
// behind the jobs already waiting, so those finish first. It has to come before quit(), because
// connections must be closed on the thread that opened them and a stopped event loop would never
// answer.
void stopCacheThread()
{
    if (!cacheThread)
        return;
    QMetaObject::invokeMethod(
        cacheContext,
        [] {
            for (const QString &name : std::as_const(connectionNames)) {
                // The false argument fetches the connection without reopening it. The handle is a
                // temporary that is gone before removeDatabase, which expects no handle to be in
                // use.
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
            connectionNames.clear();
            delete cacheContext;
            cacheContext = nullptr;
        },
        Qt::BlockingQueuedConnection);
    cacheThread->quit();
    cacheThread->wait();
    delete cacheThread;
    cacheThread = nullptr;
}

// Starts the thread on the first call. The check and the assignments hold no lock, so cache tasks
// have to be started from one and the same thread.
QObject *cacheThreadContext()
{
    if (!cacheContext) {
        cacheThread = new QThread;
        cacheThread->setObjectName(QStringLiteral("lumbra-cache"));
        cacheThread->start();
        cacheContext = new QObject;
        // From here on, calls queued to the context run in the cache thread's event loop.
        cacheContext->moveToThread(cacheThread);
        qAddPostRoutine(stopCacheThread);
    }
    return cacheContext;
}

// The outcome of one job: the cache thread fills either value or error, and the awaiting coroutine
// reads them only once the future has finished.
template<typename R> struct JobState {
    std::optional<R> value;
    std::exception_ptr error;
};

// Runs a job on the cache thread and resumes the caller on its own thread with the result or error.
// Jobs are passed as named objects: g++ 12 destroys a lambda temporary inside a co_await expression twice.
template<typename R> QCoro::Task<R> onCacheThread(std::function<R()> job)
{
    // Shared with the queued job, so state and promise stay alive even if the awaiting coroutine
    // is destroyed before the job has run.
    auto state = std::make_shared<JobState<R>>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        cacheThreadContext(),
        [job = std::move(job), state, promise] {
            // No exception may leave this functor: it would escape into the thread's event loop,
            // and finish() below would be skipped, leaving the caller suspended.
            try {
                state->value.emplace(job());
            } catch (...) {
                state->error = std::current_exception();
            }
            // Comes after the state is written, since finishing is what lets the caller go on and
            // read it.
            promise->finish();
        },
        Qt::QueuedConnection);
    co_await done;
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(*state->value);
}

// Prefers the database's own message, because text() joins the driver's wording to it.
QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

void exec(QSqlQuery &query, const char *statement)
{
    if (!query.exec(QLatin1String(statement)))
        throw Error(errorText(query.lastError()));
}

void prepare(QSqlQuery &query, const char *statement)
{
    if (!query.prepare(QLatin1String(statement)))
        throw Error(errorText(query.lastError()));
}

void execPrepared(QSqlQuery &query)
{
    if (!query.exec())
        throw Error(errorText(query.lastError()));
}

// Runs once for each connection opened, after damageOf has found nothing wrong. Tables that exist
// are left as they are, so an earlier cache keeps its rows.
void setUpConnection(QSqlDatabase &db)
{
    QSqlQuery query(db);
    // Write-ahead logging keeps readers from waiting on a long save. It is only an optimisation: a
    // database it cannot be switched on for (a read-only file, say) keeps its default journal and
    // stays readable.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        query.finish();
    // Unlike the journal mode, the tables are required: an Error here makes connectionFor give the
    // connection up.
    exec(query, CREATE_EVENTS);
    exec(query, CREATE_PARTICIPANTS);
    exec(query, CREATE_THEME);
}

bool isDamage(const QSqlError &error)
{
    // SQLite's extended codes carry the primary code in their low byte: 267 is 256 + 11, and
    // masking gives 11. A missing code converts to 0, which is no damage.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */;
}

// What PRAGMA quick_check finds wrong with the file, or none. Failures that are no damage (a locked
// file, say) throw.
std::optional<QString> damageOf(QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QStringList problems;
    if (query.exec(QStringLiteral("PRAGMA quick_check"))) {
        // A sound file gives the single row ok, any other a row for each problem found.
        while (query.next())
            problems.append(query.value(0).toString());
    }
    // SQLite reads a file lazily, so content that is no database first fails at this query rather
    // than at open(). The check also catches a read that broke off in the loop, where next() just
    // returns false.
    if (query.lastError().isValid()) {
        if (isDamage(query.lastError()))
            return errorText(query.lastError());
        throw Error(errorText(query.lastError()));
    }
    if (problems == QStringList { QStringLiteral("ok") })
        return std::nullopt;
    // At most three problems, to keep the message short. A check that returned no row at all gives
    // an empty text, which still counts as damage because the optional is set.
    return problems.mid(0, 3).join(QStringLiteral("; "));
}

// Moves a damaged cache file (and its write-ahead log) aside as lumbra.db.damaged-<time>, so a
// fresh cache can take its place while the old one stays for a look.
QString moveAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // The stamp counts whole seconds, so a second move within one second finds its name taken and
    // gets the suffix -2, the next one -3.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // Has to succeed, or the next round of connectionFor would open the same damaged file again.
    if (!QFile::rename(path, target))
        throw Error(QStringLiteral("Could not move the damaged cache %1 aside").arg(path));
    // The log must leave together with its database, or SQLite would find it beside the fresh
    // file. Keeping the matching name lets the moved pair still be opened together.
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        QFile::rename(path + QStringLiteral("-wal"), target + QStringLiteral("-wal"));
    // This is only an index over the log, which SQLite rebuilds when needed.
    QFile::remove(path + QStringLiteral("-shm"));
    return target;
}

// The connection for the database file, opened, checked and set up on first use (cache thread
// only). A failed open keeps no handle, so the next operation tries again. A damaged file is moved
// aside once and a fresh cache made in its place.
QSqlDatabase connectionFor(const QString &path)
{
    // A path is entered only after its set-up succeeded, so a hit needs no further check.
    if (const auto found = connectionNames.constFind(path); found != connectionNames.constEnd())
        return QSqlDatabase::database(*found, false);

    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("Could not create the cache directory %1").arg(dir));
    static int counter = 0;
    // At most two rounds. Damage found in the first moves the file aside, and the loop step then
    // sets fresh, so damage in the second round throws.
    for (bool fresh = false;; fresh = true) {
        // Comes before open(), so that a new file has owner-only rights from the start. The second
        // round needs it again, as the path is free after the move.
        restrictToOwner(path);
        const QString name = QStringLiteral("lumbra-cache-%1").arg(++counter);
        QString failure;
        std::optional<QString> damage;
        {
            // The handle lives in a block of its own, because it has to be gone before
            // removeDatabase below.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (!db.open()) {
                failure = errorText(db.lastError());
            } else {
                try {
                    damage = damageOf(db);
                    if (!damage) {
                        setUpConnection(db);
                        // Entered last, so a connection whose set-up threw is never handed out by
                        // a later call.
                        connectionNames.insert(path, name);
                        return db;
                    }
                    failure = *damage;
                } catch (const Error &error) {
                    // Damage is still empty here, which makes the code below throw instead of
                    // moving the file.
                    failure = error.message();
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        // A locked file, missing rights or a failed set-up end here. Only a file that SQLite
        // itself reports as damaged is moved.
        if (!damage || fresh)
            throw Error(failure);
        const QString aside = moveAside(path);
        qWarning().noquote() << "The offline cache was damaged and has been moved aside to" << aside + QLatin1Char(':')
                             << *damage;
    }
}

QString cachePath()
{
    return QFileInfo(QDir(paths::appConfigDir()).filePath(QStringLiteral("lumbra.db"))).absoluteFilePath();
}

// Values keep their JSON type: every number goes in as a double (42 becomes "42.0" in a TEXT column).
QVariant bindable(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toDouble();
    // Qt's SQLite driver binds a bool as an integer, so true becomes the text 1 in a TEXT column.
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // QJsonObject keeps its keys sorted, so equal objects give the same text when saved and when
    // looked up.
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // An invalid QVariant is bound as NULL.
    return QVariant();
}

// The row must follow the order of the statement's placeholders. Binding by position overwrites
// the values of the row before, so one prepared statement serves the whole save.
void execRow(QSqlQuery &query, const QVariantList &row)
{
    for (int i = 0; i < row.size(); ++i)
        query.bindValue(i, row[i]);
    execPrepared(query);
}

// The rows of one save, in one transaction: a row that fails (a full disk, say) rolls the whole
// save back, so the copy saved before stays whole rather than giving way to part of the new one.
void insertRows(QSqlDatabase &db, const char *statement, const QList<QVariantList> &rows)
{
    if (!db.transaction())
        throw Error(errorText(db.lastError()));
    try {
        {
            // The query ends with this block, so no statement of it is still active when commit
            // runs.
            QSqlQuery query(db);
            prepare(query, statement);
            for (const QVariantList &row : rows)
                execRow(query, row);
        }
        if (!db.commit())
            throw Error(errorText(db.lastError()));
    } catch (const Error &) {
        // SQLite may already have rolled back on its own; a second rollback then only fails.
        db.rollback();
        // Passes on the error that broke the save, whatever the rollback returned.
        throw;
    }
}

QString compact(const QJsonObject &record)
{
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// One unreadable record fails the whole load, as the Error passes through readRecords to the
// caller.
QJsonObject parseRecord(const QString &text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("The offline cache holds a record that is not valid JSON: %1")
                        .arg(parseError.errorString()));
    if (!document.isObject())
        throw Error(QStringLiteral("The offline cache holds a record that is not a JSON object"));
    return document.object();
}

QList<QJsonObject> readRecords(QSqlQuery &query)
{
    QList<QJsonObject> records;
    while (query.next())
        records.append(parseRecord(query.value(0).toString()));
    // next() returns false both at the end and on a failed read. Without this check, a list cut
    // short would pass as complete.
    if (query.lastError().isValid())
        throw Error(errorText(query.lastError()));
    return records;
}

} // namespace

// Opens the cache ahead of its first use, so a failure shows up here. The job returns a bool
// merely because JobState needs a value to hold.
QCoro::Task<> openCache()
{
    const QString path = cachePath();
    std::function<bool()> job = [path] {
        connectionFor(path);
        return true;
    };
    co_await onCacheThread<bool>(std::move(job));
}

QCoro::Task<> saveEvents(QString appId, QList<QJsonObject> events)
{
    const QString path = cachePath();
    std::function<bool()> job = [path, appId, events] {
        QSqlDatabase db = connectionFor(path);
        const QString updatedAt = nowText();
        QList<QVariantList> rows;
        rows.reserve(events.size());
        // The id column keeps the type of the JSON id: the number 42 is stored as 42.0 and the
        // string 42 as 42, which makes them two different rows.
        for (const QJsonObject &event : events)
            rows.append({ bindable(event.value(QLatin1String("id"))), appId, compact(event), updatedAt });
        insertRows(db, INSERT_EVENT, rows);
        return true;
    };
    co_await onCacheThread<bool>(std::move(job));
}

// Gives an empty list when nothing is stored for the app.
QCoro::Task<QList<QJsonObject>> loadCachedEvents(QString appId)
{
    const QString path = cachePath();
    std::function<QList<QJsonObject>()> job = [path, appId] {
        QSqlDatabase db = connectionFor(path);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        prepare(query, SELECT_EVENTS);
        query.bindValue(0, appId);
        execPrepared(query);
        return readRecords(query);
    };
    co_return co_await onCacheThread<QList<QJsonObject>>(std::move(job));
}

QCoro::Task<> saveParticipants(QString appId, QJsonValue eventId, QList<QJsonObject> participants)
{
    const QString path = cachePath();
    std::function<bool()> job = [path, appId, eventId, participants] {
        QSqlDatabase db = connectionFor(path);
        const QString updatedAt = nowText();
        // A null event id becomes NULL, which the NOT NULL column refuses, so such a save is
        // rolled back.
        const QVariant boundEventId = bindable(eventId);
        QList<QVariantList> rows;
        rows.reserve(participants.size());
        for (const QJsonObject &participant : participants)
            rows.append({ bindable(participant.value(QLatin1String("id"))), boundEventId, appId, compact(participant),
                updatedAt });
        insertRows(db, INSERT_PARTICIPANT, rows);
        return true;
    };
    co_await onCacheThread<bool>(std::move(job));
}

QCoro::Task<QList<QJsonObject>> loadCachedParticipants(QJsonValue eventId)
{
    const QString path = cachePath();
    std::function<QList<QJsonObject>()> job = [path, eventId] {
        QSqlDatabase db = connectionFor(path);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        prepare(query, SELECT_PARTICIPANTS);
        // Needs the same conversion as in saveParticipants: a number saved as 42.0 is found only
        // when it is bound as a double again.
        query.bindValue(0, bindable(eventId));
        execPrepared(query);
        return readRecords(query);
    };
    co_return co_await onCacheThread<QList<QJsonObject>>(std::move(job));
}

QCoro::Task<> saveTheme(QString appId, QJsonObject theme)
{
    const QString path = cachePath();
    std::function<bool()> job = [path, appId, theme] {
        QSqlDatabase db = connectionFor(path);
        QSqlQuery query(db);
        prepare(query, INSERT_THEME);
        query.bindValue(0, appId);
        query.bindValue(1, compact(theme));
        query.bindValue(2, nowText());
        // A single statement is a transaction of its own in SQLite, so no explicit one is needed.
        execPrepared(query);
        return true;
    };
    co_await onCacheThread<bool>(std::move(job));
}

QCoro::Task<std::optional<QJsonObject>> loadCachedTheme(QString appId)
{
    const QString path = cachePath();
    std::function<std::optional<QJsonObject>()> job = [path, appId]() -> std::optional<QJsonObject> {
        QSqlDatabase db = connectionFor(path);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        prepare(query, SELECT_THEME);
        query.bindValue(0, appId);
        execPrepared(query);
        // Having no row is a normal answer and gives none, while a failed read must not look like
        // a missing theme.
        if (!query.next()) {
            if (query.lastError().isValid())
                throw Error(errorText(query.lastError()));
            return std::nullopt;
        }
        return parseRecord(query.value(0).toString());
    };
    co_return co_await onCacheThread<std::optional<QJsonObject>>(std::move(job));
}

QCoro::Task<> clearCache()
{
    const QString path = cachePath();
    std::function<bool()> job = [path] {
        QSqlDatabase db = connectionFor(path);
        QSqlQuery query(db);
        // Each DELETE commits by itself, so a failure leaves the tables before it emptied. The
        // file and its connection stay in use.
        for (const char *statement : CLEAR_STATEMENTS)
            exec(query, statement);
        return true;
    };
    co_await onCacheThread<bool>(std::move(job));
}

} // namespace lumbra::storage
