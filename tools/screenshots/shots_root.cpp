/*
 * Registers screenshots of the update gate, the startup indicator and the installation dialog.
 * Each entry pairs a name with a factory that builds its widget only when called, so registering
 * creates no widgets. The gate entries share one made-up check result, while the dialog entries
 * share a helper that opens the dialog from the event loop, over a page the factory has already
 * returned.
 */
#include "shots.h"

#include "ui/root/installationdialog.h"
#include "ui/root/startupindicator.h"
#include "ui/root/updategate.h"

#include <QTimer>

using namespace lumbra;

namespace {

// The current version 0.6.0 lies below the minimum 1.0.0, in line with the status set here.
// Without a download, downloadUrl keeps its default value.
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
                        // Uses the same check result as gate-download, so the two shots differ
                        // only in the checking state.
                        gate->setChecking(true);
                        return gate;
                    } });
    shots::addShot({ QStringLiteral("startup-indicator"),
        [](shots::ShotEnv &) -> QWidget * { return new ui::StartupIndicator; } });
    // Started without an installation file, or with one that cannot be read. At a real start the
    // dialog stands alone on the desktop; here it is opened over an empty page once that is shown.
    const auto installationShot = [](const QString &name, ui::InstallationProblem problem) {
        // The problem is captured by value because the helper's parameter ends with the helper
        // call.
        shots::addShot({ name, [problem](shots::ShotEnv &env) -> QWidget * {
                            auto *page = new QWidget;
                            const ui::Translator tr = env.context.tr();
                            // With page as context, the callback is dropped if the page is
                            // destroyed first. It copies tr, since the factory's locals are gone
                            // when it runs.
                            QTimer::singleShot(0, page, [page, tr, problem] {
                                auto *dialog = new ui::InstallationDialog(tr, problem, page);
                                dialog->setAttribute(Qt::WA_DeleteOnClose);
                                // open() returns at once, whereas exec() would block inside the
                                // timer callback.
                                dialog->open();
                            });
                            return page;
                        } });
    };
    installationShot(QStringLiteral("installation-missing"),
        { { QStringLiteral("/home/station/.config/com.corvanta.lumbra/installation.json"),
              QStringLiteral("/etc/lumbra/installation.json") },
            {}, {} });
    installationShot(QStringLiteral("installation-unreadable"),
        { {}, QStringLiteral("/etc/lumbra/installation.json"),
            QStringLiteral("/etc/lumbra/installation.json is not a JSON object: unterminated object") });
}

LUMBRA_SHOTS(rootShots)
