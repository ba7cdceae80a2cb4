// From the root's creation (the state just made, an empty home) to the first paint of the login
// screen, offscreen, against the demo platform. The whole process start, with loading the program
// and its window on a real display, is timed by scripts/measure-startup.

#include "native/installation.h"
#include "storage/appstate.h"
#include "storage/settingsstore.h"
#include "support/fakeplatform.h"
#include "support/temphome.h"
#include "ui/root/applicationroot.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace lumbra;

namespace {

// Ends the loop at the first paint of the watched screen.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QEventLoop &loop) : m_loop(loop) { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop &m_loop;
};

void loginPainted(benchmark::State &state)
{
    test::FakePlatform platform(30);
    for (auto _ : state) {
        test::TempHome home;
        const Installation installation = Installation::fromJson(
            QJsonObject { { "apiBaseUrl", platform.baseUrl() },
                { "updateManifestUrl", platform.baseUrl() + QStringLiteral("/lumbra/manifest.json") },
                { "makerLogoUrl", platform.baseUrl() + QStringLiteral("/assets/maker-logo.png") },
                { "platformUrlPlaceholder", platform.baseUrl() },
                { "emailPlaceholder", QStringLiteral("organizer@example.com") } },
            QStringLiteral("installation.json"));
        QEventLoop loop;
        PaintWatch watch(loop);
        QElapsedTimer timer;
        timer.start();
        storage::AppState appState;
        ui::ApplicationRoot root(appState, installation);
        QObject::connect(&root, &ui::ApplicationRoot::screenChanged, &root, [&root, &watch](ui::Screen screen) {
            if (screen == ui::Screen::Login)
                root.currentScreen()->installEventFilter(&watch);
        });
        root.resize(1280, 960);
        root.show();
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (root.screen() != ui::Screen::Login)
            state.SkipWithError("the login screen was not shown");
        root.hide();
        storage::waitForStoreWrites();
    }
}

} // namespace

BENCHMARK(loginPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
