// Many badges of the demo's large event into one PDF, beside the one-badge path repeated. The
// images come over HTTP from the demo platform on localhost, as the platform's image host would
// serve them. Run on two cores with `taskset -c 0,1`.
#include "badge/badgedocument.h"
#include "badge/renderer.h"
#include "demo-platform/demoplatform.h"
#include "support/async.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace lumbra::badge;
using lumbra::test::await;

namespace {

// The platform for an event of `size` participants, kept for the run.
lumbra::demo::DemoPlatform &platform(int size)
{
    static std::map<int, std::unique_ptr<lumbra::demo::DemoPlatform>> platforms;
    auto &entry = platforms[size];
    if (!entry) {
        lumbra::demo::DemoPlatformOptions options;
        options.data.largeEventSize = size;
        entry = std::make_unique<lumbra::demo::DemoPlatform>(options);
        entry->listen();
    }
    return *entry;
}

// A badge per participant of the large event, as the participants screen would ask for it.
QList<BadgeRenderRequest> badgesOf(const lumbra::demo::DemoPlatform &platform)
{
    const lumbra::demo::DemoData &data = platform.data();
    QJsonObject event;
    for (const QJsonValue &value : data.events)
        if (lumbra::demo::demoIdText(value.toObject().value("id")) == data.largeEventId)
            event = value.toObject();
    QList<BadgeRenderRequest> requests;
    for (const QJsonValue &participant : data.participants.value(data.largeEventId)) {
        BadgeRenderRequest request;
        request.participant = participant.toObject();
        request.event = event;
        request.mainColor = event.value("colors").toObject().value("mainColor").toString();
        request.logo = event.value("logo").toString();
        request.platformUrl = platform.origin();
        requests.append(request);
    }
    return requests;
}

QList<BadgeRenderRequest> largeEventBadges(int size)
{
    return badgesOf(platform(size));
}

QCoro::Task<qint64> writeDocument(QList<BadgeRenderRequest> requests, QIODevice *device)
{
    BadgeDocumentWriter writer(*device);
    for (BadgeRenderRequest &request : requests)
        co_await writer.add(std::move(request));
    co_await writer.finish();
    co_return writer.bytesWritten();
}

// Counts what is written and keeps nothing.
class NullDevice : public QIODevice {
protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override { return size; }
};

double peakResidentMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

QCoro::Task<> loadImages(QList<BadgeRenderRequest> requests)
{
    for (const BadgeRenderRequest &request : requests)
        for (const QString &url : badgeImageUrls(request))
            co_await loadBadgeImage(url);
}

// The large event as the process has not seen it: the platform on a new port, so every address
// is new, its pictures downloaded before the clock starts. Every picture is then converted and
// embedded for the first time, as in a real run.
struct NewEvent {
    NewEvent()
    {
        lumbra::demo::DemoPlatformOptions options;
        options.data.largeEventSize = 2400;
        platform = std::make_unique<lumbra::demo::DemoPlatform>(options);
        platform->listen();
        requests = badgesOf(*platform);
        await(loadImages(requests));
    }
    std::unique_ptr<lumbra::demo::DemoPlatform> platform;
    QList<BadgeRenderRequest> requests;
};

// 2,400 badges to one PDF in memory.
void BM_LargeEventDocument(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const NewEvent event;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        bytes = await(writeDocument(event.requests, &buffer));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["badges"] = 2400;
    state.counters["pdf_bytes"] = double(bytes);
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}
BENCHMARK(BM_LargeEventDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same badges through the one-badge path, one PDF each, one after the other.
void BM_LargeEventOneBadgeAtATime(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const NewEvent event;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        bytes = 0;
        for (const BadgeRenderRequest &request : event.requests)
            bytes += await(renderBadgePdf(request)).size();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_LargeEventOneBadgeAtATime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// 10,000 badges, each with its own picture, written to a file: the process's peak resident memory
// (the platform and every picture in the image cache included). The pictures download while the
// pages are written, so the time is mostly the in-process platform drawing them.
void BM_TenThousandBadgesMemory(benchmark::State &state)
{
    const QList<BadgeRenderRequest> requests = largeEventBadges(10000);
    state.counters["rss_before_MiB"] = residentMiB();
    QTemporaryDir dir;
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile file(dir.filePath(QStringLiteral("badges.pdf")));
        file.open(QIODevice::WriteOnly);
        QElapsedTimer timer;
        timer.start();
        bytes = await(writeDocument(requests, &file));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["badges"] = double(requests.size());
    state.counters["pdf_bytes"] = double(bytes);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["rss_after_MiB"] = residentMiB();
    state.counters["image_cache_MiB"] = imageCache().keptBytes() / 1048576.0;
}
BENCHMARK(BM_TenThousandBadgesMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
