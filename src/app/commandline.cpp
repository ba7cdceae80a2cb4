#include "app/commandline.h"

#include "native/identity.h"

#include <QByteArrayView>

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
                    "\n"
                    "Qt's own options are given with one dash, for example -platform xcb or -style Fusion.\n"
                    "\n"
                    "The installation (platform address, QZ Tray certificate and key, links) is read from the\n"
                    "file named by LUMBRA_INSTALLATION, else from installation.json in the application\n"
                    "configuration folder (~/.config/com.corvanta.lumbra/), else from\n"
                    "/etc/lumbra/installation.json; lumbra(1) describes every key.\n";

} // namespace

std::optional<int> handleCommandLine(int argc, char **argv)
{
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
        if (arg.startsWith("--")) {
            std::fprintf(stderr, "lumbra: unknown option \"%s\"\nTry \"lumbra --help\".\n", argv[i]);
            return 2;
        }
    }
    return std::nullopt;
}

} // namespace lumbra::app
