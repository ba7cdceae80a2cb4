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
#include "support/stallwatch.h"
#include "support/temphome.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/scanpoller.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace lumbra;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int POLL_MS = 100;
constexpr int EVENT_SIZE = 20000;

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

    // Runs f on the object's thread and waits for its result.
    template<typename F> auto call(F f)
    {
        using Result = std::invoke_result_t<F, T &>;
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(
                &m_context, [&] { f(*m_object); }, Qt::BlockingQueuedConnection);
        } else {
            std::optional<Result> result;
            QMetaObject::invokeMethod(
                &m_context, [&] { result.emplace(f(*m_object)); }, Qt::BlockingQueuedConnection);
            return std::move(*result);
        }
    }
    // For connections made with Qt::DirectConnection (run on the object's thread).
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

double millis(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The participants screen of a 20,000-participant event with scan-to-print on, against the demo
// platform and a QZ Tray stand-in, each on its own thread. The poll interval is short so that a scan
// is picked up at once; the time measured starts when the platform answers the poll.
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
    QString ticketsPath = QStringLiteral("/events/%1/tickets/admin/").arg(data.largeEventId);
    std::unique_ptr<Installation> installation;
    std::unique_ptr<storage::AppState> state;
    std::unique_ptr<QWidget> window;
    ui::ToastArea *toasts = nullptr;
    QJsonObject event;
    std::unique_ptr<ui::ParticipantsScreen> screen;
    bool screenHasNotices = false;
    QList<QJsonObject> unscanned; // valid tickets of the event, not yet used
    std::vector<QJsonObject> ticketHolders; // the participant of each ticket in `unscanned`

    // Answers of the tickets request, in order, with when the platform sent them.
    QMutex mutex;
    std::vector<Clock::time_point> pollReplies;
    std::atomic<int> printFrames { 0 };
    std::atomic<Clock::rep> lastPrintFrame { 0 };

    QString error;

    Rig()
    {
        if (keys.keyPath.isEmpty()) {
            error = QStringLiteral("no QZ Tray keys");
            return;
        }
        QObject::connect(
            platform.object(), &demo::DemoPlatform::requestLogged, platform.object(),
            [this](const demo::LoggedRequest &request) {
                if (request.path != ticketsPath)
                    return;
                QMutexLocker lock(&mutex);
                pollReplies.push_back(Clock::now());
            },
            Qt::DirectConnection);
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

        std::vector<std::pair<QJsonObject, QJsonObject>> candidates;
        for (const QJsonValue &value : data.participants.value(data.largeEventId)) {
            const QJsonObject participant = value.toObject();
            for (const QJsonObject &ticket : records::participantTickets(participant))
                if (!records::isRevoked(ticket) && !records::isScanned(ticket))
                    candidates.emplace_back(ticket, participant);
        }
        // Scanned in no particular order, as people arrive: from anywhere in the list.
        std::shuffle(candidates.begin(), candidates.end(), std::mt19937(20260615));
        for (const auto &[ticket, participant] : candidates) {
            unscanned.append(ticket);
            ticketHolders.push_back(participant);
        }

        window = std::make_unique<QWidget>();
        window->resize(1280, 960);
        toasts = new ui::ToastArea(window.get());
        window->show();
        for (const QJsonValue &value : data.events)
            if (records::idText(value.toObject().value("id")) == data.largeEventId)
                event = value.toObject();
        openScreen(true);
    }

    // The screen with scan-to-print on, the renderer warm (fonts loaded, the event's and theme's
    // pictures in its cache) and every scan from here on new. Without `notices`, the screen has no
    // notification area: what the notices' painting costs shows as the difference.
    void openScreen(bool notices)
    {
        if (screen && screenHasNotices == notices)
            return;
        state->setScanToPrint(false);
        screen = std::make_unique<ui::ParticipantsScreen>(
            ui::ScreenContext { *state, *installation, notices ? toasts : nullptr }, event, window.get());
        screenHasNotices = notices;
        screen->resize(1280, 960);
        screen->scanPoller().setIntervalForTest(POLL_MS);
        QSignalSpy loaded(screen.get(), &ui::ParticipantsScreen::loaded);
        screen->show();
        if (screen->isLoading() && !loaded.wait(60000)) {
            error = QStringLiteral("the list did not load");
            return;
        }
        const auto repliesNow = [this] {
            QMutexLocker lock(&mutex);
            return pollReplies.size();
        };
        const size_t repliesBefore = repliesNow();
        state->setScanToPrint(true);
        // The baseline, then one poll.
        if (!waitUntil([&] { return repliesNow() >= repliesBefore + 2; })) {
            error = QStringLiteral("no polls");
            return;
        }
        const int before = printFrames;
        scan(takeTickets(1));
        if (!waitUntil([&] { return printFrames > before; }))
            error = QStringLiteral("the first scan was not printed");
    }

    ~Rig()
    {
        screen.reset();
        window.reset();
    }

    // The next unused tickets, with the platform's pictures of their holders drawn beforehand: it
    // draws each on its first request, which is the platform's time, not the program's. With
    // `picturesCached` the renderer has them too, as after an earlier badge of the same people.
    QList<QJsonObject> takeTickets(int count, bool picturesCached = false)
    {
        QList<QJsonObject> taken = unscanned.mid(0, count);
        for (int i = 0; i < count; ++i) {
            const QJsonObject &participant = ticketHolders.at(size_t(i));
            for (const QString &url : { records::profilePicture(participant), records::companyLogo(participant) })
                if (!url.isEmpty())
                    test::await(HttpClient::shared().get(url));
            if (picturesCached) {
                badge::BadgeRenderRequest request;
                request.participant = participant;
                test::await(badge::renderBadgeBase64(request));
            }
        }
        unscanned.remove(0, count);
        ticketHolders.erase(ticketHolders.begin(), ticketHolders.begin() + count);
        return taken;
    }

    // Returns when the last scan was made, on the platform's clock: every poll answered after that
    // carries it.
    Clock::time_point scan(const QList<QJsonObject> &tickets)
    {
        Clock::time_point at;
        for (const QJsonObject &ticket : tickets) {
            const QString id = records::idText(ticket.value("id"));
            at = platform.call([&](demo::DemoPlatform &server) {
                server.scanTicket(id);
                return Clock::now();
            });
        }
        return at;
    }

    std::optional<Clock::time_point> firstPollReplyAfter(Clock::time_point moment)
    {
        QMutexLocker lock(&mutex);
        for (const Clock::time_point at : pollReplies)
            if (at > moment)
                return at;
        return std::nullopt;
    }

    Clock::time_point lastFrameAt() const { return Clock::time_point(Clock::duration(lastPrintFrame.load())); }
};

