#include "demo-platform/sampledata.h"
#include "records/jsonreply.h"
#include "support/async.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// The reply of the participants request for an event with `count` participants, as the demo
// platform sends it: names, positions, companies, pictures and one to three tickets each.
QByteArray participantsReply(int count)
{
    lumbra::demo::DemoDataOptions options;
    options.largeEventSize = count;
    const lumbra::demo::DemoData data = lumbra::demo::generateDemoData(
        options, QStringLiteral("http://localhost:8765"), QDateTime::currentDateTimeUtc());
    return QJsonDocument(data.participants.value(data.largeEventId)).toJson(QJsonDocument::Compact);
}

// The parse itself, as it runs on a worker thread.
void parseParticipants(benchmark::State &state)
{
    const QByteArray body = participantsReply(int(state.range(0)));
    for (auto _ : state) {
        const QJsonValue value = lumbra::records::parseJson(body);
        benchmark::DoNotOptimize(value.toArray().size());
    }
    state.counters["bytes"] = double(body.size());
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}

// The same through the worker pool and back, as the participant request awaits it. Its CPU
// column is the time the awaiting (interface) thread itself spends; the lists are kept until the
// end so that freeing them is not counted.
void parseParticipantsOnPool(benchmark::State &state)
{
    const QByteArray body = participantsReply(int(state.range(0)));
    QList<QJsonValue> kept;
    for (auto _ : state)
        kept.append(lumbra::test::await(lumbra::records::parseJsonOnPool(body)));
    kept.clear();
}

} // namespace

BENCHMARK(parseParticipants)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseParticipantsOnPool)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
