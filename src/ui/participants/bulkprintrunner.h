#pragma once

#include "badge/badgesettings.h"
#include "badge/renderer.h"
#include "storage/printjournal.h"
#include "ui/participants/badgeentries.h"
#include "ui/participants/bulkprintrules.h"
#include "ui/preview/badgesubject.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace lumbra::printing {
class PrintDispatcher;
}

namespace lumbra::ui {

// What a run needs of each badge, asked for one job at a time.
struct BulkBadgeSource {
    std::function<badge::BadgeRenderRequest(const BadgeEntry &)> request;
    // The journal's record of the badge's print, without id and time.
    std::function<storage::JournalRecord(const BadgeEntry &)> draft;
};

// The badges of one event in the colours of `eventSubject` (its participant is not used), with the
// badge settings, session and language as they are now: a run keeps them however they change.
BulkBadgeSource bulkBadgeSource(
    const BadgeSubject &eventSubject, const storage::AppState &state, const QJsonObject &event, const QString &appId);

// The PDF of one job: its badges as one multi-page document.
using BulkJobPdfMaker = std::function<QCoro::Task<QByteArray>(QList<badge::BadgeRenderRequest>)>;
// The badge document writer's: the badges' pages in one PDF, fonts and shared images once.
BulkJobPdfMaker documentPdfMaker();

// A job that did not print: its badges and why.
struct BulkFailure {
    qsizetype first = 0; // position of its first badge in the run
    QList<BadgeEntry> badges;
    QString message;
};

struct BulkOutcome {
    BulkEnd end = BulkEnd::Finished;
    bool toFile = false;
    qsizetype done = 0; // badges printed (or saved)
    qsizetype total = 0;
    QList<BulkFailure> failures;
    QString fileError; // saving the file failed
};

// Prints many badges through the dispatch as it is, in jobs of BULK_JOB_SIZE, each one multi-page
// PDF sent once; the next job is laid out while one prints. Every badge of a job that is sent is in
// the journal (source bulk): pending before the dispatch, its outcome after. A cancel lets the job in
// flight end and sends nothing more, so the journal holds exactly what was sent. Or writes the
// badges into one PDF file instead. One run per runner; it lives on the interface thread.
class BulkPrintRunner : public QObject {
    Q_OBJECT
public:
    explicit BulkPrintRunner(QObject *parent = nullptr);
    ~BulkPrintRunner() override;

    // The seams a test (or a later writer) can replace; the program's own by default.
    void setPdfMaker(BulkJobPdfMaker maker) { m_pdfMaker = std::move(maker); }
    void setPrintRoad(storage::PrintJournal &journal, printing::PrintDispatcher &dispatcher);

    void startPrinting(QList<BadgeEntry> badges, BulkBadgeSource source, badge::PrinterSettings printer);
    void startSaving(QList<BadgeEntry> badges, BulkBadgeSource source, QString path);
    void cancel();

    bool isRunning() const;
    bool isCancelled() const;

Q_SIGNALS:
    void progressed(qsizetype done, qsizetype total);
    void finished(const lumbra::ui::BulkOutcome &outcome);

private:
    struct Run;
    static QCoro::Task<> printJobs(std::shared_ptr<Run> run, QList<BadgeEntry> badges, BulkBadgeSource source,
        badge::PrinterSettings printer, BulkJobPdfMaker makePdf);
    static QCoro::Task<> saveFile(
        std::shared_ptr<Run> run, QList<BadgeEntry> badges, BulkBadgeSource source, QString path);

    std::shared_ptr<Run> m_run;
    BulkJobPdfMaker m_pdfMaker;
    storage::PrintJournal *m_journal = nullptr;
    printing::PrintDispatcher *m_dispatcher = nullptr;
};

} // namespace lumbra::ui

Q_DECLARE_METATYPE(lumbra::ui::BulkOutcome)
