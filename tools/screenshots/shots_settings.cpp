// The settings screen: the designer for each kind of label (die-cut of a custom size, continuous
// tape, a compact label with its greyed element rows), the printer card with QZ Tray connected
// (found and missing printers) and not connected, and the delete dialog while it deletes and after
// it failed.

#include "shots.h"

#include "native/detach.h"
#include "native/paths.h"
#include "storage/cachedatabase.h"
#include "ui/settings/localdatacard.h"
#include "ui/settings/settingsscreen.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <functional>

using namespace lumbra;

namespace {

using Arrange = std::function<void(badge::PrinterSettings &)>;

QCoro::Task<> openCacheInto(bool *done)
{
    try {
        co_await storage::openCache();
    } catch (const std::exception &) {
    }
    *done = true;
}

void openCacheNow()
{
    bool done = false;
    detach(openCacheInto(&done));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}

// Another program holding the cache for `ms`: a delete waits for it and, after SQLite's busy
// timeout, fails with "database is locked".
void holdCache(int ms)
{
    static int counter = 0;
    const QString name = QStringLiteral("shots-hold-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(paths::appConfigDir()).filePath(QStringLiteral("lumbra.db")));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    QTimer::singleShot(ms, qApp, [name] {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
}

// Scrolls the sections once the screen is laid out, so that the named one is at the top.
void scrollTo(ui::SettingsScreen *screen, const char *objectName)
{
    const QString name = QString::fromLatin1(objectName);
    QTimer::singleShot(150, screen, [screen, name] {
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
        QWidget *target = screen->findChild<QWidget *>(name);
        if (!scroll || !target)
            return;
        // The section's heading sits above its card.
        const int y = target->mapTo(scroll->widget(), QPoint(0, 0)).y() - 56;
        scroll->verticalScrollBar()->setValue(y);
    });
}

ui::SettingsScreen *settingsScreen(shots::ShotEnv &env, bool qzRunning, const Arrange &arrange)
{
    shots::useQzPort(env.installation);
    if (qzRunning)
        shots::startQzStandIn();
    else
        shots::stopQzStandIn();
    badge::BadgeSettings settings = env.state.badgeSettings();
    arrange(settings.printer);
    env.state.setBadgeSettings(settings);
    return new ui::SettingsScreen(env.context);
}

void noChange(badge::PrinterSettings &) { }

void foundAndMissing(badge::PrinterSettings &printer)
{
    printer.printerNames = QStringList { QStringLiteral("Zebra ZD421"), QStringLiteral("Brother QL-820NWB"),
        QStringLiteral("Brother QL-700 (Old Desk)") };
}

void deleteDialogShot(const QString &name, int holdMs, int settleMs)
{
    shots::addShot({ name,
        [holdMs](shots::ShotEnv &env) -> QWidget * {
            openCacheNow();
            ui::SettingsScreen *screen = settingsScreen(env, false, noChange);
            scrollTo(screen, "localDataCard");
            QTimer::singleShot(200, screen, [screen, holdMs] {
                holdCache(holdMs);
                screen->localDataCard()->findChild<QPushButton *>(QStringLiteral("deleteAllData"))->click();
                ui::DeleteDataDialog *dialog = screen->localDataCard()->dialog();
                dialog->findChild<QPushButton *>(QStringLiteral("deleteConfirm"))->click();
            });
            return screen;
        },
        settleMs });
}

} // namespace

static void settingsShots()
{
    shots::addShot({ QStringLiteral("settings-defaults"),
        [](shots::ShotEnv &env) -> QWidget * { return settingsScreen(env, true, noChange); }, 1200 });

    shots::addShot({ QStringLiteral("settings-custom-size"),
        [](shots::ShotEnv &env) -> QWidget * {
            return settingsScreen(env, true, [](badge::PrinterSettings &printer) {
                printer.labelType = QStringLiteral("die-cut");
                printer.labelWidth = 70;
                printer.labelHeight = 85;
                printer.rotate = true;
            });
        },
        1200 });

    shots::addShot({ QStringLiteral("settings-continuous"),
        [](shots::ShotEnv &env) -> QWidget * {
            return settingsScreen(env, true, [](badge::PrinterSettings &printer) {
                printer.labelType = QStringLiteral("continuous");
                printer.labelWidth = 29;
                printer.labelHeight = 60;
            });
        },
        1200 });

    shots::addShot({ QStringLiteral("settings-compact"),
        [](shots::ShotEnv &env) -> QWidget * {
            ui::SettingsScreen *screen = settingsScreen(env, true, [](badge::PrinterSettings &printer) {
                printer.labelType = QStringLiteral("continuous");
                printer.labelHeight = 40;
            });
            scrollTo(screen, "elementSwitches");
            return screen;
        },
        1200 });

    shots::addShot({ QStringLiteral("settings-printers-connected"),
        [](shots::ShotEnv &env) -> QWidget * {
            ui::SettingsScreen *screen = settingsScreen(env, true, foundAndMissing);
            scrollTo(screen, "printerCard");
            return screen;
        },
        1500 });

    shots::addShot({ QStringLiteral("settings-printers-not-connected"),
        [](shots::ShotEnv &env) -> QWidget * {
            ui::SettingsScreen *screen = settingsScreen(env, false, foundAndMissing);
            scrollTo(screen, "printerCard");
            return screen;
        },
        6000 });

    // A small window: the preview stacks under the sections; here the label and the preview's top.
    shots::addShot({ QStringLiteral("settings-800x600"),
        [](shots::ShotEnv &env) -> QWidget * { return settingsScreen(env, true, noChange); }, 1200,
        shots::SMALL_WINDOW });
    shots::addShot({ QStringLiteral("settings-800x600-preview"),
        [](shots::ShotEnv &env) -> QWidget * {
            ui::SettingsScreen *screen = settingsScreen(env, true, noChange);
            scrollTo(screen, "previewColumn");
            return screen;
        },
        1200, shots::SMALL_WINDOW });

    // Held past the busy timeout, so the delete ends (failing) without the state that is gone by then.
    deleteDialogShot(QStringLiteral("settings-delete-busy"), 8000, 800);
    deleteDialogShot(QStringLiteral("settings-delete-failed"), 8000, 6000);
}
LUMBRA_SHOTS(settingsShots)
