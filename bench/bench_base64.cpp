#include "native/base64.h"

#include <benchmark/benchmark.h>

// A badge PDF with its two embedded fonts is a few hundred kilobytes; the decode runs on every print.
static void decodeBadgePdf(benchmark::State &state)
{
    QByteArray bytes(state.range(0), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    const QString text = QString::fromLatin1(bytes.toBase64());
    for (auto _ : state) {
        const auto decoded = lumbra::native::decodeBase64(text);
        benchmark::DoNotOptimize(decoded.bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(decodeBadgePdf)->Arg(64 * 1024)->Arg(512 * 1024)->Unit(benchmark::kMillisecond);

// Every badge printed is encoded once, straight into the text print dispatch takes.
static void encodeBadgePdf(benchmark::State &state)
{
    QByteArray bytes(state.range(0), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    for (auto _ : state)
        benchmark::DoNotOptimize(lumbra::native::encodeBase64(bytes).constData());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(encodeBadgePdf)->Arg(320 * 1024)->Unit(benchmark::kMillisecond);

// What it replaces: Qt's encoder, then widening its bytes to text.
static void encodeBadgePdfThroughQt(benchmark::State &state)
{
    QByteArray bytes(state.range(0), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(bytes.toBase64()).constData());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(encodeBadgePdfThroughQt)->Arg(320 * 1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
