// The onboarding wizard's three steps with their states. QZ Tray is first out of reach (the test
// fails, the printer list loads and comes back empty), then a local stand-in answers (the test
// connects, three printers are listed and two chosen).

#include "shots.h"

#include "ui/wizard/onboardingwizard.h"
#include "ui/wizard/printerstep.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace lumbra;

namespace {

quint16 qzPort()
{
    static const quint16 port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    return port;
}

// The QZ Tray client reads its installation once, at its first connection: point it at a port of
// its own, where nothing listens until the stand-in starts. The file sits beside the tool's demo
// installation, which lasts for the whole run.
void useQzPort(const Installation &installation)
{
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

QProcess *qzStandIn = nullptr;

void stopQzStandIn()
{
    qzStandIn->kill();
    qzStandIn->waitForFinished();
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void startQzStandIn()
{
    if (qzStandIn)
        return;
    qzStandIn = new QProcess(qApp);
    qAddPostRoutine(stopQzStandIn); // ends with the tool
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
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("localhost"), qzPort());
        if (probe.waitForConnected(100))
            return;
        waitMs(20);
    }
    qWarning("screenshots: the QZ Tray stand-in does not listen");
}

void press(QWidget *wizard, const char *name)
{
    if (auto *button = wizard->findChild<QPushButton *>(QLatin1String(name)))
        button->click();
}

ui::OnboardingWizard *wizardAt(shots::ShotEnv &env, ui::WizardStep step)
{
    useQzPort(env.installation);
    QDir(env.homeDir).mkpath(QStringLiteral("Downloads"));
    auto *wizard = new ui::OnboardingWizard(env.context);
    if (step >= ui::WizardStep::Certificate)
        press(wizard, "wizardContinueCert");
    // The way on to the printers is there only after a successful test; pressing it directly
    // shows the step as it would open.
    if (step >= ui::WizardStep::Printers)
        press(wizard, "wizardContinuePrinter");
    return wizard;
}

} // namespace

static void wizardShots()
{
    shots::addShot({ QStringLiteral("wizard-step1"),
        [](shots::ShotEnv &env) -> QWidget * { return wizardAt(env, ui::WizardStep::QzTray); } });

    shots::addShot({ QStringLiteral("wizard-step2-failed"),
        [](shots::ShotEnv &env) -> QWidget * {
            ui::OnboardingWizard *wizard = wizardAt(env, ui::WizardStep::Certificate);
            press(wizard, "wizardTestConnection");
            return wizard;
        },
        3500 });

    shots::addShot({ QStringLiteral("wizard-step3-loading"),
        [](shots::ShotEnv &env) -> QWidget * { return wizardAt(env, ui::WizardStep::Printers); }, 300 });

    shots::addShot({ QStringLiteral("wizard-step3-none"),
        [](shots::ShotEnv &env) -> QWidget * { return wizardAt(env, ui::WizardStep::Printers); }, 3500 });

    shots::addShot({ QStringLiteral("wizard-step2-connected"),
        [](shots::ShotEnv &env) -> QWidget * {
            startQzStandIn();
            ui::OnboardingWizard *wizard = wizardAt(env, ui::WizardStep::Certificate);
            press(wizard, "wizardSaveCertificate");
            press(wizard, "wizardTestConnection");
            return wizard;
        },
        1500 });

    shots::addShot({ QStringLiteral("wizard-step3-several"), [](shots::ShotEnv &env) -> QWidget * {
                        startQzStandIn();
                        ui::OnboardingWizard *wizard = wizardAt(env, ui::WizardStep::Printers);
                        auto *step = qobject_cast<ui::PrinterStep *>(wizard->page());
                        if (step && step->isLoading()) {
                            QEventLoop loop;
                            QObject::connect(step, &ui::PrinterStep::printersLoaded, &loop, &QEventLoop::quit);
                            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                            loop.exec();
                        }
                        const QList<QPushButton *> printers
                            = wizard->findChildren<QPushButton *>(QStringLiteral("wizardPrinter"));
                        if (printers.size() >= 3) {
                            printers[2]->click();
                            printers[0]->click();
                        }
                        return wizard;
                    } });
}
LUMBRA_SHOTS(wizardShots)
