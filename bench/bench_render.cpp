#include "badge/pdfsurface.h"
#include "badge/renderer.h"
#include "support/async.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumbra::badge;
using lumbra::test::await;

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

QString dataUrl(const QByteArray &bytes, const char *mediaType)
{
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(mediaType)) + QString::fromLatin1(bytes.toBase64());
}

struct SampleImages {
    QByteArray logo;
    QByteArray picture;
    QByteArray companyLogo;
};

const SampleImages &sampleImages()
{
    static const SampleImages images = [] {
        SampleImages result;
        QImage logo(360, 120, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        for (int y = 10; y < 110; ++y)
            for (int x = 10; x < 350; ++x)
                logo.setPixel(x, y, qRgba(124, 58, 237, (x + y) % 255));
        result.logo = encoded(logo, "PNG");
        QImage picture(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        result.picture = encoded(picture, "JPEG");
        QImage company(120, 120, QImage::Format_RGB32);
        company.fill(qRgb(15, 118, 110));
        result.companyLogo = encoded(company, "PNG");
        return result;
    }();
    return images;
}

// The default 62 x 99 mm Classic portrait badge with logo, picture, company logo and QR code.
BadgeRenderRequest defaultBadge()
{
    const SampleImages &images = sampleImages();
    BadgeRenderRequest request;
    request.participant = QJsonObject {
        { "id", 4711 },
        { "firstName", "Jane" },
        { "lastName", "Doe" },
        { "position", "Head of Platform Engineering" },
        { "profilePicture", dataUrl(images.picture, "image/jpeg") },
        { "company",
            QJsonObject { { "name", "Acme Robotics GmbH" }, { "logo", dataUrl(images.companyLogo, "image/png") },
                { "type", QJsonObject { { "id", 1 }, { "name", "Startup" } } } } },
    };
    request.event = QJsonObject { { "name", "Meridel Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
    request.mainColor = QStringLiteral("#7c3aed");
    request.logo = dataUrl(images.logo, "image/png");
    request.config.showCompanyLogo = true;
    request.platformUrl = QStringLiteral("https://events.example.com");
    return request;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Sizes of what the badge must carry anyway: both deflated fonts and the image streams as embedded.
qint64 requiredBytes(const QByteArray &pdf)
{
    qint64 total = 0;
    static const QRegularExpression lengths(QStringLiteral("/Length (\\d+)"));
    // Every stream but the page content and the two ToUnicode maps is a font or an image; those
    // three are what the overhead allowance covers, so they are counted as overhead here.
    const QString text = QString::fromLatin1(pdf);
    auto it = lengths.globalMatch(text);
    QList<qint64> streams;
    while (it.hasNext())
        streams.append(it.next().captured(1).toLongLong());
    std::sort(streams.begin(), streams.end());
    for (qsizetype i = 3; i < streams.size(); ++i)
        total += streams[i];
    return total;
}

void BM_WarmRender(benchmark::State &state)
{
    const BadgeRenderRequest request = defaultBadge();
    QByteArray pdf = await(renderBadgePdf(request)); // fills the font, image and QR caches
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        pdf = await(renderBadgePdf(request));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    const qint64 fonts
        = pdfFontProgram(FontFace::Regular).deflated.size() + pdfFontProgram(FontFace::Bold).deflated.size();
    const qint64 required = requiredBytes(pdf);
    state.counters["median_ms"] = median(times);
    state.counters["pdf_bytes"] = double(pdf.size());
    state.counters["font_bytes"] = double(fonts);
    state.counters["image_bytes"] = double(required - fonts);
    state.counters["overhead_bytes"] = double(pdf.size() - required);
}
BENCHMARK(BM_WarmRender)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One render in a fresh process, fonts and images loaded from nothing; the child reports its time.
void BM_ColdRenderFreshProcess(benchmark::State &state)
{
    std::vector<double> times;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMBRA_BENCH_COLD_RENDER"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(30000);
        const double ms = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble();
        if (ms <= 0) {
            state.SkipWithError("the cold render child failed");
            return;
        }
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_ColdRenderFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Badges per second with N renders in flight at once on the worker pool.
void BM_ConcurrentRenders(benchmark::State &state)
{
    const int inFlight = int(state.range(0));
    const BadgeRenderRequest request = defaultBadge();
    await(renderBadgePdf(request));
    for (auto _ : state) {
        std::vector<QCoro::Task<QByteArray>> renders;
        renders.reserve(size_t(inFlight));
        for (int i = 0; i < inFlight; ++i)
            renders.push_back(renderBadgePdf(request));
        for (auto &render : renders)
            benchmark::DoNotOptimize(await(std::move(render)));
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}
BENCHMARK(BM_ConcurrentRenders)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int coldRender()
{
    // The request (with its sample images) is built before the clock starts; the render then loads
    // the fonts, decodes the images and encodes the QR code from nothing.
    const BadgeRenderRequest request = defaultBadge();
    QElapsedTimer timer;
    timer.start();
    const QByteArray pdf = await(renderBadgePdf(request));
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!pdf.startsWith("%PDF"))
        return 1;
    std::printf("%.3f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("LUMBRA_BENCH_COLD_RENDER"))
        return coldRender();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
