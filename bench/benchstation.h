#pragma once

#include "demo-platform/demoplatform.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/participantsfixture.h"
#include "ui/widgets/toasts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace lumbra::bench {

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

// Runs the interface thread's events until done() or `ms` have passed; whether done() came true.
inline bool waitUntil(const std::function<bool()> &done, int ms = 30000)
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

// What a benchmark of the participants screen stands on: the demo platform, its large event of
// `largeEventSize` participants (0: the demo's own size), and a QZ Tray stand-in offering
// "Door 1", each on a thread of its own; a temporary home with the signing keys, and the station
// once signed in to them. `error` says what could not be set up.
struct BenchStation {
    using Clock = std::chrono::steady_clock;

    explicit BenchStation(int largeEventSize = 0)
        : platform { [largeEventSize] {
              demo::DemoPlatformOptions options;
              if (largeEventSize > 0)
                  options.data.largeEventSize = largeEventSize;
              auto *server = new demo::DemoPlatform(options);
              server->listen();
              return server;
          } }
    {
        if (keys.keyPath.isEmpty())
            error = QStringLiteral("no QZ Tray keys");
    }

    // The installation and the signed-in, online state.
    void signIn()
    {
        const quint16 qzPort = qz.call([](test::QzStandIn &standIn) { return standIn.port(); });
        installation = test::writeStationInstallation(home, origin, qzPort, keys);
        state = test::stationState(platform.call([](demo::DemoPlatform &server) { return test::demoSignIn(server); }));
    }

    // Counts the "print" frames that reach QZ Tray, on its thread, and notes when the last came.
    void watchPrintFrames()
    {
        QObject::connect(
            qz.object(), &test::QzStandIn::frameReceived, qz.object(),
            [this](const QString &frame) {
                if (!frame.startsWith(QLatin1String(R"({"call":"print")")))
                    return;
                lastPrintFrame = Clock::now().time_since_epoch().count();
                ++printFrames;
            },
            Qt::DirectConnection);
    }
    Clock::time_point lastFrameAt() const { return Clock::time_point(Clock::duration(lastPrintFrame.load())); }

    // The station's 1280 × 960 window, shown; its notification area when asked for one, else null.
    ui::ToastArea *showWindow(bool withToasts)
    {
        window = std::make_unique<QWidget>();
        window->resize(1280, 960);
        ui::ToastArea *toasts = withToasts ? new ui::ToastArea(window.get()) : nullptr;
        window->show();
        return toasts;
    }

    QJsonObject largeEvent() const { return test::eventWithId(data.events, data.largeEventId); }

    test::TempHome home;
    QTemporaryDir keysDir;
    test::QzTestKeys keys = test::makeQzTestKeys(keysDir.path());
    OnThread<demo::DemoPlatform> platform;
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
    std::atomic<int> printFrames { 0 };
    std::atomic<Clock::rep> lastPrintFrame { 0 };
    QString error;
};

// Makes the benchmark's rig on first use; false, with the benchmark skipped, when it could not be set up.
template<typename Rig> bool rigReady(std::unique_ptr<Rig> &rig, benchmark::State &state)
{
    if (!rig)
        rig = std::make_unique<Rig>();
    if (rig->error.isEmpty())
        return true;
    state.SkipWithError(qPrintable(rig->error));
    return false;
}

} // namespace lumbra::bench
