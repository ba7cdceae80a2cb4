#include "demo-platform/demoplatform.h"
#include "native/installation.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/printjournal.h"
#include "support/async.h"
#include "support/files.h"
#include "support/qzstandin.h"
#include "support/stallwatch.h"
#include "support/temphome.h"
#include "ui/participants/bulkprintdialog.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace lumbra;
using Clock = std::chrono::steady_clock;

namespace {

// An object that lives on a thread of its own, as the platform and QZ Tray live in processes of
// their own: their work then does not count against the interface thread.
template<typename T> class OnThread {
public:
    template<typename Make> explicit OnThread(Make make)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context, [&] { m_object.reset(make()); }, Qt::BlockingQueuedConnection);
    }
    ~OnThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [&] { m_object.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    OnThread(const OnThread &) = delete;
    OnThread &operator=(const OnThread &) = delete;

    template<typename F> auto call(F f)
    {
        std::optional<std::invoke_result_t<F, T &>> result;
        QMetaObject::invokeMethod(
            &m_context, [&] { result.emplace(f(*m_object)); }, Qt::BlockingQueuedConnection);
        return std::move(*result);
    }
    T *object() const { return m_object.get(); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<T> m_object;
};

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Notes when a widget is next painted.
class PaintWatch : public QObject {
public:
    std::optional<Clock::time_point> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted)
            painted = Clock::now();
        return QObject::eventFilter(watched, event);
    }
};

// The participants screen of the demo's large event (2,400 participants) against the demo platform
// and a QZ Tray stand-in, each on its own thread.
struct Rig {
    test::TempHome home;
    QTemporaryDir keysDir;
    test::QzTestKeys keys = test::makeQzTestKeys(keysDir.path());
    OnThread<demo::DemoPlatform> platform { [] {
        auto *server = new demo::DemoPlatform(demo::DemoPlatformOptions {});
        server->listen();
        return server;
    } };
    OnThread<test::QzStandIn> qz { [] {
        auto *standIn = new test::QzStandIn();
        standIn->listen();
        standIn->setPrinters(nlohmann::ordered_json::array({ "Door 1" }));
        return standIn;
    } };
    demo::DemoData data = platform.call([](demo::DemoPlatform &server) { return server.data(); });
    QString origin = platform.call([](demo::DemoPlatform &server) { return server.origin(); });
    std::unique_ptr<Installation> installation;
    std::unique_ptr<storage::AppState> state;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ui::ParticipantsScreen> screen;
    std::atomic<int> printFrames { 0 };
    QString error;

    Rig()
    {
        if (keys.keyPath.isEmpty()) {
            error = QStringLiteral("no QZ Tray keys");
            return;
        }
        QObject::connect(
            qz.object(), &test::QzStandIn::printReceived, qz.object(), [this] { ++printFrames; }, Qt::DirectConnection);
        const quint16 qzPort = qz.call([](test::QzStandIn &standIn) { return standIn.port(); });
        const QJsonObject config { { "apiBaseUrl", origin }, { "qzHostNames", QJsonArray { "localhost" } },
            { "qzPorts", QJsonArray { qzPort } }, { "qzCertificate", keys.certificatePath },
            { "qzSigningKey", keys.keyPath } };
        const QString file = home.path() + QStringLiteral("/installation.json");
        test::writeFile(file, QJsonDocument(config).toJson());
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        installation = std::make_unique<Installation>(Installation::load());

        test::await(storage::openCache());
        state = std::make_unique<storage::AppState>();
        state->setIsOnline(true);
        const QString user = data.accounts.first().username;
        const QString access = platform.call([&](demo::DemoPlatform &server) { return server.issueAccessToken(user); });
        const QString refresh
            = platform.call([&](demo::DemoPlatform &server) { return server.issueRefreshToken(user); });
        state->setAuth(records::AuthRecord { access, refresh, data.appId, origin });
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        settings.printer.printerNames = QStringList { "Door 1" };
        state->setBadgeSettings(settings);

        window = std::make_unique<QWidget>();
        window->resize(1280, 960);
        window->show();
        QJsonObject event;
        for (const QJsonValue &value : data.events)
            if (records::idText(value.toObject().value("id")) == data.largeEventId)
                event = value.toObject();
        screen = std::make_unique<ui::ParticipantsScreen>(
            ui::ScreenContext { *state, *installation, nullptr }, event, window.get());
        screen->resize(1280, 960);
        QSignalSpy loaded(screen.get(), &ui::ParticipantsScreen::loaded);
        screen->show();
        if (screen->isLoading() && !loaded.wait(60000))
            error = QStringLiteral("the list did not load");
    }

