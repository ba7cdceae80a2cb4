/*
 * Runs the print command: turns its arguments and a request file into badges handed to a printer
 * or the PDF viewer, with an exit status of 0, 1 or 2. runPrint parses the options into Overrides,
 * reads the requests and then takes one of two paths. A single request goes through
 * renderAndPrint, which leaves its result in an Outcome; a list goes through printJobs, which cuts
 * it into jobs and renders one ahead. On both paths printerSettings merges stored settings with
 * the overrides, and forLabel then puts in the label of the badge itself. Results go to standard
 * output, messages to standard error.
 */
#include "cli/commands.h"
#include "cli/requestfile.h"

#include "badge/badgedocument.h"
#include "badge/renderer.h"
#include "badge/renderrequestjson.h"
#include "native/base64.h"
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

// Goes to standard output for --help and to standard error after some argument errors, through
// takeRequestPath and readRequestList. The job size of 50 in the text repeats JOB_SIZE, so the two
// must change together.
const char *printUsage
    = "Usage: lumbra-cli print REQUEST.json [--printer NAME]... [--strategy round-robin|duplicate]\n"
      "                        [--copies N]\n"
      "\n"
      "Renders badges as lumbra-cli render does and prints them the way the application does:\n"
      "through QZ Tray on the configured printers (landscape die-cut labels through CUPS first), or\n"
      "in the desktop's PDF viewer when no printer is configured, QZ Tray cannot be reached or every\n"
      "printer failed.\n"
      "\n"
      "REQUEST.json holds one render request, or a list of them (a JSON array, or JSON Lines: one\n"
      "request a line), as lumbra-cli render --help describes. A list is printed in jobs of up to 50\n"
      "badges, one multi-page PDF each, in order; badges of different label sizes or rotation go in\n"
      "jobs of their own. A jammed printer thus loses at most one job. When a job ends in the PDF\n"
      "viewer, the jobs after it are not sent.\n"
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
      "  --strategy S       round-robin (each job to the next printer) or duplicate (to all)\n"
      "  --copies N         copies of each badge (0 counts as 1)\n"
      "  -h, --help         show this text\n"
      "\n"
      "Writes the result as one line of JSON, {\"method\":\"qz\",\"printerNames\":[...]} or\n"
      "{\"method\":\"dialog\"}; for a list one such line per job, with \"first\" (the number of its\n"
      "first request, from 1) and \"count\" (its badges). Warnings go to standard error.\n"
      "\n"
      "Exit status: 0 every badge handed to a printer or the viewer, 1 rendering failed, even the\n"
      "viewer could not be opened, or jobs were left unsent after one went to the viewer, 2 bad\n"
      "arguments or request.\n";

// A jam or a cancelled job loses at most this many badges.
constexpr qsizetype JOB_SIZE = 50;

void fail(const QString &message)
{
    cli::fail("print", message);
}

// Filled by renderAndPrint. Once it completes, exactly one member is set: renderError after a
// failed render, otherwise result. An error's message can be empty, so a failure is told by
// renderError being set, not by its text.
struct Outcome {
    std::optional<printing::PrintResult> result;
    std::optional<QString> renderError;
};

// Options given on the command line. An unset member leaves the stored setting alone, which keeps
// "--copies 0" apart from no --copies at all.
struct Overrides {
    std::optional<QStringList> printerNames;
    std::optional<QString> strategy;
    std::optional<int> copies;
};

// Stored settings with the overrides laid over them. Takes its argument by value because the
// coroutine still reads it after it has been suspended.
QCoro::Task<badge::PrinterSettings> printerSettings(Overrides overrides)
{
    // Stays empty when loading throws. That is no reason to stop: a message is written and the
    // defaults below serve instead.
    std::optional<badge::BadgeSettings> stored;
    try {
        stored = co_await storage::loadBadgeSettings();
    } catch (...) {
        std::fprintf(stderr, "lumbra-cli print: stored badge settings not readable, using the defaults: %s\n",
            qPrintable(describe(std::current_exception())));
    }
    badge::PrinterSettings printer = stored ? stored->printer : badge::DEFAULT_BADGE_SETTINGS.printer;
    // The whole list is replaced, not extended: with A and B stored, "--printer C" leaves C alone.
    if (overrides.printerNames)
        printer.printerNames = *overrides.printerNames;
    if (overrides.strategy)
        printer.printerStrategy = *overrides.strategy;
    if (overrides.copies)
        printer.copies = *overrides.copies;
    co_return printer;
}

