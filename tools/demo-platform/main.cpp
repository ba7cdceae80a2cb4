/*
 * Starts a demo event platform on localhost from command line options and keeps it running until
 * the event loop ends. The options are first checked and gathered into one settings object, from
 * which the platform is constructed. It then has to be listening before the scan simulator and the
 * connection refusals are set up and the address is printed, because only then is the port known.
 * Bad numbers end the program with status 2, a port that can't be opened with status 1.
 */
#include "demo-platform/demoplatform.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

using lumbra::demo::DemoPlatform;
using lumbra::demo::DemoPlatformOptions;

namespace {

// Returns the option's value only if it is usable; otherwise it prints the reason and ends the
// process, so callers need no error check. Text that is empty, not a number or too large for an
// int clears ok and is refused just like a value below the minimum.
int intOption(const QCommandLineParser &parser, const QString &name, int minimum)
{
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum) {
        std::fprintf(stderr, "demo-platform: --%s needs a whole number of at least %d\n", qPrintable(name), minimum);
        std::exit(2);
    }
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are drawn with QImage; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is constructed, so the variable has to be set
    // before it. A value already in the environment is kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-platform"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A stand-in event platform on localhost with generated sample data.\n"
                       "It serves the platform configuration (/default.json), login (/login/), token renewal\n"
                       "(/oauth/token/), events, participants, the active theme, scanned tickets and pictures,\n"
                       "all under one address that is both the platform address and the API base address.\n\n"
                       "Accounts (password from --password, default \"demo\"):\n"
                       "  organizer@example.com   signs in with the password alone\n"
                       "  mfa@example.com         also asks for the one-time code from --mfa-code (default 123456)\n\n"
                       "Scan simulator: POST /demo/scan/TICKET_ID scans one ticket, POST /demo/scan?event=ID a\n"
                       "random one; --scan-every N does the latter every N seconds, --scan-burst and --burst-every\n"
                       "add bursts. POST /demo/simulate?every=S&burst=N&burstEvery=S starts (or stops) the same\n"
                       "while running; GET /demo/scans lists every scan so far.\n\n"
                       "The first line on standard output is \"Demo platform listening on http://localhost:PORT\"."));
    parser.addHelpOption();
    // Defaults are given as text and pass through the same conversion and range check as typed
    // values.
    const QList<QCommandLineOption> options {
        { QStringLiteral("port"), QStringLiteral("Port on localhost (0: any free port)."), QStringLiteral("port"),
            QStringLiteral("0") },
        { QStringLiteral("seed"), QStringLiteral("Seed of the sample data."), QStringLiteral("seed"),
            QStringLiteral("20260615") },
        { QStringLiteral("token-lifetime"), QStringLiteral("Seconds until an access token expires (then 401)."),
            QStringLiteral("seconds"), QStringLiteral("900") },
        { QStringLiteral("large-event-size"), QStringLiteral("Participants of the large event (id 1001)."),
            QStringLiteral("count"), QStringLiteral("2400") },
        { QStringLiteral("scan-every"), QStringLiteral("Scan a random valid ticket every N seconds (0: off)."),
            QStringLiteral("seconds"), QStringLiteral("0") },
        { QStringLiteral("scan-burst"), QStringLiteral("With --burst-every: scan this many tickets at once."),
            QStringLiteral("count"), QStringLiteral("0") },
        { QStringLiteral("burst-every"), QStringLiteral("Seconds between two bursts of --scan-burst (0: none)."),
            QStringLiteral("seconds"), QStringLiteral("0") },
        { QStringLiteral("refuse-every"),
            QStringLiteral("Refuse connections for --refuse-for seconds every N seconds (0: never)."),
            QStringLiteral("seconds"), QStringLiteral("0") },
        { QStringLiteral("refuse-for"), QStringLiteral("Seconds each refusal of --refuse-every lasts."),
            QStringLiteral("seconds"), QStringLiteral("20") },
        { QStringLiteral("scan-event"), QStringLiteral("Event whose tickets the simulator scans (default 1001)."),
            QStringLiteral("id"), QString() },
        { QStringLiteral("password"), QStringLiteral("Password of the sample accounts."), QStringLiteral("text"),
            QStringLiteral("demo") },
        { QStringLiteral("mfa-code"), QStringLiteral("One-time code of mfa@example.com."), QStringLiteral("code"),
            QStringLiteral("123456") },
        { QStringLiteral("minimum-version"), QStringLiteral("minimumVersion of the served update manifest."),
            QStringLiteral("version"), QStringLiteral("0.1.0") },
    };
    parser.addOptions(options);
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that were declared above.
    parser.process(app);

    DemoPlatformOptions settings;
    // The value went through an int, so seeds run from 0 to 2147483647 and the cast loses nothing.
    settings.data.seed = quint32(intOption(parser, QStringLiteral("seed"), 0));
    settings.data.largeEventSize = intOption(parser, QStringLiteral("large-event-size"), 0);
    settings.data.password = parser.value(QStringLiteral("password"));
    settings.data.mfaCode = parser.value(QStringLiteral("mfa-code"));
    settings.tokenLifetimeSeconds = intOption(parser, QStringLiteral("token-lifetime"), 1);
    settings.minimumVersion = parser.value(QStringLiteral("minimum-version"));

    DemoPlatform platform(settings);
    const int port = intOption(parser, QStringLiteral("port"), 0);
    // The upper limit is tested before the cast, which would otherwise wrap: 70000 would become
    // port 4464. A result of 0 from listen() means failure, even when port 0 asked for any free
    // port.
    if (port > 65535 || platform.listen(quint16(port)) == 0) {
        std::fprintf(stderr, "demo-platform: cannot listen on localhost port %d\n", port);
        return 1;
    }
    // When --scan-event is not given, an empty id is passed on, not 1001.
    platform.startScanning(intOption(parser, QStringLiteral("scan-every"), 0),
        parser.value(QStringLiteral("scan-event")), intOption(parser, QStringLiteral("scan-burst"), 0),
        intOption(parser, QStringLiteral("burst-every"), 0));
    // An interval of 0 is allowed because it turns refusals off, but a duration has to be at least
    // one second.
    platform.refuseConnections(
        intOption(parser, QStringLiteral("refuse-every"), 0), intOption(parser, QStringLiteral("refuse-for"), 1));

    // Qt::endl also flushes, so a program reading this output through a pipe gets the address at
    // once, although exec() below doesn't return while the server runs.
    QTextStream out(stdout);
    out << "Demo platform listening on " << platform.origin() << Qt::endl;
    out << "appId " << platform.data().appId << ", " << platform.data().events.size() << " events, accounts "
        << "organizer@example.com and mfa@example.com (see --help)" << Qt::endl;
    return app.exec();
}