    ~Rig()
    {
        screen.reset();
        window.reset();
    }
};

std::unique_ptr<Rig> rig;

// "Print all…" for every badge of the event, by last name, through the dispatch in jobs of 50 to
// QZ Tray: from pressing start to the progress being painted, the longest time the interface thread
// could not react during the whole run (a 1 ms timer on it records the longest gap between its
// ticks), and the run's time. The first run fetches the badges' pictures from the platform, the
// second finds them in the renderer's cache; the figures are the worse of the two.
void printAllOfTheLargeEvent(benchmark::State &state)
{
    if (!rig)
        rig = std::make_unique<Rig>();
    if (!rig->error.isEmpty()) {
        state.SkipWithError(qPrintable(rig->error));
        return;
    }
    qint64 worstStall = 0;
    qint64 worstIdle = 0;
    double firstProgressMs = 0;
    qsizetype badges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::await(storage::PrintJournal::shared().remove());
        state.ResumeTiming();
        QTest::mouseClick(rig->screen->findChild<QPushButton *>("bulkPrintButton"), Qt::LeftButton);
        auto *dialog = rig->screen->findChild<ui::BulkPrintDialog *>("bulkPrintDialog");
        if (!dialog) {
            state.SkipWithError("no dialog");
            return;
        }
        badges = dialog->chosenBadges().size();
        auto *progress = dialog->findChild<QLabel *>("bulkProgressText");
        PaintWatch paints;
        progress->installEventFilter(&paints);
        const int framesBefore = rig->printFrames;
        lumbra::test::StallWatch stalls;
        // What the machine's own scheduling adds, with the dialog open and nothing running.
        waitUntil([] { return false; }, 300);
        worstIdle = std::max(worstIdle, stalls.takeLongestNs());

        const Clock::time_point pressed = Clock::now();
        QTest::mouseClick(dialog->findChild<QPushButton *>("bulkStart"), Qt::LeftButton);
        auto *done = dialog->findChild<QPushButton *>("bulkDone");
        if (!waitUntil([&] { return done->isVisible(); }, 600000)) {
            state.SkipWithError("the run did not end");
            return;
        }
        const Clock::time_point ended = Clock::now();
        worstStall = std::max(worstStall, stalls.takeLongestNs());
        if (!paints.painted || rig->printFrames - framesBefore != int(ui::splitIntoJobs(badges).size())) {
            state.SkipWithError("not every job was sent");
            return;
        }
        firstProgressMs
            = std::max(firstProgressMs, std::chrono::duration<double, std::milli>(*paints.painted - pressed).count());
        state.SetIterationTime(std::chrono::duration<double>(ended - pressed).count());
        done->click();
        waitUntil([] { return false; }, 50);
    }
    state.counters["badges"] = double(badges);
    state.counters["stall_ms"] = double(worstStall) / 1e6;
    state.counters["idle_stall_ms"] = double(worstIdle) / 1e6;
    state.counters["first_progress_ms"] = firstProgressMs;
}

} // namespace

BENCHMARK(printAllOfTheLargeEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    rig.reset();
    benchmark::Shutdown();
    return 0;
}