// The paper the printer is told of is the badge's own.
badge::PrinterSettings forLabel(badge::PrinterSettings printer, const badge::BadgeRenderRequest &request)
{
    // Settings hold whole millimetres, so a width of 62.4 becomes 62 and 62.5 becomes 63. A
    // request without a height passes on no height rather than 0.
    printer.labelWidth = int(std::lround(request.widthMm));
    printer.labelHeight = request.heightMm ? std::optional<int>(int(std::lround(*request.heightMm))) : std::nullopt;
    printer.rotate = request.rotate;
    return printer;
}

bool sameLabel(const badge::BadgeRenderRequest &a, const badge::BadgeRenderRequest &b)
{
    // Only the three label fields are compared, so the other settings in this blank one play no
    // part.
    const badge::PrinterSettings none;
    const badge::PrinterSettings first = forLabel(none, a);
    const badge::PrinterSettings second = forLabel(none, b);
    return first.labelWidth == second.labelWidth && first.labelHeight == second.labelHeight
        && first.rotate == second.rotate;
}

// Path of a single request. Only rendering errors are caught here; an exception from printing
// leaves the coroutine. The object behind outcome must outlive the task, which runPrint ensures by
// blocking until it is done.
QCoro::Task<> renderAndPrint(badge::BadgeRenderRequest request, Overrides overrides, Outcome *outcome)
{
    QString pdf;
    try {
        // The request is copied rather than moved, as forLabel needs it again after the render.
        pdf = co_await badge::renderBadgeBase64(request);
    } catch (...) {
        outcome->renderError = describe(std::current_exception());
        co_return;
    }
    const badge::PrinterSettings printer = forLabel(co_await printerSettings(std::move(overrides)), request);
    outcome->result = co_await printing::printBadgePdf(pdf, printer);
}

// One PDF's worth of badges. first is the index from 0 of its first request in the whole list;
// users see it counted from 1.
struct Job {
    qsizetype first = 0;
    QList<badge::BadgeRenderRequest> requests;
};

// Consecutive requests of one label, JOB_SIZE at most.
QList<Job> jobsOf(QList<badge::BadgeRenderRequest> requests)
{
    QList<Job> jobs;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // The isEmpty test must come first, as last() needs an element. 120 requests of one label
        // give jobs starting at 0, 50 and 100 with 50, 50 and 20 badges. Labels in the order A, A,
        // B, A give three jobs, because regrouping them would change the printing order.
        if (jobs.isEmpty() || jobs.last().requests.size() == JOB_SIZE
            || !sameLabel(jobs.last().requests.first(), requests[i]))
            jobs.append(Job { i, {} });
        jobs.last().requests.append(std::move(requests[i]));
    }
    return jobs;
}

// Owns its copy of the requests, since the caller still needs the job's own for the label and the
// counts while and after this runs. The result is Base64 text, the form printBadgePdf is given on
// the single path too.
QCoro::Task<QString> renderJob(QList<badge::BadgeRenderRequest> requests)
{
    const QByteArray pdf = co_await badge::renderBadgeDocumentPdf(std::move(requests));
    co_return native::encodeBase64(pdf);
}

// Without a job, as for a single request, the line carries no "first" and "count".
void printLine(const printing::PrintResult &result, const Job *job)
{
    QJsonObject line = result.toJson();
    if (job) {
        line.insert(QStringLiteral("first"), job->first + 1);
        line.insert(QStringLiteral("count"), job->requests.size());
    }
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // Output to a pipe is buffered, so without the flush a reading program would not learn of a
    // job until much later.
    std::fflush(stdout);
}

