/*
 * Measures how much resident memory the participants screen takes when 1,000 scanned tickets have
 * to be printed at once. A child process plays the platform and QZ Tray: commands go to its
 * standard input, and its line-by-line answers update the counters that the waits here test. The
 * screen under test runs in this process, on the same thread as the benchmark, so each wait has to
 * keep processing Qt events or nothing would move. One fixture is built on first use, warmed with
 * a single badge and shared by the runs. Memory figures come from /proc, so the program needs
 * Linux.
 */
#include "api/signin.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/files.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/scanpoller.h"
#include "ui/style/theme.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

using namespace lumbra;

namespace {

constexpr int SCANS = 1000;
constexpr int POLL_MS = 100;

// A figure of /proc/self/status in MiB: VmRSS now, VmHWM the peak since the last reset.
double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   204800 kB" gives 204800 / 1024 = 200. A file that can't be opened
    // and a field that isn't found both give 0.
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field)));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

// From here on VmHWM counts from the resident memory of now.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Runs the event loop until `done` holds. The condition is tested before the clock, so one that
// already holds returns true without processing events, and one met during the last round still
// counts as success.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// The condition never holds, so the whole time passes with events being processed; a plain sleep
// would stop the polls and the printing too.
void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The platform and QZ Tray stand-in in a process of their own (bench/burstworld.cpp), read line by line.
class World {
public:
    explicit World(const QString &certificatePath)
    {
        m_process.setProgram(QStringLiteral(LUMBRA_BINARY_DIR "/bench/burst-world"));
        m_process.setArguments({ certificatePath });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start();
        // The port ends the wait, so the helper has to send its "platform" line no later than its
        // "qz" line for origin() to be filled in. A helper that fails to start or exits early ends
        // the wait as well, leaving the port at 0, which the rig takes as failure.
        waitUntil([this] { return m_qzPort != 0 || m_process.state() == QProcess::NotRunning; }, 60000);
    }
    ~World()
    {
        // Closing its input gives the helper an end of file to finish on; it is killed only if it
        // is still there after five seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    QString origin() const { return m_origin; }
    quint16 qzPort() const { return m_qzPort; }
    int jobs() const { return m_jobs; }
    int scanned() const { return m_scanned; }

    void setPrintDelay(int ms)
    {
        // Cleared before the command is written, so that only an answer to this command ends the
        // wait and not the one from an earlier run.
        m_delaySet = false;
        m_process.write("delay " + QByteArray::number(ms) + "\n");
        waitUntil([this] { return m_delaySet; }, 10000);
    }

    void burst(int count)
    {
        // No real count is -1, so the previous result can't pass for this one. Both runs ask for
        // 1,000: without the reset, the second would find the first run's 1000 and go on at once.
        m_scanned = -1;
        m_process.write("burst " + QByteArray::number(count) + "\n");
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        // Output arrives in arbitrary pieces, so only complete lines are taken and the rest waits
        // in the buffer. From "job\nscan" one job is counted and "scan" stays until its remainder
        // comes.
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line == "job")
                ++m_jobs;
            else if (line.startsWith("platform "))
                m_origin = QString::fromUtf8(line.mid(9));
            else if (line.startsWith("qz "))
                m_qzPort = quint16(line.mid(3).toUInt());
            else if (line.startsWith("delay "))
                m_delaySet = true;
            else if (line.startsWith("scanned "))
                m_scanned = line.mid(8).toInt();
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QString m_origin;
    quint16 m_qzPort = 0;
    // A running total since the helper started, never reset; callers compare it with a value they
    // noted earlier.
    int m_jobs = 0;
    int m_scanned = 0;
    bool m_delaySet = false;
};

// The participants screen of the 2,400-participant event with scan-to-print on, one badge printed
// (fonts and the event's logo loaded). The platform and QZ Tray run in a process of their own.
struct Rig {
    test::TempHome home;
    // Has to stay above `keys`, whose initialiser uses this directory's path: members are built in
    // order of declaration.
    QTemporaryDir keysDir;
    test::QzTestKeys keys = test::makeQzTestKeys(keysDir.path());
    std::unique_ptr<World> world;
    std::unique_ptr<Installation> installation;
    storage::AppState appState;
    QWidget window;
    std::unique_ptr<ui::ParticipantsScreen> screen;
    QString error;

