/*
 * Times the settings screen's badge preview from a simulated edit to the painted page. Each
 * benchmark passes its edit to changeToPaintedPage, which builds one screen, applies the edit once
 * per iteration and runs the event loop until the preview reports an update. Apart from the
 * timeout only that update ends the wait, so the edits toggle, alternate or step on with the
 * iteration number.
 */
#include "native/installation.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/temphome.h"
#include "ui/preview/badgepreview.h"
#include "ui/screencontext.h"
#include "ui/settings/settingsscreen.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace lumbra;

namespace {

// Gives up after ten seconds without telling the caller, who has to test the condition again where
// it matters, as changeToPaintedPage does.
void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The settings screen in a temporary home, its first preview rendered.
struct Run {
    // Members are destroyed in reverse order: the screen goes first, while the state and
    // installation it was given still exist, and the temporary home goes last.
    test::TempHome home;
    storage::AppState state;
    Installation installation { Installation::fromJson({}, QStringLiteral("installation.json")) };
    std::unique_ptr<ui::SettingsScreen> screen;

    Run()
    {
        test::await(storage::openCache());
        // Stored before the screen is built, so that it opens with this 62 x 100 label.
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        settings.printer.labelType = QStringLiteral("die-cut");
        settings.printer.labelWidth = 62;
        settings.printer.labelHeight = 100;
        state.setBadgeSettings(settings);
        screen = std::make_unique<ui::SettingsScreen>(ui::ScreenContext { state, installation, nullptr });
        screen->resize(1280, 960);
        screen->show();
        // Keeps the first render out of the measured times.
        waitUntil([&] { return screen->preview()->showing() == ui::BadgePreview::Showing::Page; });
    }

    // Searches by type and object name, so the names used below have to match those the screen
    // gives its controls; findChild returns null otherwise.
    template<typename T> T *find(const char *name) const { return screen->findChild<T *>(QLatin1String(name)); }
};

using Change = std::function<void(Run &, int iteration)>;

// From the user's change in one design control until the preview has painted the new page: the
// 80 ms pause of the debounce, the render and the painting. The median and the worst iteration are
// reported, each also without the debounce.
void changeToPaintedPage(benchmark::State &state, const Change &change)
{
    Run run;
    ui::BadgePreview *preview = run.screen->preview();
    std::vector<double> times;
    int iteration = 0;
    for (auto _ : state) {
        QElapsedTimer sinceChange;
        bool painted = false;
        const QMetaObject::Connection done = QObject::connect(preview, &ui::BadgePreview::updated, [&] {
            // repaint() draws before it returns, where update() would only queue the painting and
            // the clock would stop too early.
            preview->repaint();
            times.push_back(double(sinceChange.nsecsElapsed()) / 1e6);
            painted = true;
        });
        // Started ahead of the change, so that handling the click or key counts too.
        sinceChange.start();
        change(run, iteration++);
        waitUntil([&] { return painted; });
        // The slot refers to sinceChange and painted, which end with this iteration, so the
        // connection must not outlive them.
        QObject::disconnect(done);
        // An update alone is not enough, as the preview can be showing something other than a
        // page.
        if (!painted || preview->showing() != ui::BadgePreview::Showing::Page) {
            state.SkipWithError("the preview did not show a page");
            break;
        }
        // The samples are in milliseconds, the library expects seconds: 120 becomes 0.12.
        state.SetIterationTime(times.back() / 1e3);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    // With 30 samples this is index 15, the upper of the two middle values.
    const double median = times.at(times.size() / 2);
    state.counters["median_ms"] = median;
    state.counters["median_after_debounce_ms"] = median - ui::BadgePreview::DEBOUNCE_MS;
    state.counters["worst_ms"] = times.back();
}

void templateCard(benchmark::State &state)
{
    changeToPaintedPage(state, [](Run &run, int i) {
        // Iteration 0 clicks the modern card, 1 the classic one, so two clicks in a row never hit
        // the same card.
        QWidget *card = run.find<QWidget>(i % 2 ? "template-classic" : "template-modern");
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    });
}

void elementSwitch(benchmark::State &state)
{
    changeToPaintedPage(state, [](Run &run, int) {
        auto *box = run.find<QCheckBox>("element-showQrCode");
        // A check box reacts only on its indicator and text, so the click goes near the left edge;
        // the centre of a wide box could miss both.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    });
}

void rotateBox(benchmark::State &state)
{
    changeToPaintedPage(state, [](Run &run, int) {
        auto *box = run.find<QCheckBox>("rotateLabel");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    });
}

void dateFormat(benchmark::State &state)
{
    changeToPaintedPage(state, [](Run &run, int i) {
        auto *formats = run.find<QComboBox>("dateFormat");
        // With four formats the order is 1, 2, 3, 0, 1.
        const int index = (i + 1) % formats->count();
        formats->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated, which is reserved for a user's choice, so it
        // is sent by hand.
        Q_EMIT formats->activated(index);
    });
}

// The custom width emptied and two digits typed in quick succession (well under a millisecond):
// one render after the last keystroke.
void customWidthTyped(benchmark::State &state)
{
    changeToPaintedPage(state, [](Run &run, int i) {
        auto *size = run.find<QComboBox>("labelSize");
        // Picks the last entry only if it is not current yet; where that happens, the step counts
        // towards the iteration's time.
        if (size->currentIndex() != size->count() - 1) {
            size->setCurrentIndex(size->count() - 1);
            Q_EMIT size->activated(size->count() - 1);
        }
        auto *width = run.find<QLineEdit>("customWidth");
        width->setFocus();
        width->selectAll();
        QTest::keyClick(width, Qt::Key_Backspace);
        // Types 70 and 60 in turn, so that the width differs from the one before.
        QTest::keyClicks(width, i % 2 ? QStringLiteral("6") : QStringLiteral("7"));
        QTest::keyClicks(width, QStringLiteral("0"));
    });
}

} // namespace

// Manual time counts only what SetIterationTime is given, which leaves out connecting and
// checking.
BENCHMARK(templateCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(elementSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(rotateBox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(dateFormat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(customWidthTyped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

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
