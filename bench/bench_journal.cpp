/*
 * Measures what the print journal adds to printing and to the participants list: the delay before
 * a print frame reaches QZ Tray, the calling thread's share of each write, opening a long history,
 * and marking or keying 25,000 rows. The benchmarks set their own iteration time, so preparation
 * and the waits that follow stay out of it. Records are made under app "bench" and event "1001",
 * which the history and marking benchmarks ask for when they read back, and their ticket and
 * participant ids follow the same numbering as the marked list's entries.
 */
#include "badge/renderer.h"
#include "printing/journaledprint.h"
#include "printing/qzclient.h"
#include "storage/appstate.h"
#include "storage/printjournal.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/printhistory.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace lumbra;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the fraction, so 1,500 microseconds give 1.5 and not 1.
double millis(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone. With 100 samples the
// median is index 50 and the 90th percentile index 90. The prefix keeps several sets apart within
// one benchmark's counters.
void reportSpread(benchmark::State &state, std::vector<double> samples, const char *prefix = "")
{
    // Without samples there is no element to index, so no counters are set.
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters[std::string(prefix) + "median_ms"] = samples.at(samples.size() / 2);
    state.counters[std::string(prefix) + "p90_ms"] = samples.at(samples.size() * 9 / 10);
    state.counters[std::string(prefix) + "max_ms"] = samples.back();
}

// Leaves id, time and outcome unset; the benchmarks that write records to the journal themselves
// fill in the id and time first.
storage::JournalRecord draft(int i)
{
    storage::JournalRecord record;
    record.appId = QStringLiteral("bench");
    record.eventId = QStringLiteral("1001");
    record.ticketId = QStringLiteral("ticket-%1").arg(i);
    record.participantId = QStringLiteral("participant-%1").arg(i);
    record.name = QStringLiteral("Participant %1").arg(i);
    record.source = storage::PrintSource::Scan;
    return record;
}

// A connected QZ Tray client, a stand-in and a journal in a temporary home.
struct Rig {
    // The order of these members matters: the keys are written into keysDir, so it comes first,
    // and the dispatcher refers to the client, so it is declared after it and destroyed before it.
    QTemporaryDir keysDir;
    test::QzTestKeys keys = test::makeQzTestKeys(keysDir.path());
    test::TempHome home;
    test::QzStandIn qz;
    std::unique_ptr<printing::QzClient> client;
    std::unique_ptr<printing::PrintDispatcher> dispatcher;
    std::unique_ptr<storage::PrintJournal> journal;

    bool start()
    {
        if (keys.keyPath.isEmpty() || !qz.listen())
            return false;
        printing::QzConfig config;
        config.hostNames = { QStringLiteral("localhost") };
        config.ports = { qz.port() };
        config.certificatePath = keys.certificatePath;
        config.signingKeyPath = keys.keyPath;
        client = std::make_unique<printing::QzClient>(config);
        dispatcher = std::make_unique<printing::PrintDispatcher>(*client);
        journal = std::make_unique<storage::PrintJournal>(storage::PrintJournal::defaultPath());
        return test::await(client->ensureConnection());
    }
};

// The id and last name change with i, so no two rounds ask for the same badge. The size is the 62
// by 100 mm of the label in the printer settings.
badge::BadgeRenderRequest benchRequest(int i)
{
    badge::BadgeRenderRequest request;
    request.participant = QJsonObject { { "id", i }, { "firstName", "Ada" }, { "lastName", QString::number(i) },
        { "position", "Engineer" }, { "company", QJsonObject { { "id", 1 }, { "name", "Analytical Engines" } } } };
    request.widthMm = 62;
    request.heightMm = 100;
    return request;
}

// From the print call to the signed "print" frame at QZ Tray, with and without the journal.
// Argument 0: the PDF is ready (the journal's commit is all there is before the dispatch: its whole
// cost shows); 1: the badge is rendered, as every real print does, and the commit runs meanwhile.
// The counter added_ms is the median with the journal less the median without it.
void BM_JournalOnCallToPrintFrame(benchmark::State &state)
{
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("QZ Tray stand-in did not start");
        return;
    }
    badge::PrinterSettings settings;
    settings.printerNames = { "Door 1" };
    settings.labelWidth = 62;
    settings.labelHeight = 100;
    const bool render = state.range(0) == 1;
    test::await(badge::renderBadgeBase64(benchRequest(0))); // fonts loaded
    const QString ready = test::await(badge::renderBadgeBase64(benchRequest(0)));
    Clock::time_point arrived;
    QEventLoop loop;
    // The time is noted before the loop is told to quit, so leaving the loop is not counted. The
    // match includes the closing quote after print, so a call whose name merely begins with
    // "print" does not end the wait.
    QObject::connect(&rig.qz, &test::QzStandIn::frameReceived, &loop, [&](const QString &frame) {
        if (frame.startsWith(QLatin1String(R"({"call":"print")"))) {
            arrived = Clock::now();
            loop.quit();
        }
    });
    std::vector<double> plain;
    std::vector<double> journaled;
    int i = 0;
    for (auto _ : state) {
        ++i;
        // For a ready PDF this maker yields an empty text, which the coroutine below awaits and
        // then replaces with the ready one. Both arguments thus go through the same steps.
        printing::PdfMaker make = [render, ready, i] {
            return render ? badge::renderBadgeBase64(benchRequest(i))
                          : []() -> QCoro::Task<QString> { co_return QString(); }();
        };
        // Without the journal: the same PDF maker, then the dispatch.
        auto start = Clock::now();
        // Everything is passed as a parameter and nothing captured: parameters are copied into the
        // coroutine's frame, while captures would live in the lambda object, which is gone after
        // this statement though the coroutine is still suspended.
        auto direct = [](printing::PdfMaker make, QString ready, bool render, badge::PrinterSettings settings,
                          printing::PrintDispatcher *dispatcher) -> QCoro::Task<printing::PrintResult> {
            QString pdf = co_await make();
            co_return co_await dispatcher->printBadgePdf(render ? pdf : ready, settings);
        }(make, ready, render, settings, rig.dispatcher.get());
        // The task has already started, as QCoro tasks run at once up to their first suspension;
        // this loop lets it go on until the print frame arrives.
        loop.exec();
        plain.push_back(millis(arrived - start));
        // The frame's arrival is not the end of the dispatch. Waiting for the rest here keeps it
        // from overlapping the journaled print that is timed next.
        test::await(std::move(direct));

        // This maker has to return the ready text itself, since printJournaled takes the PDF from
        // its maker. The text is again a parameter of the inner coroutine, not a capture.
        printing::PdfMaker makeJournaled = [render, ready, i] {
            return render ? badge::renderBadgeBase64(benchRequest(i))
                          : [](QString pdf) -> QCoro::Task<QString> { co_return pdf; }(ready);
        };
        start = Clock::now();
        auto withJournal = printing::printJournaled(draft(i), makeJournaled, settings, *rig.journal, *rig.dispatcher);
        loop.exec();
        const Clock::duration elapsed = arrived - start;
        journaled.push_back(millis(elapsed));
        // The journaled print alone counts as the benchmark's time; the plain one shows up in the
        // counters.
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        test::await(std::move(withJournal));
    }
    reportSpread(state, journaled);
    reportSpread(state, plain, "plain_");
    // reportSpread sorted its own copies, so both lists are still in the order they were measured
    // and must be sorted before a median is read. The result is a difference of medians, not a
    // median of paired differences: 12 ms against 10.5 ms gives 1.5.
    std::sort(plain.begin(), plain.end());
    std::sort(journaled.begin(), journaled.end());
    state.counters["added_ms"] = journaled.at(journaled.size() / 2) - plain.at(plain.size() / 2);
}
BENCHMARK(BM_JournalOnCallToPrintFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// What the journal costs the interface thread per print: the pending record made and handed to the
// journal's thread, and the completed record after the dispatch (the commits run on their thread).
void BM_JournalInterfaceThreadPerPrint(benchmark::State &state)
{
    test::TempHome home;
    storage::PrintJournal journal(storage::PrintJournal::defaultPath());
    printing::PrintResult result { QStringLiteral("qz"), { QStringLiteral("Door 1") },
        { { QStringLiteral("Door 1"), QStringLiteral("qz"), printing::PrintAttempt::Outcome::Sent, {} } } };
    // The tasks are kept and awaited outside the timed span, so waiting for a commit is not
    // charged to the print.
    std::vector<QCoro::Task<>> writes;
    int i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        storage::JournalRecord record = draft(++i);
        // The id and time go into the draft before either write, so the pending and the completed
        // record are made from the same identity.
        const storage::JournalRecord fresh = storage::newJournalRecord();
        record.id = fresh.id;
        record.timeMs = fresh.timeMs;
        writes.push_back(journal.write(record));
        writes.push_back(journal.write(printing::completedRecord(record, result, QDateTime::currentMSecsSinceEpoch())));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        // Two tasks are added per round, so this first holds at 202, after 101 rounds. It bounds
        // the backlog of unfinished writes over the 2,000 rounds.
        if (writes.size() > 200) {
            for (QCoro::Task<> &write : writes)
                test::await(std::move(write));
            writes.clear();
        }
        state.ResumeTiming();
    }
    // The last 81 rounds leave 162 writes; they must finish while the journal and the temporary
    // home still exist.
    for (QCoro::Task<> &write : writes)
        test::await(std::move(write));
}
BENCHMARK(BM_JournalInterfaceThreadPerPrint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Writes count records one second apart, the last dated a second before the call, and returns once
// all are written. Ticket numbers start again after 25,000, so 10,000 records have 10,000
// different tickets.
void fillJournal(storage::PrintJournal &journal, int count)
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 1000;
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < count; ++i) {
        storage::JournalRecord record = draft(i % 25000);
        record.id = storage::newJournalRecord().id;
        record.timeMs = start + i * 1000;
        // Numbers 0, 20, 40 and so on fail: 500 of 10,000, leaving the 9,500 that BM_Mark25000Rows
        // expects as printed.
        record.outcome = i % 20 == 0 ? storage::PrintOutcome::Failed : storage::PrintOutcome::Sent;
        record.printedOn = { QStringLiteral("Demo Label Printer %1").arg(i % 2 + 1) };
        record.tries = { { record.printedOn.first(), "qz", "sent", {} } };
        writes.push_back(journal.write(record));
    }
    for (QCoro::Task<> &write : writes)
        test::await(std::move(write));
}

