#include "demo-platform/sampledata.h"
#include "ui/participants/badgeentries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <vector>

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

// The lists made are kept until the end, so that freeing them (which happens when the screen
// closes, not while it loads) is not counted.
void buildEntries(benchmark::State &state)
{
    const QList<QJsonObject> list = participants(int(state.range(0)));
    std::vector<QList<lumbra::ui::BadgeEntry>> kept;
    for (auto _ : state)
        kept.push_back(lumbra::ui::buildBadgeEntries(list));
    state.counters["entries"] = double(kept.back().size());
}

// What the participants screen does: chunks side by side on the worker pool, search texts included.
void buildListConcurrently(benchmark::State &state)
{
    const QList<QJsonObject> list = participants(int(state.range(0)));
    std::vector<lumbra::ui::BadgeList> kept;
    for (auto _ : state)
        kept.push_back(lumbra::ui::makeBadgeListConcurrently(list).result());
    state.counters["entries"] = double(kept.back().entries.size());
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
