/*
 * Measures the resident memory that the participants screen takes for a large event. A demo
 * platform is started as a child process, a session is signed in against it in a temporary home,
 * and one screen is opened, painted and closed while the process's resident size is read at four
 * points. The results are the counters; the time column also includes fixed waits.
 */
#include "api/signin.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/temphome.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

using namespace lumbra;

namespace {

constexpr int EVENT_SIZE = 20000;

// Resident memory of this process in MiB, from /proc/self/status.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Zero stands for "no reading", here and when the line is missing.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression line(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    // The kernel gives kB, so 204800 becomes 200 MiB.
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// Resident memory before and after the participants screen has loaded the 20,000-participant event
// (about 30,000 entries) and painted its first rows. The platform runs as a process of its own, so
// that only the program's memory is counted.
void participantsScreenMemory(benchmark::State &state)
{
    // Declared first and so destroyed last, after the app state and the window.
    test::TempHome home;
    QProcess platform;
    platform.setProgram(QStringLiteral(LUMBRA_BINARY_DIR "/tools/demo-platform/demo-platform"));
    platform.setArguments({ QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--large-event-size"),
        QString::number(EVENT_SIZE) });
    platform.start();
    QString origin;
    static const QRegularExpression listening(QStringLiteral("listening on (http://localhost:\\d+)"));
    QByteArray output;
    QElapsedTimer started;
    started.start();
    // Ends when the address is printed, after 60 seconds, or as soon as the child has ended or
    // failed to start.
    while (origin.isEmpty() && started.elapsed() < 60000 && platform.state() != QProcess::NotRunning) {
        platform.waitForReadyRead(100);
        output += platform.readAllStandardOutput();
        // Without a match captured(1) is empty, which keeps the loop going.
        origin = listening.match(QString::fromUtf8(output)).captured(1);
    }
    if (origin.isEmpty()) {
        state.SkipWithError("the demo platform did not start");
        return;
    }

    const Installation installation
        = Installation::fromJson(QJsonObject { { "apiBaseUrl", origin } }, QStringLiteral("installation.json"));
    test::await(storage::openCache());
    storage::AppState appState;
    appState.setIsOnline(true);
    test::await(api::signIn(api::ApiContext { appState, origin }, origin, QStringLiteral("organizer@example.com"),
        QStringLiteral("demo"), std::nullopt));
    if (!appState.auth()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    QWidget window;
    window.resize(1280, 960);
    auto *toasts = new ui::ToastArea(&window);
    window.show();
    // Lets the empty window show and paint, so that its cost falls into the "before" reading.
    settle(300);

    double before = 0;
    double loaded = 0;
    double held = 0;
    double closed = 0;
    qsizetype entries = 0;
    for (auto _ : state) {
        before = residentMiB();
        // The screen has a parent as well as this pointer. Deleting it through the pointer also
        // takes it off the window's list of children, so it is not deleted twice.
        auto screen = std::make_unique<ui::ParticipantsScreen>(ui::ScreenContext { appState, installation, toasts },
            QJsonObject { { "id", 1001 }, { "name", QStringLiteral("Meridel Summit") } }, &window);
        screen->resize(1280, 960);
        QSignalSpy done(screen.get(), &ui::ParticipantsScreen::loaded);
        screen->show();
        // A load that is already over would not emit the signal again, and wait() would sit out
        // its 60 seconds; hence the question to the screen first.
        if (screen->isLoading() && !done.wait(60000)) {
            state.SkipWithError("the list did not load");
            return;
        }
        // The first rows' pictures arrive and are painted.
        settle(1500);
        // Paints at once instead of queueing, so that the next reading includes it.
        screen->repaint();
        loaded = residentMiB();
        // Without the memory the allocator keeps from the load's temporary copies (reply, parse,
        // cache write): what the open screen itself holds.
        malloc_trim(0);
        held = residentMiB();
        entries = screen->model().entries().size();
        screen.reset();
        // Runs what the destruction has posted; the trim that follows makes this reading
        // comparable with the held one.
        settle(300);
        malloc_trim(0);
        closed = residentMiB();
    }
    state.counters["entries"] = double(entries);
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_loaded_MiB"] = loaded;
    // Taken from the untrimmed reading: 190 before and 310 loaded give 120, temporary copies
    // included.
    state.counters["rss_added_MiB"] = loaded - before;
    state.counters["rss_held_trimmed_MiB"] = held;
    state.counters["rss_after_close_MiB"] = closed;
    // On the early returns above, QProcess's destructor kills the child instead.
    platform.terminate();
    platform.waitForFinished(5000);
}

} // namespace

// A second iteration would start from a heap the first has already grown, and would overwrite its
// readings.
BENCHMARK(participantsScreenMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Has to precede the QApplication, which picks its platform plugin when it is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
