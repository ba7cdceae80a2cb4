#include "shots.h"

#include "ui/root/startupindicator.h"
#include "ui/root/updategate.h"

using namespace lumbra;

namespace {

ui::UpdateCheck unsupported(bool withDownload)
{
    ui::UpdateCheck check;
    check.status = ui::UpdateStatus::Unsupported;
    check.currentVersion = QStringLiteral("0.6.0");
    check.minimumVersion = QStringLiteral("1.0.0");
    check.latestVersion = QStringLiteral("1.2.0");
    if (withDownload)
        check.downloadUrl = QStringLiteral("https://downloads.example.com/lumbra-1.2.0.deb");
    return check;
}

} // namespace

static void rootShots()
{
    shots::addShot({ QStringLiteral("gate-download"),
        [](shots::ShotEnv &env) -> QWidget * { return new ui::UpdateGate(env.state, unsupported(true)); } });
    shots::addShot({ QStringLiteral("gate-contact"),
        [](shots::ShotEnv &env) -> QWidget * { return new ui::UpdateGate(env.state, unsupported(false)); } });
    shots::addShot({ QStringLiteral("gate-checking"), [](shots::ShotEnv &env) -> QWidget * {
                        auto *gate = new ui::UpdateGate(env.state, unsupported(true));
                        gate->setChecking(true);
                        return gate;
                    } });
    shots::addShot({ QStringLiteral("startup-indicator"),
        [](shots::ShotEnv &) -> QWidget * { return new ui::StartupIndicator; } });
}

LUMBRA_SHOTS(rootShots)
