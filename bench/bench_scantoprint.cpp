#include "badge/renderer.h"
#include "benchstation.h"
#include "demo-platform/demoplatform.h"
#include "native/httpclient.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/stallwatch.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/scanpoller.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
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

double millis(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The participants screen of a 20,000-participant event with scan-to-print on, against the demo
// platform and a QZ Tray stand-in, each on its own thread. The poll interval is short so that a scan
// is picked up at once; the time measured starts when the platform answers the poll.
struct Rig : bench::BenchStation {
    QString ticketsPath = QStringLiteral("/events/%1/tickets/admin/").arg(data.largeEventId);
    ui::ToastArea *toasts = nullptr;
    QJsonObject event;
    std::unique_ptr<ui::ParticipantsScreen> screen;
    bool screenHasNotices = false;
    QList<QJsonObject> unscanned; // valid tickets of the event, not yet used
    std::vector<QJsonObject> ticketHolders; // the participant of each ticket in `unscanned`

    // Answers of the tickets request, in order, with when the platform sent them.
    QMutex mutex;
    std::vector<Clock::time_point> pollReplies;

    Rig() : BenchStation(EVENT_SIZE)
    {
        if (!error.isEmpty())
            return;
        QObject::connect(
            platform.object(), &demo::DemoPlatform::requestLogged, platform.object(),
            [this](const demo::LoggedRequest &request) {
                if (request.path != ticketsPath)
                    return;
                QMutexLocker lock(&mutex);
                pollReplies.push_back(Clock::now());
            },
            Qt::DirectConnection);
        watchPrintFrames();

        signIn();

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

        toasts = showWindow(true);
        event = largeEvent();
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
        screen
            = test::makeParticipantsScreen({ *state, *installation, notices ? toasts : nullptr }, event, window.get());
        screenHasNotices = notices;
        screen->scanPoller().setIntervalForTest(POLL_MS);
        screen->show();
        if (!test::waitForList(*screen, 60000)) {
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
        if (!bench::waitUntil([&] { return repliesNow() >= repliesBefore + 2; })) {
            error = QStringLiteral("no polls");
            return;
        }
        const int before = printFrames;
        scan(takeTickets(1));
        if (!bench::waitUntil([&] { return printFrames > before; }))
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
        if (!bench::waitUntil([&] { return run->printFrames > before; }, 10000)) {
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
        bench::waitUntil([] { return false; }, 20);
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
        bench::waitUntil([] { return false; }, 300);
        worstIdle = std::max(worstIdle, stalls.takeLongestNs());

        const int before = run->printFrames;
        const Clock::time_point scriptedAt = Clock::now();
        run->platform.call([&](demo::DemoPlatform &server) {
            server.script("GET", run->ticketsPath, demo::ScriptedReply(200, body, {}, 1));
        });
        if (!bench::waitUntil([&] { return run->printFrames >= before + SCANS; }, 60000)) {
            state.SkipWithError("not every scan was printed");
            return;
        }
        const Clock::time_point lastFrame = run->lastFrameAt();
        worstStall = std::max(worstStall, stalls.takeLongestNs());
        // A few more polls: nothing is printed twice.
        bench::waitUntil([] { return false; }, POLL_MS * 4);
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
