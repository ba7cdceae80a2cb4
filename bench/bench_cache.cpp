/*
 * Times writing 10,000 participant records to the cache database and reading them back, in a
 * temporary home. The save benchmark opens the cache before its loop and files each round under a
 * new number, watching the calling thread for stalls as it waits. The load benchmark saves one
 * list first, then reads it back by the same number.
 */
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/stallwatch.h"
#include "support/temphome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace lumbra::storage;

namespace {

// Ids are fresh UUIDs on each call, while companies repeat after 300: records 0 and 300 both get
// "Company 0" and the same logo.
QList<QJsonObject> participants(int count)
{
    QList<QJsonObject> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        list.append(QJsonObject {
            { "id", id },
            { "firstName", QStringLiteral("First%1").arg(i) },
            { "lastName", QStringLiteral("Lastname-%1").arg(i) },
            { "email", QStringLiteral("person%1@example.org").arg(i) },
            { "position", "Head of Partnerships" },
            { "profilePicture", QStringLiteral("https://cdn.example.org/users/%1/avatar.jpg").arg(id) },
            { "company",
                QJsonObject { { "name", QStringLiteral("Company %1").arg(i % 300) }, { "type", "startup" },
                    { "logo", QStringLiteral("https://cdn.example.org/companies/%1.png").arg(i % 300) } } },
            { "tickets",
                QJsonArray { QJsonObject { { "id", i }, { "valid", true }, { "scannedAt", QJsonValue::Null },
                    { "ticketType", QJsonObject { { "name", "Full Access" }, { "price", 499.0 } } },
                    { "personalization", QJsonObject { { "firstName", QJsonValue::Null } } } } } },
        });
    }
    return list;
}

// Saves 10,000 participant records while a 1 ms timer on the calling thread records the longest gap
// between its ticks: how long the interface thread could not react during the save.
void BM_SaveParticipants10k(benchmark::State &state)
{
    lumbra::test::TempHome home;
    lumbra::test::await(openCache());
    const QList<QJsonObject> records = participants(10000);
    qint64 longestStallNs = 0;
    int round = 0;
    for (auto _ : state) {
        // A new watch per round keeps the gap between two rounds out of the figure; the worst
        // round is kept, so 3, 9 and 4 ms report 9.
        lumbra::test::StallWatch stalls;
        lumbra::test::await(saveParticipants(QStringLiteral("app"), QJsonValue(++round), records));
        longestStallNs = std::max(longestStallNs, stalls.takeLongestNs());
    }
    state.counters["longest_stall_ms"] = double(longestStallNs) / 1e6;
    // A rate counter is divided by the elapsed time: five rounds make 50,000 rows, which over 2 s
    // reads as 25,000 per second.
    state.counters["rows"] = benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time, because the default clock counts the main thread's CPU time and would miss what it
// spends waiting.
BENCHMARK(BM_SaveParticipants10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LoadCachedParticipants10k(benchmark::State &state)
{
    lumbra::test::TempHome home;
    lumbra::test::await(saveParticipants(QStringLiteral("app"), QJsonValue(1), participants(10000)));
    for (auto _ : state) {
        const QList<QJsonObject> loaded = lumbra::test::await(loadCachedParticipants(QJsonValue(1)));
        benchmark::DoNotOptimize(loaded.size());
    }
}
BENCHMARK(BM_LoadCachedParticipants10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