std::unique_ptr<Rig> rig;

Rig *sharedRig(benchmark::State &state, bool notices = true)
{
    if (!rig)
        rig = std::make_unique<Rig>();
    if (rig->error.isEmpty())
        rig->openScreen(notices);
    if (!rig->error.isEmpty()) {
        state.SkipWithError(qPrintable(rig->error));
        return nullptr;
    }
    return rig.get();
}

void reportSpread(benchmark::State &state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.at(samples.size() / 2);
    state.counters["p90_ms"] = samples.at(samples.size() * 9 / 10);
    state.counters["max_ms"] = samples.back();
}

// One ticket scanned: from the platform's answer to the poll that carries it until the signed
// "print" frame of its badge has arrived at QZ Tray (reply read and parsed, ticket matched among
// ~30,000 entries, notice shown, badge rendered, dispatched and signed). First argument 1: the
// holder's pictures are in the renderer's cache; 0: the render fetches them from the platform.
// Second argument 0: the screen has no notification area, so the notice is neither made nor painted.
void pollReplyToPrintFrame(benchmark::State &state)
{
    Rig *run = sharedRig(state, state.range(1) == 1);
    if (!run)
        return;
    std::vector<double> samples;
    for (auto _ : state) {
        const QList<QJsonObject> ticket = run->takeTickets(1, state.range(0) == 1);
        const int before = run->printFrames;
        const Clock::time_point scannedAt = run->scan(ticket);
        if (!waitUntil([&] { return run->printFrames > before; }, 10000)) {
            state.SkipWithError("a scan was not printed");
            return;
        }
        const std::optional<Clock::time_point> replied = run->firstPollReplyAfter(scannedAt);
        if (!replied) {
            state.SkipWithError("no poll answered after the scan");
            return;
        }
        const Clock::duration elapsed = run->lastFrameAt() - *replied;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        samples.push_back(millis(elapsed));
        // Let the job's answer come back before the next scan.
        waitUntil([] { return false; }, 20);
    }
    reportSpread(state, samples);
}

// 200 tickets in one poll reply: every badge printed once, and the longest time the interface
// thread could not react (a 1 ms timer on it records the longest gap between its ticks).
void twoHundredScansInOnePoll(benchmark::State &state)
{
    Rig *run = sharedRig(state);
    if (!run)
        return;
    constexpr int SCANS = 200;
    qint64 worstStall = 0;
    qint64 worstIdle = 0;
    for (auto _ : state) {
        // The reply as the platform would give it had it no limit of 50: newest first.
        const QList<QJsonObject> tickets = run->takeTickets(SCANS);
        QJsonArray reply;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = SCANS - 1; i >= 0; --i) {
            QJsonObject ticket = tickets.at(i);
            ticket.insert("scannedAt", now.addMSecs(i).toString(Qt::ISODateWithMs));
            reply.append(ticket);
        }
        const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);

        lumbra::test::StallWatch stalls;
        // What the machine's own scheduling adds, with the polls going on.
        waitUntil([] { return false; }, 300);
        worstIdle = std::max(worstIdle, stalls.takeLongestNs());

        const int before = run->printFrames;
        const Clock::time_point scriptedAt = Clock::now();
        run->platform.call([&](demo::DemoPlatform &server) {
            server.script("GET", run->ticketsPath, demo::ScriptedReply(200, body, {}, 1));
        });
        if (!waitUntil([&] { return run->printFrames >= before + SCANS; }, 60000)) {
            state.SkipWithError("not every scan was printed");
            return;
        }
        const Clock::time_point lastFrame = run->lastFrameAt();
        worstStall = std::max(worstStall, stalls.takeLongestNs());
        // A few more polls: nothing is printed twice.
        waitUntil([] { return false; }, POLL_MS * 4);
        if (run->printFrames != before + SCANS) {
            state.SkipWithError("a scan was printed twice");
            return;
        }
        const std::optional<Clock::time_point> replied = run->firstPollReplyAfter(scriptedAt);
        state.SetIterationTime(std::chrono::duration<double>(lastFrame - replied.value_or(scriptedAt)).count());
    }
    state.counters["frames"] = SCANS;
    state.counters["stall_ms"] = double(worstStall) / 1e6;
    state.counters["idle_stall_ms"] = double(worstIdle) / 1e6;
}

} // namespace

BENCHMARK(pollReplyToPrintFrame)
    ->Args({ 1, 1 })
    ->Args({ 0, 1 })
    ->Args({ 1, 0 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(twoHundredScansInOnePoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
