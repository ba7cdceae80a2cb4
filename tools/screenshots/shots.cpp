#include "shots.h"

#include "printing/qzclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <vector>

namespace lumbra::shots {

namespace {

// Made at first use, because registrations come from the static initialisers of other source
// files, whose order is not fixed. A plain global might not exist yet.
std::vector<ShotFunction> &functions()
{
    static std::vector<ShotFunction> list;
    return list;
}

std::vector<Shot> &shots()
{
    static std::vector<Shot> list;
    return list;
}

quint16 qzPort()
{
    static const quint16 port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    return port;
}

QProcess *qzStandIn = nullptr;

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The QZ Tray client reads its installation once, at its first connection: point it at a port of
// its own, where nothing listens until the stand-in starts. The file sits beside the tool's demo
// installation, which lasts for the whole run.
void useQzPort(const Installation &installation)
{
    // Only the first call writes the file; later calls return at once, whatever installation they
    // pass.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QJsonObject values {
        { "qzHostNames", QJsonArray { QStringLiteral("localhost") } },
        { "qzPorts", QJsonArray { qzPort() } },
        { "qzCertificate", installation.qzCertificatePath() },
        { "qzSigningKey", installation.qzSigningKeyPath() },
    };
    const QString path = QFileInfo(installation.file()).dir().filePath(QStringLiteral("qz-installation.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(values).toJson());
    qputenv("LUMBRA_INSTALLATION", path.toUtf8());
}

void stopQzStandIn()
{
    if (!qzStandIn)
        return;
    qzStandIn->kill();
    // Waits until the process is gone, so that its port is free for the next start.
    qzStandIn->waitForFinished();
    delete qzStandIn;
    // Cleared before the wait below, which runs the event loop for at most 100 × 20 ms, or 2
    // seconds.
    qzStandIn = nullptr;
    // The shared client learns of the closed connection from the event loop; until then it would
    // still call itself connected.
    for (int i = 0; i < 100 && printing::isQzConnected(); ++i)
        waitMs(20);
}

void startQzStandIn()
{
    if (qzStandIn)
        return;
    static const bool endsWithTheTool = [] {
        qAddPostRoutine(stopQzStandIn);
        return true;
    }();
    Q_UNUSED(endsWithTheTool);
    qzStandIn = new QProcess;
    qzStandIn->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../qz-standin/qz-standin"));
    qzStandIn->setArguments({ QStringLiteral("--port"), QString::number(qzPort()), QStringLiteral("--printer"),
        QStringLiteral("Brother QL-820NWB"), QStringLiteral("--printer"), QStringLiteral("Zebra ZD421"),
        QStringLiteral("--printer"), QStringLiteral("DYMO LabelWriter 550 Turbo (Front Desk)") });
    qzStandIn->setStandardOutputFile(QProcess::nullDevice());
    qzStandIn->start();
    if (!qzStandIn->waitForStarted()) {
        qWarning("screenshots: the QZ Tray stand-in did not start");
        return;
    }
    // A started process need not be listening yet, so connections are tried until one succeeds:
    // 100 tries of up to 100 ms with 20 ms between them, about 12 seconds at most.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("localhost"), qzPort());
        if (probe.waitForConnected(100))
            return;
        waitMs(20);
    }
    qWarning("screenshots: the QZ Tray stand-in does not listen");
}

void addShot(Shot shot)
{
    shots().push_back(std::move(shot));
}

bool registerShotFunction(ShotFunction function)
{
    functions().push_back(function);
    // The value serves the LUMBRA_SHOTS macro, which needs something to initialise its static
    // with.
    return true;
}

const std::vector<Shot> &registeredShots()
{
    static const bool ran = [] {
        for (ShotFunction function : functions())
            function();
        return true;
    }();
    Q_UNUSED(ran);
    return shots();
}

} // namespace lumbra::shots
