#include "cli/commands.h"
#include "cli/requestfile.h"

#include "badge/renderer.h"
#include "badge/renderrequestjson.h"
#include "native/console.h"
#include "native/error.h"
#include "printing/printdispatch.h"
#include "storage/settingsstore.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

namespace lumbra::cli {

namespace {

const char *printUsage
    = "Usage: lumbra-cli print REQUEST.json [--printer NAME]... [--strategy round-robin|duplicate]\n"
      "                        [--copies N]\n"
      "\n"
      "Renders one badge as lumbra-cli render does and prints it the way the application does:\n"
      "through QZ Tray on the configured printers (landscape die-cut labels through CUPS first), or\n"
      "in the desktop's PDF viewer when no printer is configured, QZ Tray cannot be reached or every\n"
      "printer failed.\n"
      "\n"
      "QZ Tray (or a stand-in) must be listening first, and the installation file (LUMBRA_INSTALLATION,\n"
      "else installation.json in the configuration folder or /etc/lumbra) must name qzHostNames and the\n"
      "PEM files qzCertificate and qzSigningKey, with which every request to QZ Tray is signed.\n"
      "\n"
      "Printers, strategy and copies come from the stored badge settings (badge-settings.json in the\n"
      "application data folder, only read); the options below replace them. The label size and\n"
      "rotation sent to the printer are those of the request, so that paper and page agree.\n"
      "\n"
      "Options:\n"
      "  --printer NAME     print on NAME; repeat for several printers, in order\n"
      "  --strategy S       round-robin (each badge to the next printer) or duplicate (to all)\n"
      "  --copies N         copies of the badge (0 counts as 1)\n"
      "  -h, --help         show this text\n"
      "\n"
      "Writes the result as one line of JSON, {\"method\":\"qz\",\"printerNames\":[...]} or\n"
      "{\"method\":\"dialog\"}; warnings go to standard error.\n"
      "\n"
      "Exit status: 0 handed to a printer or the viewer, 1 rendering failed or even the viewer could\n"
      "not be opened, 2 bad arguments or request.\n";

void fail(const QString &message)
{
    cli::fail("print", message);
}

struct Outcome {
    std::optional<printing::PrintResult> result;
    std::optional<QString> renderError;
};

struct Overrides {
    std::optional<QStringList> printerNames;
    std::optional<QString> strategy;
    std::optional<int> copies;
};

QCoro::Task<> renderAndPrint(badge::BadgeRenderRequest request, Overrides overrides, Outcome *outcome)
{
    QString pdf;
    try {
        pdf = co_await badge::renderBadgeBase64(request);
    } catch (...) {
        outcome->renderError = describe(std::current_exception());
        co_return;
    }

    std::optional<badge::BadgeSettings> stored;
    try {
        stored = co_await storage::loadBadgeSettings();
    } catch (...) {
        std::fprintf(stderr, "lumbra-cli print: stored badge settings not readable, using the defaults: %s\n",
            qPrintable(describe(std::current_exception())));
    }
    badge::PrinterSettings printer = stored ? stored->printer : badge::DEFAULT_BADGE_SETTINGS.printer;
    if (overrides.printerNames)
        printer.printerNames = *overrides.printerNames;
    if (overrides.strategy)
        printer.printerStrategy = *overrides.strategy;
    if (overrides.copies)
        printer.copies = *overrides.copies;
    printer.labelWidth = int(std::lround(request.widthMm));
    printer.labelHeight = request.heightMm ? std::optional<int>(int(std::lround(*request.heightMm))) : std::nullopt;
    printer.rotate = request.rotate;

    outcome->result = co_await printing::printBadgePdf(pdf, printer);
}

} // namespace

int runPrint(const QStringList &args)
{
    QString requestPath;
    Overrides overrides;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(printUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--printer") || arg == QLatin1String("--strategy")
            || arg == QLatin1String("--copies")) {
            if (i + 1 >= args.size()) {
                fail(arg + QStringLiteral(" needs a value"));
                return 2;
            }
            const QString value = args[++i];
            if (arg == QLatin1String("--printer")) {
                if (value.isEmpty()) {
                    fail(QStringLiteral("--printer needs a printer name"));
                    return 2;
                }
                if (!overrides.printerNames)
                    overrides.printerNames.emplace();
                overrides.printerNames->append(value);
            } else if (arg == QLatin1String("--strategy")) {
                if (value != QLatin1String("round-robin") && value != QLatin1String("duplicate")) {
                    fail(QStringLiteral("--strategy is round-robin or duplicate, not \"%1\"").arg(value));
                    return 2;
                }
                overrides.strategy = value;
            } else {
                bool ok = false;
                const int copies = value.toInt(&ok);
                if (!ok || copies < 0) {
                    fail(QStringLiteral("--copies needs a whole number of 0 or more, not \"%1\"").arg(value));
                    return 2;
                }
                overrides.copies = copies;
            }
        } else if (!takeRequestPath("print", printUsage, arg, requestPath)) {
            return 2;
        }
    }

    std::optional<badge::BadgeRenderRequest> request = readRequestFile("print", printUsage, requestPath);
    if (!request)
        return 2;
    warnOnUnknownTemplate("print", request->templateId);

    // As in the application: warnings and errors on standard error, nothing chattier.
    console::install();
    Outcome outcome;
    QCoro::waitFor(renderAndPrint(std::move(*request), std::move(overrides), &outcome));
    if (outcome.renderError) {
        fail(outcome.renderError->isEmpty() ? QStringLiteral("render failed") : *outcome.renderError);
        return 1;
    }
    if (outcome.result->failed()) {
        fail(outcome.result->error.isEmpty() ? QStringLiteral("printing failed") : outcome.result->error);
        return 1;
    }
    const QByteArray line = QJsonDocument(outcome.result->toJson()).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace lumbra::cli