// Job after job; the next one renders while the one before it prints.
QCoro::Task<int> printJobs(QList<badge::BadgeRenderRequest> requests, Overrides overrides)
{
    // Needs at least one request, as jobs.first() is read below; readRequestList returns no empty
    // list.
    const QList<Job> jobs = jobsOf(std::move(requests));
    const badge::PrinterSettings printer = co_await printerSettings(std::move(overrides));
    // Holds the render of job i at the top of each round. A QCoro::Task starts running when it is
    // created, not when it is awaited, which is what lets rendering overlap with printing.
    std::optional<QCoro::Task<QString>> next = renderJob(jobs.first().requests);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        QString pdf;
        try {
            pdf = co_await std::move(*next);
        } catch (...) {
            // Names the badges from 1: a failure in the second job of 50 reads "badges 51 to 100".
            // Jobs before it have already been printed.
            fail(QStringLiteral("badges %1 to %2: %3")
                     .arg(jobs[i].first + 1)
                     .arg(jobs[i].first + jobs[i].requests.size())
                     .arg(describe(std::current_exception())));
            co_return 1;
        }
        // Drops the finished task before another takes its place; in the last round it stays
        // empty.
        next.reset();
        if (i + 1 < jobs.size())
            next = renderJob(jobs[i + 1].requests);
        const printing::PrintResult result
            = co_await printing::printBadgePdf(pdf, forLabel(printer, jobs[i].requests.first()));
        if (result.failed()) {
            fail(result.error.isEmpty() ? QStringLiteral("printing failed") : result.error);
            co_return 1;
        }
        // Written before the viewer check, so that the job that ended in the viewer is reported as
        // well.
        printLine(result, &jobs[i]);
        if (result.method == QLatin1String("dialog") && i + 1 < jobs.size()) {
            // End of the last job less the start of the next one. With 120 badges and the first
            // job in the viewer: 100 + 20 - 50 = 70 not sent.
            const qsizetype left = jobs.last().first + jobs.last().requests.size() - jobs[i + 1].first;
            // One viewer window, not one per job: the rest waits until the printers are back.
            fail(QStringLiteral("badges %1 to %2 went to the PDF viewer; the %3 after them were not sent")
                     .arg(jobs[i].first + 1)
                     .arg(jobs[i].first + jobs[i].requests.size())
                     .arg(left));
            // The next job is already rendering, so it is awaited before leaving. Its PDF and any
            // error are dropped, because the job will not be printed.
            if (next) {
                try {
                    co_await std::move(*next);
                } catch (...) {
                }
            }
            co_return 1;
        }
    }
    co_return 0;
}

} // namespace

// Every argument and the whole request file are checked before anything is rendered, so status 2
// means that nothing was printed.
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
            // arg still refers to the option after i moves on to the value, so the comparisons
            // below hold.
            const QString value = args[++i];
            if (arg == QLatin1String("--printer")) {
                if (value.isEmpty()) {
                    fail(QStringLiteral("--printer needs a printer name"));
                    return 2;
                }
                // The first --printer creates the list and later ones append to it, keeping the
                // order given.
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
                // toInt also clears ok for a number too large for an int. 0 is let through.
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

    std::optional<RequestList> list = readRequestList("print", printUsage, requestPath);
    if (!list)
        return 2;
    // Template names already checked: 120 badges with the same unknown template give one warning.
    QStringList warned;
    for (const badge::BadgeRenderRequest &request : list->requests) {
        if (!warned.contains(request.templateId)) {
            warned.append(request.templateId);
            warnOnUnknownTemplate("print", request.templateId);
        }
    }

    // As in the application: warnings and errors on standard error, nothing chattier.
    console::install();
    if (!list->single) {
        // Written by the coroutine through a pointer, which stays valid because waitFor returns
        // only when the task has finished.
        int status = 1;
        QCoro::waitFor(
            [](QList<badge::BadgeRenderRequest> requests, Overrides overrides, int *status) -> QCoro::Task<> {
                *status = co_await printJobs(std::move(requests), std::move(overrides));
            }(std::move(list->requests), std::move(overrides), &status));
        return status;
    }
    Outcome outcome;
    QCoro::waitFor(renderAndPrint(std::move(list->requests.first()), std::move(overrides), &outcome));
    // Must be tested before the result is read, since result is empty after a failed render.
    if (outcome.renderError) {
        fail(outcome.renderError->isEmpty() ? QStringLiteral("render failed") : *outcome.renderError);
        return 1;
    }
    if (outcome.result->failed()) {
        fail(outcome.result->error.isEmpty() ? QStringLiteral("printing failed") : outcome.result->error);
        return 1;
    }
    printLine(*outcome.result, nullptr);
    return 0;
}

} // namespace lumbra::cli
