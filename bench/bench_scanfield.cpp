#include "badge/renderer.h"
#include "benchstation.h"
#include "demo-platform/demoplatform.h"
#include "native/httpclient.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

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

// The participants screen of a large event, with the demo platform and a QZ Tray stand-in each on
// a thread of its own. What is measured starts with the scanner's Enter in the search field.
struct Rig : bench::BenchStation {
    std::unique_ptr<ui::ParticipantsScreen> screen;
    QLineEdit *search = nullptr;
    QList<ui::BadgeEntry> unprinted; // entries with a ticket, in the order they will be scanned
    std::vector<double> handlerTimes; // how long the Enter itself held the interface thread

    Rig() : BenchStation(EVENT_SIZE)
    {
        if (!error.isEmpty())
            return;
        watchPrintFrames();
        signIn();

        ui::ToastArea *toasts = showWindow(true);
        screen = test::makeParticipantsScreen({ *state, *installation, toasts }, largeEvent(), window.get());
        screen->show();
        if (!test::waitForList(*screen, 60000)) {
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
        if (!bench::waitUntil([&] { return printFrames > before; }, 10000))
            return std::nullopt;
        const Clock::duration elapsed = lastFrameAt() - enter;
        // The job's answer comes back before the next scan.
        bench::waitUntil([] { return false; }, 20);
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
    if (!lumbra::bench::rigReady(rig, state))
        return;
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
