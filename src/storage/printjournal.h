#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace lumbra::storage {

// What started a print.
enum class PrintSource { List, Panel, Custom, Scan, Reprint, Bulk };
// Pending while the dispatch runs. Unknown: the program ended before the print did, or QZ Tray
// took the job without answering. Skipped: a print that was decided against, with its reason.
enum class PrintOutcome { Pending, Sent, Viewer, Failed, Unknown, Skipped };

QString printSourceText(PrintSource source);
std::optional<PrintSource> printSourceFromText(const QString &text);
QString printOutcomeText(PrintOutcome outcome);
std::optional<PrintOutcome> printOutcomeFromText(const QString &text);

// One printer's part in a print, in the order tried.
struct JournalPrinterTry {
    QString printer;
    QString road; // "qz" or "cups"
    QString outcome; // "sent", "failed" or "unknown"
    QString error;

    bool operator==(const JournalPrinterTry &other) const = default;
};

// One badge print attempt. Ids are the platform's ids as text.
struct JournalRecord {
    QString id; // unique, made by the caller
    qint64 timeMs = 0; // when the print started, ms since the epoch (UTC)
    QString appId;
    QString eventId;
    std::optional<QString> ticketId; // none for a ticketless participant or a custom badge
    QString participantId;
    QString name; // the name printed
    PrintSource source = PrintSource::List;
    int copies = 1;
    PrintOutcome outcome = PrintOutcome::Pending;
    QList<JournalPrinterTry> tries;
    QStringList printedOn; // the printers that took the job; empty in the viewer
    QString error; // with Failed and Unknown the failure, with Skipped the reason
    qint64 endedMs = 0; // 0 while pending

    bool operator==(const JournalRecord &other) const = default;
};

// Scan-to-print's memory of one event, kept across runs: whether the switch was on, the point from
// which a later run carries on (a platform time, ISO text) and when a poll last succeeded.
struct ScanMemory {
    QString appId;
    QString eventId;
    bool switchedOn = false;
    QString resumePoint; // empty: none known
    qint64 lastPollMs = 0; // ms since the epoch on the station's clock, 0: never

    bool operator==(const ScanMemory &other) const = default;
};

// A fresh record for a print starting now: a new id, the time, outcome pending.
JournalRecord newJournalRecord();

// The station's record of every badge print, in its own SQLite file. Written in call order on a
// thread of its own; a write is in the file's write-ahead log once its task has ended, so a program
// killed right after still has it. A journal that cannot be opened or written never stops a print:
// one console warning, and from then on it counts as unavailable and writes are dropped. Lives on
// the interface thread.
class PrintJournal : public QObject {
    Q_OBJECT
public:
    // An empty path: the default one, looked up each time the file is opened.
    explicit PrintJournal(QString path, QObject *parent = nullptr);
    ~PrintJournal() override;

    // journal.db beside the offline cache.
    static QString defaultPath();
    static PrintJournal &shared();

    bool isAvailable() const;

    // Inserts the record, or completes the one with its id. `recorded` is emitted at once; the task
    // ends when the write is durable or dropped, and never throws.
    QCoro::Task<> write(JournalRecord record);
    // The records of one event, newest first. A journal that cannot be read gives none.
    QCoro::Task<QList<JournalRecord>> eventRecords(QString appId, QString eventId);
    // Scan-to-print's memory of an event: written in order with the prints, never throwing.
    QCoro::Task<> writeScanMemory(ScanMemory memory);
    QCoro::Task<std::optional<ScanMemory>> scanMemory(QString appId, QString eventId);
    // Deletes the file with its log; the next write starts a new journal. Throws when it cannot.
    QCoro::Task<> remove();

Q_SIGNALS:
    void recorded(const lumbra::storage::JournalRecord &record);
    // Once, when a failure first makes the journal unavailable.
    void becameUnavailable();

private:
    struct Worker;
    void failed(const QString &error);

    std::shared_ptr<std::atomic<bool>> m_available;
    std::unique_ptr<Worker> m_worker;
};

} // namespace lumbra::storage

Q_DECLARE_METATYPE(lumbra::storage::JournalRecord)
