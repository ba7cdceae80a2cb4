#include "badge/fitrule.h"
#include "badge/fonts.h"
#include "badge/pdfsurface.h"
#include "badge/renderer.h"
#include "badge/templates.h"
#include "badge/textshaping.h"
#include "support/async.h"
#include "support/badgematrix.h"
#include "support/images.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumbra::badge;
using lumbra::test::await;
using lumbra::test::encoded;

namespace {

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
        result.logo = encoded(logo, "PNG", 85);
        QImage picture(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        result.picture = encoded(picture, "JPEG", 85);
        QImage company(120, 120, QImage::Format_RGB32);
        company.fill(qRgb(15, 118, 110));
        result.companyLogo = encoded(company, "PNG", 85);
        return result;
    }();
    return images;
}

// Serves the sample images on localhost the way the platform's image host would.
QString imageBaseUrl()
{
    static QHttpServer *server = [] {
        auto *server = new QHttpServer;
        server->route(QStringLiteral("/logo.png"),
            [] { return QHttpServerResponse(QByteArray("image/png"), sampleImages().logo); });
        server->route(QStringLiteral("/picture.jpg"),
            [] { return QHttpServerResponse(QByteArray("image/jpeg"), sampleImages().picture); });
        server->route(QStringLiteral("/company.png"),
            [] { return QHttpServerResponse(QByteArray("image/png"), sampleImages().companyLogo); });
        server->listen(QHostAddress::LocalHost, 0);
        return server;
    }();
    return QStringLiteral("http://localhost:%1").arg(server->serverPorts().value(0));
}

