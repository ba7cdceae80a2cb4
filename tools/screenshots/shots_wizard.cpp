// The onboarding wizard's three steps with their states. QZ Tray is first out of reach (the test
// fails, the printer list loads and comes back empty), then a local stand-in answers (the test
// connects, three printers are listed and two chosen).

#include "shots.h"

#include "ui/wizard/onboardingwizard.h"
#include "ui/wizard/printerstep.h"

#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

using namespace lumbra;

namespace {

void press(QWidget *wizard, const char *name)
{
    if (auto *button = wizard->findChild<QPushButton *>(QLatin1String(name)))
        button->click();
}

// QZ Tray answers only when `qzRunning`, whatever the shots before started.
ui::OnboardingWizard *wizardAt(shots::ShotEnv &env, ui::WizardStep step, bool qzRunning = false)
{
    shots::useQzPort(env.installation);
    if (qzRunning)
        shots::startQzStandIn();
    else
        shots::stopQzStandIn();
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

    shots::addShot({ QStringLiteral("wizard-step2-800x600"),
        [](shots::ShotEnv &env) -> QWidget * { return wizardAt(env, ui::WizardStep::Certificate); }, 400,
        shots::SMALL_WINDOW });

    shots::addShot({ QStringLiteral("wizard-step3-loading"),
        [](shots::ShotEnv &env) -> QWidget * { return wizardAt(env, ui::WizardStep::Printers); }, 300 });

    shots::addShot({ QStringLiteral("wizard-step3-none"),
        [](shots::ShotEnv &env) -> QWidget * { return wizardAt(env, ui::WizardStep::Printers); }, 3500 });

    shots::addShot({ QStringLiteral("wizard-step2-connected"),
        [](shots::ShotEnv &env) -> QWidget * {
            ui::OnboardingWizard *wizard = wizardAt(env, ui::WizardStep::Certificate, true);
            press(wizard, "wizardSaveCertificate");
            press(wizard, "wizardTestConnection");
            return wizard;
        },
        1500 });

    shots::addShot({ QStringLiteral("wizard-step3-several"), [](shots::ShotEnv &env) -> QWidget * {
                        ui::OnboardingWizard *wizard = wizardAt(env, ui::WizardStep::Printers, true);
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
