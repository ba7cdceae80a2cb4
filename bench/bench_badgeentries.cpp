#include "demo-platform/sampledata.h"
#include "ui/participants/badgeentries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

// The participants of the demo platform's large event at the given size: one to three tickets
// each, some personalised, so 20,000 participants make about 30,000 entries.
QList<QJsonObject> participants(int count)
{
    lumbra::demo::DemoDataOptions options;
    options.largeEventSize = count;
    const lumbra::demo::DemoData data = lumbra::demo::generateDemoData(
        options, QStringLiteral("http://localhost:8765"), QDateTime::currentDateTimeUtc());
    // Through JSON text, as the list arrives from the platform.
    const QByteArray body = QJsonDocument(data.participants.value(data.largeEventId)).toJson(QJsonDocument::Compact);
    QList<QJsonObject> out;
    for (const QJsonValue &value : QJsonDocument::fromJson(body).array())
        out.append(value.toObject());
    return out;
}

void buildEntries(benchmark::State &state)
{
    const QList<QJsonObject> list = participants(int(state.range(0)));
    qsizetype entries = 0;
    for (auto _ : state) {
        const QList<lumbra::ui::BadgeEntry> built = lumbra::ui::buildBadgeEntries(list);
        entries = built.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}

// What the participants screen does: chunks side by side on the worker pool, search texts included.
void buildListConcurrently(benchmark::State &state)
{
    const QList<QJsonObject> list = participants(int(state.range(0)));
    qsizetype entries = 0;
    for (auto _ : state) {
        const lumbra::ui::BadgeList built = lumbra::ui::makeBadgeListConcurrently(list).result();
        entries = built.entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
    state.counters["threads"] = double(QThreadPool::globalInstance()->maxThreadCount());
}

// What the list does on one keystroke: the needle against the texts prepared once per list.
void filterOnKeystroke(benchmark::State &state)
{
    const QList<lumbra::ui::BadgeEntry> entries = lumbra::ui::buildBadgeEntries(participants(20000));
    QList<lumbra::ui::EntrySearchText> texts;
    texts.reserve(entries.size());
    for (const lumbra::ui::BadgeEntry &entry : entries)
        texts.append(lumbra::ui::entrySearchText(entry));
    const QString needle = lumbra::ui::searchNeedle(QStringLiteral("leonie"));
    QList<int> rows;
    for (auto _ : state) {
        rows.clear();
        for (int i = 0; i < texts.size(); ++i)
            if (lumbra::ui::matchesSearch(texts.at(i), needle))
                rows.append(i);
        benchmark::DoNotOptimize(rows.size());
    }
    state.counters["entries"] = double(entries.size());
    state.counters["matches"] = double(rows.size());
}

} // namespace

BENCHMARK(buildEntries)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(buildListConcurrently)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(filterOnKeystroke)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