// The default 62 x 99 mm Classic portrait badge with logo, picture, company logo and QR code.
BadgeRenderRequest defaultBadge()
{
    const QString images = imageBaseUrl();
    BadgeRenderRequest request;
    request.participant = QJsonObject {
        { "id", 4711 },
        { "firstName", "Jane" },
        { "lastName", "Doe" },
        { "position", "Head of Platform Engineering" },
        { "profilePicture", images + "/picture.jpg" },
        { "company",
            QJsonObject { { "name", "Acme Robotics GmbH" }, { "logo", images + "/company.png" },
                { "type", QJsonObject { { "id", 1 }, { "name", "Startup" } } } } },
    };
    request.event = QJsonObject { { "name", "Meridel Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
    request.mainColor = QStringLiteral("#7c3aed");
    request.logo = images + "/logo.png";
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

// The bytes of the image streams (soft masks included) as embedded.
qint64 imageStreamBytes(const QByteArray &pdf)
{
    static const QRegularExpression imageDictionary(QStringLiteral("<<([^<>]*/Subtype\\s*/Image[^<>]*)>>"));
    static const QRegularExpression length(QStringLiteral("/Length\\s+(\\d+)"));
    qint64 total = 0;
    auto it = imageDictionary.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext())
        total += length.match(it.next().captured(1)).captured(1).toLongLong();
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
    const qint64 images = imageStreamBytes(pdf);
    state.counters["median_ms"] = median(times);
    state.counters["pdf_bytes"] = double(pdf.size());
    state.counters["font_bytes"] = double(fonts);
    state.counters["image_bytes"] = double(images);
    state.counters["overhead_bytes"] = double(pdf.size() - fonts - images);
}
BENCHMARK(BM_WarmRender)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The default badge for someone not rendered before: a name and id of their own, so a QR code of
// their own; the images are the same and come from the cache.
BadgeRenderRequest newParticipantBadge()
{
    static const char *const firstNames[] = { "Jane", "Anna", "Jürgen", "Søren", "Mehmet", "Chiara", "Aiko", "Kwame" };
    static const char *const lastNames[] = { "Doe", "Müller", "Nakamura", "O'Connor", "Kowalski", "Lindqvist" };
    static int next = 100000;
    BadgeRenderRequest request = defaultBadge();
    const int id = next++;
    request.participant.insert("id", id);
    request.participant.insert("firstName", QString::fromUtf8(firstNames[id % 8]));
    request.participant.insert("lastName", QString::fromUtf8(lastNames[id % 6]));
    return request;
}

void BM_NewParticipantRender(benchmark::State &state)
{
    await(renderBadgePdf(newParticipantBadge())); // fills the font and image caches
    std::vector<double> times;
    QByteArray pdf;
    for (auto _ : state) {
        const BadgeRenderRequest request = newParticipantBadge();
        QElapsedTimer timer;
        timer.start();
        pdf = await(renderBadgePdf(request));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    state.counters["median_ms"] = median(times);
    state.counters["pdf_bytes"] = double(pdf.size());
    state.counters["image_bytes"] = double(imageStreamBytes(pdf));
}
BENCHMARK(BM_NewParticipantRender)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same as Base64 text for print dispatch, as every print from the list or a scan asks for it.
void BM_NewParticipantBase64(benchmark::State &state)
{
    await(renderBadgeBase64(newParticipantBadge()));
    std::vector<double> times;
    for (auto _ : state) {
        const BadgeRenderRequest request = newParticipantBadge();
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(await(renderBadgeBase64(request)));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_NewParticipantBase64)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The default badge for a participant whose name Inter cannot set: 0 Chinese, 1 Arabic.
BadgeRenderRequest scriptBadge(int script)
{
    BadgeRenderRequest request = defaultBadge();
    request.participant.insert("firstName", script == 0 ? QStringLiteral("王") : QStringLiteral("محمد"));
    request.participant.insert("lastName", script == 0 ? QStringLiteral("小明") : QStringLiteral("عبد الله"));
    return request;
}

// As BM_WarmRender with the name in another script: shaped, set in a fallback font and subset.
void BM_WarmRenderScript(benchmark::State &state)
{
    const BadgeRenderRequest request = scriptBadge(int(state.range(0)));
    QByteArray pdf = await(renderBadgePdf(request));
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        pdf = await(renderBadgePdf(request));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    state.counters["median_ms"] = median(times);
    state.counters["pdf_bytes"] = double(pdf.size());
    state.SetLabel(state.range(0) == 0 ? "chinese" : "arabic");
}
BENCHMARK(BM_WarmRenderScript)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A new Chinese name on every badge, as at a desk printing a list: nothing of the name is shaped or
// subset before.
void BM_RenderNewChineseNames(benchmark::State &state)
{
    BadgeRenderRequest request = scriptBadge(0);
    await(renderBadgePdf(request));
    std::vector<double> times;
    int serial = 0;
    for (auto _ : state) {
        QString name;
        for (int i = 0; i < 3; ++i)
            name += QChar(0x4E00 + (++serial * 7919) % 20000);
        request.participant.insert("lastName", name);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(await(renderBadgePdf(request)));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_RenderNewChineseNames)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

// N lanes that each render badge after badge, so that N renders are in flight at any time.
QCoro::Task<> renderLane(BadgeRenderRequest request, int count)
{
    for (int i = 0; i < count; ++i)
        benchmark::DoNotOptimize(co_await renderBadgePdf(request));
}

// Badges per second with N renders in flight on the worker pool.
void BM_ConcurrentRenders(benchmark::State &state)
{
    constexpr int perLane = 8;
    const int lanes = int(state.range(0));
    const BadgeRenderRequest request = defaultBadge();
    await(renderBadgePdf(request));
    for (auto _ : state) {
        std::vector<QCoro::Task<>> running;
        running.reserve(size_t(lanes));
        for (int i = 0; i < lanes; ++i)
            running.push_back(renderLane(request, perLane));
        for (auto &lane : running)
            await(std::move(lane));
    }
    state.SetItemsProcessed(state.iterations() * lanes * perLane);
}
BENCHMARK(BM_ConcurrentRenders)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Measures as the PDF surface does and draws nothing, so that only the layout is timed.
class MeasuringSurface : public DrawingSurface {
public:
    double textWidth(const QString &text, FontFace font, double size) const override
    {
        return measureText(text, font, size);
    }
    void drawText(const QString &, FontFace, double, double, double, Rgb) override { }
    void fillRect(double, double, double, double, Rgb) override { }
    void drawLine(double, double, double, double, double, Rgb) override { }
    void drawImage(const EmbeddedImage &, double, double, double, double) override { }
};

struct MatrixCase {
    lumbra::test::MatrixLabel label;
    QString templateId;
    lumbra::test::MatrixData data;
};

double layoutMicros(const MatrixCase &badge, int runs)
{
    MeasuringSurface surface;
    const BadgeDrawContext ctx = lumbra::test::matrixContext(surface, badge.label, badge.data);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(planBadge(ctx, badge.templateId, badge.label.widthMm, badge.label.heightMm));
        times.push_back(timer.nsecsElapsed() / 1e3);
    }
    return median(times);
}

// The badge of the label matrix whose layout takes longest: the most attempts of the fit rule.
const MatrixCase &worstMatrixCase()
{
    static const MatrixCase worst = [] {
        MatrixCase slowest;
        double slowestMicros = -1;
        for (const lumbra::test::MatrixLabel &label : lumbra::test::matrixLabels())
            for (const char *templateId : { "classic", "modern" })
                for (int data = 0; data < 3; ++data) {
                    const MatrixCase badge { label, QString::fromLatin1(templateId), lumbra::test::MatrixData(data) };
                    const double micros = layoutMicros(badge, 15);
                    if (micros > slowestMicros) {
                        slowestMicros = micros;
                        slowest = badge;
                    }
                }
        return slowest;
    }();
    return worst;
}

void benchmarkLayout(benchmark::State &state, const MatrixCase &badge)
{
    MeasuringSurface surface;
    const BadgeDrawContext ctx = lumbra::test::matrixContext(surface, badge.label, badge.data);
    BadgePlan plan;
    for (auto _ : state) {
        plan = planBadge(ctx, badge.templateId, badge.label.widthMm, badge.label.heightMm);
        benchmark::DoNotOptimize(plan);
    }
    state.counters["attempt"] = plan.attempt;
    state.SetLabel(
        QStringLiteral("%1 %2 %3")
            .arg(badge.label.name, badge.templateId, QLatin1String(lumbra::test::MATRIX_DATA_NAMES[int(badge.data)]))
            .toStdString());
}

// The default 62 x 99 mm Classic badge, which fits as designed: the rule measures it once, checks
// it and draws it as it is.
void BM_LayoutThatFits(benchmark::State &state)
{
    benchmarkLayout(state,
        MatrixCase {
            { QStringLiteral("62mm tape"), 62, 99 }, QStringLiteral("classic"), lumbra::test::MatrixData::Typical });
}
BENCHMARK(BM_LayoutThatFits)->Unit(benchmark::kMicrosecond);

// The check alone on that badge: what the rule adds where the badge fits.
void BM_FitCheck(benchmark::State &state)
{
    MeasuringSurface surface;
    const lumbra::test::MatrixLabel label { QStringLiteral("62mm tape"), 62, 99 };
    const BadgeDrawContext ctx = lumbra::test::matrixContext(surface, label, lumbra::test::MatrixData::Typical);
    const BadgePlan plan = planBadge(ctx, QStringLiteral("classic"), 62, 99);
    for (auto _ : state)
        benchmark::DoNotOptimize(planFits(plan, ctx.pageWidth, ctx.pageHeight));
}
BENCHMARK(BM_FitCheck)->Unit(benchmark::kMicrosecond);

// The slowest badge of the label matrix, found by timing them all.
void BM_LayoutWorstCase(benchmark::State &state)
{
    benchmarkLayout(state, worstMatrixCase());
}
BENCHMARK(BM_LayoutWorstCase)->Unit(benchmark::kMicrosecond);

int coldRender()
{
    // The request and the local image server are set up before the clock starts; the render then
    // downloads and decodes the images, loads the fonts and encodes the QR code from nothing.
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
