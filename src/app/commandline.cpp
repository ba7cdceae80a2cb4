/*
 * Reads the program's own options and either prints something and gives an exit status, or fills
 * the start request for the window. Arguments are taken from left to right in one pass, so the
 * first help, version or faulty option decides the outcome. A rule that involves two options is
 * checked after the loop, when both are known. Output goes through C stdio and needs no
 * application object.
 */
#include "app/commandline.h"

#include "native/identity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdio>

namespace lumbra::app {

namespace {

const char *usage = "Usage: lumbra [OPTIONS]\n"
                    "\n"
                    "Prints name badges at the entrance of an event: signs in to the event platform, lists the\n"
                    "events you manage and their participants, and prints badges on label printers through\n"
                    "QZ Tray or CUPS.\n"
                    "\n"
                    "Options:\n"
                    "  -h, --help       show this text and exit\n"
                    "  --version        show the program's name and version and exit\n"
                    "  --open-event ID  once signed in, open the event with this id (one of the events\n"
                    "                   you manage) instead of the list of events\n"
                    "  --scan-to-print  with --open-event: switch scan-to-print on for that event, for a\n"
                    "                   station that runs unattended\n"
                    "\n"
                    "Qt's own options are given with one dash, for example -platform xcb or -style Fusion.\n"
                    "\n"
                    "The installation (platform address, QZ Tray certificate and key, links) is read from the\n"
                    "file named by LUMBRA_INSTALLATION, else from installation.json in the application\n"
                    "configuration folder (~/.config/com.corvanta.lumbra/), else from\n"
                    "/etc/lumbra/installation.json; lumbra(1) describes every key.\n";

// Returns the status so that callers can print and leave in one statement. Errors go to stderr,
// while help and version go to stdout.
int usageError(const QByteArray &message)
{
    std::fputs(("lumbra: " + message + "\nTry \"lumbra --help\".\n").constData(), stderr);
    return 2;
}

} // namespace

std::optional<int> handleCommandLine(int argc, char **argv, ui::StartRequest &request)
{
    // Clears whatever the caller left in the request, so that it holds only what this command line
    // asks.
    request = {};
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", identity::productName.data(), identity::version.data());
            return 0;
        }
        if (arg == "--scan-to-print") {
            request.scanToPrint = true;
            continue;
        }
        if (arg == "--open-event" || arg.startsWith("--open-event=")) {
            QByteArrayView id;
            if (arg == "--open-event") {
                if (i + 1 == argc)
                    return usageError("--open-event needs an event id");
                // Steps over the id, so the loop does not read it as an argument of its own.
                id = QByteArrayView(argv[++i]);
            } else {
                // sizeof counts the closing zero byte, hence the 1: the prefix has 13 characters,
                // and "--open-event=42" leaves "42".
                id = arg.sliced(qsizetype(sizeof("--open-event=") - 1));
            }
            // An id of blanks is refused like a missing one. When the option is repeated, the last
            // id wins.
            request.eventId = QString::fromUtf8(id).trimmed();
            if (request.eventId.isEmpty())
                return usageError("--open-event needs an event id");
            continue;
        }
        // Arguments with one dash and plain words are passed over here and reach QApplication
        // through argv. A Qt option written with two dashes is refused.
        if (arg.startsWith("--"))
            return usageError("unknown option \"" + QByteArray(argv[i]) + "\"");
    }
    // Checked here so that "--scan-to-print --open-event 42" works as well as the other order.
    if (request.scanToPrint && request.eventId.isEmpty())
        return usageError("--scan-to-print needs --open-event");
    return std::nullopt;
}

} // namespace lumbra::app
