// Renders every registered shot offscreen at 1280 × 960, in English and German, into
// OUTPUT_DIR/<name>-<language>.png.

#include "shots.h"

#include "demo-platform/demoplatform.h"
#include "ui/style/theme.h"
#include "ui/widgets/colorscheme.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace lumbra;

namespace {

// Reports only. Whether the failure is counted or ends the run is up to the caller.
void fail(const QString &message)
{
    std::fprintf(stderr, "screenshots: %s\n", qPrintable(message));
}

// Waits by running the event loop, not by sleeping, so that timers, network replies and repaints
// go on meanwhile. With 0 it gives events that are already due a chance to run.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// HOME and the XDG folders point into `home`, so every shot starts with nothing stored.
void useHome(const QString &home)
{
    // A program given TMPDIR expects the folder to exist; the XDG folders are only named here and
    // left to whoever writes to them.
    QDir(home).mkpath(QStringLiteral("tmp"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toUtf8());
}

// The demo installation for the platform at `url`, with a fresh QZ Tray certificate and key.
std::optional<Installation> makeInstallation(const QString &dir, const QString &url)
{
    QProcess script;
    script.start(QStringLiteral(LUMBRA_SOURCE_DIR "/scripts/make-demo-installation"), { dir, url });
    // Blocks for up to a minute. A script that did not start, ran too long or ended with an error
    // all lead here, with whatever it wrote to standard error.
    if (!script.waitForFinished(60000) || script.exitCode() != 0) {
        fail(QStringLiteral("make-demo-installation failed: ") + QString::fromLocal8Bit(script.readAllStandardError()));
        return std::nullopt;
    }
    QFile file(dir + QStringLiteral("/installation.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Installation::fromJson(QJsonDocument::fromJson(file.readAll()).object(), file.fileName());
}

// The shot's widget with every other window it opened (dialogs) drawn over it where they stand.
QImage photograph(QWidget *widget, const QSize &size, const QList<QWidget *> &before)
{
    // The rectangle has the shot's size, not the widget's, so a widget that grew larger is cropped
    // and each picture keeps its announced size. RGB32 has no transparency, which makes the
    // picture opaque.
    QImage image = widget->grab(QRect(QPoint(0, 0), size)).toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Windows that existed before the shot was built belong to something else, and tooltips
        // are left out.
        if (top == widget || before.contains(top) || !top->isVisible() || top->windowType() == Qt::ToolTip)
            continue;
        // Moves from screen to picture coordinates: with the widget at (100, 50), a dialog at
        // (400, 300) is drawn at (300, 250). What lies outside the picture is clipped.
        painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
    }
    return image;
}

// Hides and does not delete, because a dialog may belong to the shot's widget, which deletes it in
// its turn. One that has no owner stays hidden and is in the next shot's `before` list.
void closeWindowsOpenedSince(const QList<QWidget *> &before)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (!before.contains(top) && top->isVisible())
            top->hide();
}

// Null until the new handler has been installed; a message that comes in that moment goes straight
// to standard error.
QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform says for every window what it cannot do (size hints, raising, grabbing the
// keyboard); that is no news.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_standardHandler)
        g_standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Prepares the environment before QApplication exists, starts one demo platform for the whole run,
// and then gives each shot and language its own home, state and widget. A picture that fails is
// counted and the run goes on. The exit code is 2 for wrong usage, 1 for a failed start or any
// failed picture, otherwise 0.
int main(int argc, char **argv)
{
    // One screen larger than the shots, so that pop-ups and dialogs are placed as on a desktop.
    QTemporaryDir runtime;
    const QString screens = runtime.filePath(QStringLiteral("screens.json"));
    {
        // The inner block closes the file, and so writes it out, before Qt reads it.
        QFile config(screens);
        const QJsonObject screen { { QStringLiteral("name"), QStringLiteral("shots") }, { QStringLiteral("x"), 0 },
            { QStringLiteral("y"), 0 }, { QStringLiteral("width"), 1920 }, { QStringLiteral("height"), 1200 },
            { QStringLiteral("logicalDpi"), 96 }, { QStringLiteral("logicalBaseDpi"), 96 },
            { QStringLiteral("dpr"), 1 } };
        const QJsonObject settings { { QStringLiteral("windowFrameMargins"), false },
            { QStringLiteral("screens"), QJsonArray { screen } } };
        if (config.open(QIODevice::WriteOnly))
            config.write(QJsonDocument(settings).toJson());
    }
    // QApplication loads the platform plugin in its constructor, so a later change would have no
    // effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        // The XDG rules ask for a runtime folder that only its owner can enter, and Qt warns about
        // other permissions.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    // Installed before QApplication, so that notes from the plugin's start pass through it as
    // well.
    g_standardHandler = qInstallMessageHandler(quietOffscreenNotes);
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A leading dash, as in --help, shows the usage instead of making a folder of that name.
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr,
            "usage: lumbra-screenshots OUTPUT_DIR [NAME_PART...]\n"
            "Renders every shot (or those whose name contains a NAME_PART) in en and de.\n");
        return 2;
    }
    const QString outDir = args.first();
    const QStringList only = args.mid(1);
    if (!QDir().mkpath(outDir)) {
        fail(QStringLiteral("cannot create ") + outDir);
        return 1;
    }

    ui::applyTheme(app);
    // Fixed, so that the pictures do not follow the colour scheme of the desktop they are made on.
    ui::DesktopAppearance::instance().setScheme(ui::ColorScheme::Light);

    // Holds the demo installation and the homes of all shots, and is removed when main returns.
    QTemporaryDir run;
    demo::DemoPlatform platform;
    if (!run.isValid() || platform.listen() == 0) {
        fail(QStringLiteral("cannot start the demo platform"));
        return 1;
    }
    const QString platformUrl = platform.origin();
    const auto installationTemplate = makeInstallation(run.filePath(QStringLiteral("installation")), platformUrl);
    if (!installationTemplate)
        return 1;

    int written = 0, failed = 0;
    for (const shots::Shot &shot : shots::registeredShots()) {
        if (!only.isEmpty()
            && std::none_of(only.begin(), only.end(), [&](const QString &part) { return shot.name.contains(part); }))
            continue;
        for (const QString &language : { QStringLiteral("en"), QStringLiteral("de") }) {
            // Declared before `state`, because locals are destroyed in reverse order: the state
            // goes first, and its folder after it.
            QTemporaryDir home(run.filePath(QStringLiteral("home-XXXXXX")));
            // Changes the environment of the whole process, so it has to come before the state is
            // created.
            useHome(home.path());
            // A copy for each picture, so that what one shot changes in it does not reach the
            // next.
            Installation installation = *installationTemplate;
            auto state = std::make_unique<storage::AppState>();
            state->setLanguage(language);
            // Holds references to `state` and `installation`, so a shot may use it only until this
            // pass of the loop ends.
            shots::ShotEnv env { *state, installation, ui::ScreenContext { *state, installation, nullptr }, language,
                platformUrl, home.path() };

            // Listed before build(), so that a dialog opened while building already counts as the
            // shot's own.
            const QList<QWidget *> before = QApplication::topLevelWidgets();
            QWidget *widget = shot.build(env);
            const QString file = QStringLiteral("%1/%2-%3.png").arg(outDir, shot.name, language);
            if (!widget) {
                fail(shot.name + QStringLiteral(": no widget"));
                ++failed;
                continue;
            }
            widget->resize(shot.size);
            widget->show();
            widget->activateWindow();
            settle(shot.settleMs);
            // A screen that needs more room than the window has would be cut off for a user too.
            if (widget->width() > shot.size.width() || widget->height() > shot.size.height())
                fail(QStringLiteral("%1-%2: needs %3 × %4, more than %5 × %6")
                         .arg(shot.name, language)
                         .arg(widget->width())
                         .arg(widget->height())
                         .arg(shot.size.width())
                         .arg(shot.size.height()));
            // An oversized screen is reported above but still saved, and does not count as failed.
            if (photograph(widget, shot.size, before).save(file)) {
                ++written;
            } else {
                fail(QStringLiteral("cannot write ") + file);
                ++failed;
            }
            closeWindowsOpenedSince(before);
            delete widget;
            // Deletes now what was handed to deleteLater(), while the state and the installation
            // such objects may refer to still exist. The settle(0) after it lets remaining
            // callbacks run for the same reason.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle(0);
        }
    }
    std::printf("screenshots: wrote %d files to %s\n", written, qPrintable(QDir(outDir).absolutePath()));
    return failed == 0 ? 0 : 1;
}