    // Failures are left in `error` and end the set-up early, so `world` and `screen` may be null
    // whenever `error` is set.
    Rig()
    {
        if (keys.keyPath.isEmpty()) {
            error = QStringLiteral("no QZ Tray keys");
            return;
        }
        world = std::make_unique<World>(keys.certificatePath);
        if (world->qzPort() == 0) {
            error = QStringLiteral("the platform did not start");
            return;
        }
        const QJsonObject config { { "apiBaseUrl", world->origin() }, { "qzHostNames", QJsonArray { "localhost" } },
            { "qzPorts", QJsonArray { world->qzPort() } }, { "qzCertificate", keys.certificatePath },
            { "qzSigningKey", keys.keyPath } };
        // The QZ Tray client reads the installation file itself.
        const QString file = home.path() + QStringLiteral("/installation.json");
        test::writeFile(file, QJsonDocument(config).toJson());
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        installation = std::make_unique<Installation>(Installation::load());

        test::await(storage::openCache());
        appState.setIsOnline(true);
        test::await(api::signIn(api::ApiContext { appState, world->origin() }, world->origin(),
            QStringLiteral("organizer@example.com"), QStringLiteral("demo"), std::nullopt));
        if (!appState.auth()) {
            error = QStringLiteral("sign-in failed");
            return;
        }
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        settings.printer.printerNames = QStringList { "Door 1" };
        appState.setBadgeSettings(settings);

        window.resize(1280, 960);
        auto *toasts = new ui::ToastArea(&window);
        window.show();
        screen = std::make_unique<ui::ParticipantsScreen>(ui::ScreenContext { appState, *installation, toasts },
            QJsonObject { { "id", 1001 }, { "name", QStringLiteral("Meridel Summit") } }, &window);
        screen->resize(1280, 960);
        screen->scanPoller().setIntervalForTest(POLL_MS);
        // Created before show(), so a signal sent during it is recorded. isLoading() is asked
        // first because wait() returns true only for a further signal, and a list that had already
        // loaded would run into the timeout.
        QSignalSpy loaded(screen.get(), &ui::ParticipantsScreen::loaded);
        screen->show();
        if (screen->isLoading() && !loaded.wait(60000)) {
            error = QStringLiteral("the list did not load");
            return;
        }
        appState.setScanToPrint(true);
        // The baseline and a few polls first.
        settle(1000);
        world->burst(1);
        if (!waitUntil([&] { return world->jobs() == 1; }, 30000))
            error = QStringLiteral("the first scan was not printed");
        settle(1000);
    }

    // The screen goes first, while its parent window and the platform it polls still exist.
    ~Rig()
    {
        screen.reset();
        world.reset();
    }
};

// Filled by the first benchmark run rather than at start-up, because its widgets need the
// QApplication made in main. A rig that failed is kept, so later runs are skipped with the same
// error.
std::unique_ptr<Rig> rig;

// 1,000 tickets of people not printed before in one poll reply: the process's resident memory
// before, at its peak while the badges are rendered and printed (pictures fetched, PDFs made,
// signed and sent), and after. Argument: how long QZ Tray takes over each job, in milliseconds
// (0: it answers at once; a real one takes a while to spool, and badges wait on it meanwhile).
// Run it under `taskset -c 0,1` too: on fewer cores renders queue up behind the downloads.
void thousandScansInOneReply(benchmark::State &state)
{
    if (!rig)
        rig = std::make_unique<Rig>();
    if (!rig->error.isEmpty()) {
        state.SkipWithError(qPrintable(rig->error));
        return;
    }
    World &world = *rig->world;
    world.setPrintDelay(int(state.range(0)));

    double before = 0;
    double peak = 0;
    double after = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Hands free heap pages back to the system, so that memory already released doesn't count
        // as in use. The same is done before the last reading, which keeps the two comparable.
        malloc_trim(0);
        before = statusMiB("VmRSS");
        // Without this the peak would still include building the rig or the previous run.
        if (!resetPeak()) {
            state.SkipWithError("cannot reset the peak of resident memory");
            return;
        }
        // Noted before the burst, since jobs may come in while the scans are still being
        // confirmed. After the warm-up badge it is 1, so the first run waits for 1,001 jobs; the
        // second starts at 1,001 and waits for 2,001.
        const int jobsBefore = world.jobs();
        QElapsedTimer timer;
        timer.start();
        world.burst(SCANS);
        if (!waitUntil([&] { return world.scanned() == SCANS; }, 30000)) {
            state.SkipWithError("the platform did not scan the tickets");
            return;
        }
        if (!waitUntil([&] { return world.jobs() >= jobsBefore + SCANS; }, 600000)) {
            state.SkipWithError("not every scan was printed");
            return;
        }
        // Taken before the settling below, which the benchmark's own time for the iteration does
        // include.
        seconds = double(timer.elapsed()) / 1000;
        peak = statusMiB("VmHWM");
        settle(1000);
        malloc_trim(0);
        after = statusMiB("VmRSS");
    }
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["badges"] = SCANS;
    state.counters["seconds"] = seconds;
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_peak_MiB"] = peak;
    state.counters["rss_peak_added_MiB"] = peak - before;
    state.counters["rss_after_trimmed_MiB"] = after;
}

} // namespace

// Both arguments use the same rig, and each iteration consumes 1,000 fresh tickets: with the
// warm-up scan that makes 2,001. The fixed single iteration keeps the framework from repeating the
// burst to get a steadier time.
BENCHMARK(thousandScansInOneReply)->Arg(0)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // with it no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The global would otherwise outlive `app`, and its widgets must be destroyed while the
    // QApplication still exists.
    rig.reset();
    benchmark::Shutdown();
    return 0;
}
