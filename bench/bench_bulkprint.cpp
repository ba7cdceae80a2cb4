#include "benchstation.h"
#include "demo-platform/demoplatform.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/printjournal.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/stallwatch.h"
#include "ui/participants/bulkprintdialog.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace lumbra;
using Clock = std::chrono::steady_clock;

namespace {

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
struct Rig : bench::BenchStation {
    std::unique_ptr<ui::ParticipantsScreen> screen;
    std::atomic<int> printsReceived { 0 };

    Rig()
    {
        if (!error.isEmpty())
            return;
        QObject::connect(
            qz.object(), &test::QzStandIn::printReceived, qz.object(), [this] { ++printsReceived; },
            Qt::DirectConnection);
        signIn();

        showWindow(false);
        screen = test::makeParticipantsScreen({ *state, *installation, nullptr }, largeEvent(), window.get());
        screen->show();
        if (!test::waitForList(*screen, 60000))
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
    if (!lumbra::bench::rigReady(rig, state))
        return;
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
        const int framesBefore = rig->printsReceived;
        lumbra::test::StallWatch stalls;
        // What the machine's own scheduling adds, with the dialog open and nothing running.
        bench::waitUntil([] { return false; }, 300);
        worstIdle = std::max(worstIdle, stalls.takeLongestNs());

        const Clock::time_point pressed = Clock::now();
        QTest::mouseClick(dialog->findChild<QPushButton *>("bulkStart"), Qt::LeftButton);
        auto *done = dialog->findChild<QPushButton *>("bulkDone");
        if (!bench::waitUntil([&] { return done->isVisible(); }, 600000)) {
            state.SkipWithError("the run did not end");
            return;
        }
        const Clock::time_point ended = Clock::now();
        worstStall = std::max(worstStall, stalls.takeLongestNs());
        if (!paints.painted || rig->printsReceived - framesBefore != int(ui::splitIntoJobs(badges).size())) {
            state.SkipWithError("not every job was sent");
            return;
        }
        firstProgressMs
            = std::max(firstProgressMs, std::chrono::duration<double, std::milli>(*paints.painted - pressed).count());
        state.SetIterationTime(std::chrono::duration<double>(ended - pressed).count());
        done->click();
        bench::waitUntil([] { return false; }, 50);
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
