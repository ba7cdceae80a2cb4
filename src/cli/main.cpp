/*
 * Entry point of the command line tool: answers help and version requests itself and hands the
 * rest to the command named first, whose return value becomes the exit status.
 */
#include "cli/commands.h"
#include "native/identity.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char *usage = "Usage: lumbra-cli COMMAND [OPTIONS]\n"
                    "\n"
                    "Commands:\n"
                    "  render REQUEST.json   render a badge, or a list of them, to PDF (see lumbra-cli render --help)\n"
                    "  print REQUEST.json    render badges and print them (see lumbra-cli print --help)\n"
                    "\n"
                    "Options:\n"
                    "  -h, --help            show this text and exit\n"
                    "  --version             show the program's name and version and exit\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The empty list is tested first, because first() needs an element. A call without arguments
    // is a usage error, with the text on stderr and status 2; help that was asked for goes to
    // stdout with status 0.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::fputs(usage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version")) {
        std::printf("lumbra-cli (%s) %s\n", lumbra::identity::productName.data(), lumbra::identity::version.data());
        return 0;
    }
    // Removes the command name, as runRender and runPrint expect only the arguments after it.
    const QString command = args.takeFirst();
    if (command == QLatin1String("render"))
        return lumbra::cli::runRender(args);
    if (command == QLatin1String("print"))
        return lumbra::cli::runPrint(args);
    std::fprintf(stderr, "lumbra-cli: unknown command \"%s\"\n%s", qPrintable(command), usage);
    return 2;
}