// Opening the history of an event with 10,000 prints: read from the journal, into the table, drawn.
void BM_OpenHistoryOf10000(benchmark::State &state)
{
    test::TempHome home;
    storage::PrintJournal journal(storage::PrintJournal::defaultPath());
    fillJournal(journal, 10000);
    storage::AppState appState;
    // The three parts share their boundaries (made, read), so for one round they add up to the
    // iteration time.
    std::vector<double> made_ms, read_ms, shown_ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        ui::PrintHistoryPanel panel(ui::Translator(appState), QStringLiteral("Meridel Summit"));
        panel.resize(ui::PrintHistoryPanel::WIDTH, 960);
        const auto made = Clock::now();
        QList<storage::JournalRecord> records = test::await(journal.eventRecords("bench", "1001"));
        const auto read = Clock::now();
        panel.model().setRecords(std::move(records));
        // Renders the panel into a pixmap without showing it, which brings layout and painting
        // into the timed span.
        panel.grab();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        made_ms.push_back(millis(made - start));
        read_ms.push_back(millis(read - made));
        shown_ms.push_back(millis(end - read));
        if (panel.model().rowCount() != 10000) {
            state.SkipWithError("not every record was read");
            return;
        }
    }
    reportSpread(state, made_ms, "panel_");
    reportSpread(state, read_ms, "read_");
    reportSpread(state, shown_ms, "shown_");
}
BENCHMARK(BM_OpenHistoryOf10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Marking the rows of a 25,000-entry list from the event's 10,000 journal records when the list
// loads: the marks made and handed to the list, the printed count taken.
void BM_Mark25000Rows(benchmark::State &state)
{
    test::TempHome home;
    storage::PrintJournal journal(storage::PrintJournal::defaultPath());
    fillJournal(journal, 10000);
    const QList<storage::JournalRecord> records = test::await(journal.eventRecords("bench", "1001"));
    QList<ui::BadgeEntry> entries;
    QList<ui::EntrySearchText> texts;
    // Ids are built as in draft(), so the journal's records belong to the first 10,000 entries and
    // the other 15,000 have none.
    for (int i = 0; i < 25000; ++i) {
        ui::BadgeEntry entry;
        entry.participant = QJsonObject { { "id", QStringLiteral("participant-%1").arg(i) } };
        entry.ticket = QJsonObject { { "id", QStringLiteral("ticket-%1").arg(i) } };
        entry.key = entry.ticket->value("id");
        entry.displayName = QStringLiteral("Participant %1").arg(i);
        texts.append(ui::entrySearchText(entry));
        entries.append(entry);
    }
    for (auto _ : state) {
        ui::ParticipantListModel model;
        state.PauseTiming();
        // The list is filled before the clock starts, so the marks land on a complete list and its
        // loading is not counted.
        model.setEntries(entries, texts);
        state.ResumeTiming();
        const auto start = Clock::now();
        // Covers both turning the records into marks and applying them to the model.
        model.setMarks(ui::printMarks(records));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // One print in twenty failed.
        if (model.printedCount() != 9500) {
            state.SkipWithError("wrong printed count");
            return;
        }
    }
}
BENCHMARK(BM_Mark25000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// What the list's own entry keys add to loading 25,000 entries (made once per list).
void BM_ListKeysFor25000Entries(benchmark::State &state)
{
    QList<ui::BadgeEntry> entries;
    QList<ui::EntrySearchText> texts;
    // Participant ids run from 0 to 24,999 and ticket ids from 100,000 to 124,999, so the two
    // ranges do not meet. The search texts are made here, outside the timed span.
    for (int i = 0; i < 25000; ++i) {
        ui::BadgeEntry entry;
        entry.participant = QJsonObject { { "id", i } };
        entry.ticket = QJsonObject { { "id", 100000 + i } };
        entry.displayName = QStringLiteral("Participant %1").arg(i);
        texts.append(ui::entrySearchText(entry));
        entries.append(entry);
    }
    for (auto _ : state) {
        // A new model each round, so that setEntries starts from an empty list and not from the
        // previous round's.
        ui::ParticipantListModel model;
        const auto start = Clock::now();
        model.setEntries(entries, texts);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_ListKeysFor25000Entries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this variable when the application is constructed, so it is set first. A platform
    // chosen by the caller is kept; an unset or empty value becomes offscreen, which needs no
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
