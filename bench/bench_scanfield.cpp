#include "badge/renderer.h"
#include "demo-platform/demoplatform.h"
#include "native/httpclient.h"
#include "native/installation.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/files.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <random>

using namespace lumbra;
using Clock = std::chrono::steady_clock;

namespace {

// Participants of the event; about 1.3 badge entries each, so the list holds more than 25,000.
constexpr int EVENT_SIZE = 20000;

// An object on a thread of its own, as the platform and QZ Tray live in processes of their own.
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

bool waitUntil(const std::function<bool()> &done, int ms = 30000)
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

// The participants screen of a large event, with the demo platform and a QZ Tray stand-in each on
// a thread of its own. What is measured starts with the scanner's Enter in the search field.
struct Rig {
    test::TempHome home;
    QTemporaryDir keysDir;
    test::QzTestKeys keys = test::makeQzTestKeys(keysDir.path());
    OnThread<demo::DemoPlatform> platform { [] {
        demo::DemoPlatformOptions options;
        options.data.largeEventSize = EVENT_SIZE;
        auto *server = new demo::DemoPlatform(options);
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
    QLineEdit *search = nullptr;
    QList<ui::BadgeEntry> unprinted; // entries with a ticket, in the order they will be scanned
    std::atomic<int> printFrames { 0 };
    std::atomic<Clock::rep> lastPrintFrame { 0 };
    std::vector<double> handlerTimes; // how long the Enter itself held the interface thread
    QString error;

    Rig()
    {
        if (keys.keyPath.isEmpty()) {
            error = QStringLiteral("no QZ Tray keys");
            return;
        }
        QObject::connect(
            qz.object(), &test::QzStandIn::frameReceived, qz.object(),
            [this](const QString &frame) {
                if (!frame.startsWith(QLatin1String(R"({"call":"print")")))
                    return;
                lastPrintFrame = Clock::now().time_since_epoch().count();
                ++printFrames;
            },
            Qt::DirectConnection);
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
        auto *toasts = new ui::ToastArea(window.get());
        window->show();
        QJsonObject event;
        for (const QJsonValue &value : data.events)
            if (records::idText(value.toObject().value("id")) == data.largeEventId)
                event = value.toObject();
        screen = std::make_unique<ui::ParticipantsScreen>(
            ui::ScreenContext { *state, *installation, toasts }, event, window.get());
        screen->resize(1280, 960);
        QSignalSpy loaded(screen.get(), &ui::ParticipantsScreen::loaded);
        screen->show();
        if (screen->isLoading() && !loaded.wait(60000)) {
            error = QStringLiteral("the list did not load");
            return;
        }
        search = screen->findChild<QLineEdit *>(QStringLiteral("participantsSearch"));
        for (const ui::BadgeEntry &entry : screen->model().entries())
            if (entry.ticket)
                unprinted.append(entry);
        // Scanned in no particular order, as people arrive.
        std::shuffle(unprinted.begin(), unprinted.end(), std::mt19937(20261221));
        // The renderer warm (fonts loaded, the event's pictures cached): the first badge of the day.
        scanAndWait(takeEntry(false));
    }

    // The next entry to scan, its holder's pictures drawn by the platform beforehand (its first
    // request for each draws it, which is the platform's time). With `picturesCached` the renderer
    // has them too, as after an earlier badge of the same person.
    ui::BadgeEntry takeEntry(bool picturesCached)
    {
        const ui::BadgeEntry entry = unprinted.takeFirst();
        for (const QString &url :
            { records::profilePicture(entry.participant), records::companyLogo(entry.participant) })
            if (!url.isEmpty())
                test::await(HttpClient::shared().get(url));
        if (picturesCached) {
            badge::BadgeRenderRequest request;
            request.participant = entry.participant;
            test::await(badge::renderBadgeBase64(request));
        }
        return entry;
    }

    // Types the ticket id as a scanner does, then measures from its Enter to the signed print frame.
    std::optional<Clock::duration> scanAndWait(const ui::BadgeEntry &entry)
    {
        search->setText(records::idText(entry.ticket->value("id")));
        const int before = printFrames;
        const Clock::time_point enter = Clock::now();
        QTest::keyClick(search, Qt::Key_Return);
        handlerTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - enter).count());
        if (!waitUntil([&] { return printFrames > before; }, 10000))
            return std::nullopt;
        const Clock::duration elapsed = Clock::time_point(Clock::duration(lastPrintFrame.load())) - enter;
        // The job's answer comes back before the next scan.
        waitUntil([] { return false; }, 20);
        return elapsed;
    }
};

std::unique_ptr<Rig> rig;

// Enter on a scanned ticket id → the signed "print" frame of its badge at QZ Tray (code looked up
// among the list's entries, journal's pending record durable, badge rendered, dispatched and
// signed). Argument 1: the holder's pictures are in the renderer's cache; 0: the render fetches
// them from the platform.
void enterToPrintFrame(benchmark::State &state)
{
    if (!rig)
        rig = std::make_unique<Rig>();
    if (!rig->error.isEmpty()) {
        state.SkipWithError(qPrintable(rig->error));
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const ui::BadgeEntry entry = rig->takeEntry(state.range(0) == 1);
        const std::optional<Clock::duration> elapsed = rig->scanAndWait(entry);
        if (!elapsed) {
            state.SkipWithError("a scanned code was not printed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*elapsed).count());
        samples.push_back(std::chrono::duration<double, std::milli>(*elapsed).count());
    }
    std::sort(samples.begin(), samples.end());
    std::vector<double> handler(rig->handlerTimes.end() - qsizetype(samples.size()), rig->handlerTimes.end());
    std::sort(handler.begin(), handler.end());
    state.counters["enter_handler_ms"] = handler.at(handler.size() / 2);
    state.counters["entries"] = double(rig->screen->model().entries().size());
    state.counters["median_ms"] = samples.at(samples.size() / 2);
    state.counters["p90_ms"] = samples.at(samples.size() * 9 / 10);
    state.counters["max_ms"] = samples.back();
}

} // namespace

BENCHMARK(enterToPrintFrame)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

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
