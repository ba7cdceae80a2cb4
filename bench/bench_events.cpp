#include "demo-platform/demoplatform.h"
#include "native/httpclient.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "support/stallwatch.h"
#include "support/temphome.h"
#include "ui/events/eventsscreen.h"
#include "ui/screencontext.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace lumbra;

namespace {

const QString MY_EVENTS = QStringLiteral("/events/my-events/");

// One signed-in run against the demo platform: its state, installation and a temporary home.
struct Run {
    test::TempHome home;
    test::FakePlatform platform;
    storage::AppState state;
    Installation installation;

    Run()
        : installation(Installation::fromJson(
            QJsonObject { { "apiBaseUrl", platform.baseUrl() } }, QStringLiteral("installation.json")))
    {
        state.setIsOnline(true);
        state.setAuth(platform.signedIn());
    }

    std::unique_ptr<ui::EventsScreen> screen()
    {
        auto events = std::make_unique<ui::EventsScreen>(ui::ScreenContext { state, installation, nullptr });
        events->resize(1280, 960);
        events->show();
        return events;
    }
};

void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// From the moment the platform answers the first-page request until the screen has painted its 25
// cards: reading the reply, parsing it, caching the page, building the rows and painting them.
void firstPagePainted(benchmark::State &state)
{
    Run run;
    QJsonArray page;
    const QJsonArray all = run.platform.server().data().events;
    for (int i = 0; i < 25; ++i)
        page.append(all.at(all.size() - 1 - i));
    const QByteArray body = QJsonDocument(QJsonObject { { "data", page } }).toJson(QJsonDocument::Compact);
    run.platform.server().script("GET", MY_EVENTS + "*", demo::ScriptedReply(200, body, { { "amount-all", "30" } }));

    QElapsedTimer sinceReply;
    QObject::connect(&run.platform.server(), &demo::DemoPlatform::requestLogged, [&](const demo::LoggedRequest &r) {
        if (r.path == MY_EVENTS)
            sinceReply.start();
    });
    for (auto _ : state) {
        auto screen = run.screen();
        bool painted = false;
        QObject::connect(screen.get(), &ui::EventsScreen::loadingChanged, [&] {
            if (screen->isLoading())
                return;
            screen->repaint();
            state.SetIterationTime(double(sinceReply.nsecsElapsed()) / 1e9);
            painted = true;
        });
        waitUntil([&] { return painted; });
        if (screen->eventCount() != 25)
            state.SkipWithError("the page did not arrive");
    }
}

// Builds the screen on 1,000 cached events (the platform unreachable) and scrolls from the top to
// the bottom in wheel steps, while a 1 ms timer records the longest gap between its ticks: the
// longest time the interface thread could not react.
void cachedThousandStall(benchmark::State &state)
{
    Run run;
    QList<QJsonObject> events;
    const QJsonArray samples = run.platform.server().data().events;
    for (int i = 0; i < 1000; ++i) {
        QJsonObject event = samples.at(i % samples.size()).toObject();
        event.insert("id", 100000 + i);
        events.append(event);
    }
    test::await(storage::saveEvents(run.state.auth()->appId, events));
    run.platform.server().script("GET", MY_EVENTS + "*", demo::ScriptedReply(503, "{}"));
    // The demo platform draws a picture on its first request, on this same thread: draw them all
    // beforehand so that only the screen's own work is measured.
    for (const QJsonValue &sample : samples) {
        const QString image = sample.toObject().value("image").toString();
        if (!image.isEmpty())
            test::await(HttpClient::shared().get(image));
    }

    qint64 worstIdle = 0;
    qint64 worstBuild = 0;
    qint64 worstScroll = 0;
    qint64 worstFrame = 0;
    for (auto _ : state) {
        lumbra::test::StallWatch stalls;

        // The same ticker with nothing to do: what the machine's own scheduling adds to every figure.
        QElapsedTimer idle;
        idle.start();
        waitUntil([&] { return idle.elapsed() >= 500; });
        worstIdle = std::max(worstIdle, stalls.takeLongestNs());

        QElapsedTimer total;
        total.start();
        auto screen = run.screen();
        waitUntil([&] { return !screen->isLoading(); });
        if (screen->eventCount() != 1000) {
            state.SkipWithError("the cached events were not shown");
            break;
        }
        QCoreApplication::processEvents();
        worstBuild = std::max(worstBuild, stalls.takeLongestNs());

        QScrollBar *bar = screen->findChild<QScrollArea *>("eventsScroll")->verticalScrollBar();
        QTimer wheel;
        wheel.setInterval(16);
        // Each step also paints the whole screen at once: the cost of one full frame.
        QObject::connect(&wheel, &QTimer::timeout, [&] {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(bar->value() + 480);
            screen->repaint();
            worstFrame = std::max(worstFrame, frame.nsecsElapsed());
        });
        wheel.start();
        waitUntil([&] { return bar->value() == bar->maximum(); });
        wheel.stop();
        QCoreApplication::processEvents();
        worstScroll = std::max(worstScroll, stalls.takeLongestNs());
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    }
    state.counters["idle_stall_ms"] = double(worstIdle) / 1e6;
    state.counters["build_stall_ms"] = double(worstBuild) / 1e6;
    state.counters["scroll_stall_ms"] = double(worstScroll) / 1e6;
    state.counters["full_frame_ms"] = double(worstFrame) / 1e6;
}

} // namespace

BENCHMARK(firstPagePainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(cachedThousandStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
