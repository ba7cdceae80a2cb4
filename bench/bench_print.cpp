#include "printing/printdispatch.h"
#include "printing/qzclient.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/standins.h"
#include "support/temphome.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lumbra::printing::PrintDispatcher;
using lumbra::printing::QzClient;
using lumbra::printing::QzConfig;

namespace {

// Keys, a QZ Tray stand-in and a connected client for one benchmark.
struct Rig {
    // Stands before keys, whose initializer needs the path, and so is also removed after the
    // client is gone.
    QTemporaryDir keysDir;
    lumbra::test::QzTestKeys keys = lumbra::test::makeQzTestKeys(keysDir.path());
    lumbra::test::TempHome home;
    lumbra::test::StandIns programs;
    lumbra::test::QzStandIn qz;
    std::unique_ptr<QzClient> client;
    // Built on a reference to the client, so it is declared after it and destroyed before it.
    std::unique_ptr<PrintDispatcher> dispatcher;

    bool start()
    {
        if (keys.keyPath.isEmpty() || !qz.listen())
            return false;
        QzConfig config;
        config.hostNames = { QStringLiteral("localhost") };
        config.ports = { qz.port() };
        config.certificatePath = keys.certificatePath;
        config.signingKeyPath = keys.keyPath;
        client = std::make_unique<QzClient>(config);
        dispatcher = std::make_unique<PrintDispatcher>(*client);
        return lumbra::test::await(client->ensureConnection());
    }
};

// About the size of a rendered badge with its two embedded fonts.
QString badgeLikeBase64()
{
    // Left uninitialized because the loop writes every byte. 61440 bytes become 81920 Base64
    // characters.
    QByteArray bytes(60 * 1024, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(bytes.toBase64());
}

double millis(Clock::duration duration)
{
    // A floating-point duration keeps the fraction: 1250 microseconds give 1.25.
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes the samples by value, so sorting leaves the caller's vector as it was.
void reportSpread(benchmark::State &state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.at(samples.size() / 2);
    // Multiplying before dividing keeps the integer index exact and below the size: 200 samples
    // give 180. Ten give 9, the last one, so there p90 equals the maximum.
    state.counters["p90_ms"] = samples.at(samples.size() * 9 / 10);
    state.counters["max_ms"] = samples.back();
}

// Four printers, each taking 200 ms per job: duplicate should take one job's time, not four.
void BM_DuplicateToFourSlowPrinters(benchmark::State &state)
{
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("QZ Tray stand-in did not start");
        return;
    }
    rig.qz.setPrintDelay(200ms);
    lumbra::badge::PrinterSettings settings;
    for (int i = 1; i <= state.range(0); ++i)
        settings.printerNames.append(QStringLiteral("QL-%1").arg(i));
    settings.printerStrategy = QStringLiteral("duplicate");
    settings.labelWidth = 62;
    settings.labelHeight = 100;
    const QString pdf = badgeLikeBase64();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = lumbra::test::await(rig.dispatcher->printBadgePdf(pdf, settings));
        const auto elapsed = Clock::now() - start;
        // A job that reached fewer printers could look faster than it is, so it ends the benchmark
        // instead of becoming a sample.
        if (result.printerNames.size() != settings.printerNames.size()) {
            state.SkipWithError("not every printer took the job");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        samples.push_back(millis(elapsed));
    }
    reportSpread(state, samples);
}
// The three sizes are meant to be compared: overlapping jobs stay near 200 ms throughout, while
// jobs run one after another would take about 200, 400 and 800 ms.
BENCHMARK(BM_DuplicateToFourSlowPrinters)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// From the dispatch call to the signed "print" frame arriving at QZ Tray, the connection being open.
void BM_CallToPrintFrame(benchmark::State &state)
{
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("QZ Tray stand-in did not start");
        return;
    }
    lumbra::badge::PrinterSettings settings;
    settings.printerNames = { "QL-1", "QL-2" };
    settings.labelWidth = 62;
    settings.labelHeight = 100;
    const QString pdf = badgeLikeBase64();
    Clock::time_point arrived;
    QEventLoop loop;
    // With the loop as context object the connection ends together with the locals the slot refers
    // to.
    QObject::connect(&rig.qz, &lumbra::test::QzStandIn::frameReceived, &loop, [&](const QString &frame) {
        // The signal brings other frames too. The test is on the raw text, so it relies on "call"
        // being the first key the client writes.
        if (frame.startsWith(QLatin1String(R"({"call":"print")"))) {
            arrived = Clock::now();
            loop.quit();
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Kept rather than awaited, so that the clock can stop in the middle of the job;
        // loop.exec() drives it until the slot quits.
        auto job = rig.dispatcher->printBadgePdf(pdf, settings);
        loop.exec();
        state.SetIterationTime(std::chrono::duration<double>(arrived - start).count());
        samples.push_back(millis(arrived - start));
        // Finishes the job outside the measured span and before the next one starts, so that the
        // two do not overlap.
        lumbra::test::await(std::move(job));
    }
    reportSpread(state, samples);
}
BENCHMARK(BM_CallToPrintFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    // The screen position goes into every message, as in the application.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Has to exist before the benchmarks run, as their sockets and event loops depend on it.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
