/*
 * Renders one badge or a list of badges to a PDF, written to a file or standard output, as binary
 * or Base64. runRender parses the arguments, reads the requests, applies a template override and
 * then picks how to produce the output. A single badge or Base64 text is built in memory and
 * written at the end; a binary list is streamed page by page to its device. The coroutines render
 * and renderList hand failures back through an exception_ptr, which stays null on success and
 * which reportFailure turns into a message and status 1.
 */
#include "cli/commands.h"
#include "cli/requestfile.h"

#include "badge/badgedocument.h"
#include "badge/renderer.h"
#include "badge/renderrequestjson.h"
#include "native/error.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <exception>

namespace lumbra::cli {

namespace {

// Goes to standard output for --help and to standard error after some argument errors, through
// takeRequestPath and readRequestList.
const char *renderUsage
    = "Usage: lumbra-cli render REQUEST.json [-o OUT.pdf] [--base64] [--template ID]\n"
      "\n"
      "Renders one badge to a one-page PDF, or a list of badges to one PDF of a page per badge.\n"
      "\n"
      "REQUEST.json holds one badge render request as a JSON object with the members participant,\n"
      "event, mainColor, logo, config, dateFormat, widthMm, heightMm, platformUrl, blackAndWhite,\n"
      "rotate, personalization, language and templateId; a missing member takes its default\n"
      "(62 mm continuous tape, the default element switches, colour, not rotated, \"en\", \"classic\").\n"
      "A member it does not know is named in a warning and ignored. Images given as URLs are loaded\n"
      "as the program would load them; data URLs work offline. \"-\" reads standard input.\n"
      "\n"
      "For many badges, REQUEST.json holds a JSON array of such objects, or JSON Lines: one request\n"
      "object a line, blank lines skipped. They become one PDF with a page per request, in order,\n"
      "each page of its own label size and rotation, the fonts and shared images embedded once.\n"
      "A request or line that is not valid stops the command before anything is written; the\n"
      "error names it (\"request 3\" in an array, \"line 3\" in JSON Lines). A badge whose image\n"
      "cannot be loaded is drawn without it, with a warning.\n"
      "\n"
      "examples/badge-request.json in the source tree uses every member, with its images as data URLs;\n"
      "examples/badge-requests.jsonl holds three badges of different label sizes:\n"
      "  lumbra-cli render examples/badge-request.json -o badge.pdf\n"
      "  lumbra-cli render examples/badge-requests.jsonl -o badges.pdf\n"
      "\n"
      "Options:\n"
      "  -o OUT.pdf       write to OUT.pdf instead of standard output (only once it is complete)\n"
      "  --base64         write the PDF as Base64 text instead of binary\n"
      "  --template ID    template to draw with (classic, modern), overriding the requests' templateId;\n"
      "                   any other value draws Classic, with a warning\n"
      "  -h, --help       show this text\n"
      "\n"
      "Exit status: 0 rendered, 1 the render or writing the output failed, 2 bad arguments or request.\n";

void fail(const QString &message)
{
    cli::fail("render", message);
}

// The caller must keep both pointers valid until the task ends. On failure *pdf is not assigned,
// so error has to be checked before it is used.
QCoro::Task<> render(badge::BadgeRenderRequest request, QByteArray *pdf, std::exception_ptr *error)
{
    try {
        *pdf = co_await badge::renderBadgePdf(std::move(request));
    } catch (...) {
        *error = std::current_exception();
    }
}

// Pages go to the device as they are laid out, so a list of thousands never sits in memory.
QCoro::Task<> renderList(QList<badge::BadgeRenderRequest> requests, QIODevice *device, std::exception_ptr *error)
{
    // Covers the writer's construction, each page and the finish alike. When a badge throws, the
    // pages after it are skipped and finish is not called; what has already reached the device
    // stays there, and the caller decides what becomes of it.
    try {
        badge::BadgeDocumentWriter writer(*device);
        for (badge::BadgeRenderRequest &request : requests)
            co_await writer.add(std::move(request));
        // Only after the last page: the document is not complete before this.
        co_await writer.finish();
    } catch (...) {
        *error = std::current_exception();
    }
}

// The flush is part of the check because fwrite may only fill a buffer; a full disk or a closed
// pipe can show up as late as here.
bool writeAll(FILE *stream, const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
        && std::fflush(stream) == 0;
}

// Needs a non-null error, as describe rethrows it. Returns the exit status so that callers can
// pass it straight on.
int reportFailure(std::exception_ptr error)
{
    const QString message = describe(error);
    fail(message.isEmpty() ? QStringLiteral("render failed") : message);
    return 1;
}

} // namespace

int runRender(const QStringList &args)
{
    QString requestPath;
    QString outputPath;
    // Unset means that each request keeps its own templateId.
    std::optional<QString> templateId;
    bool base64 = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(renderUsage, stdout);
            return 0;
        }
        // Both options take the next argument as their value. emplace runs only for --template, so
        // -o alone does not set an override.
        if (arg == QLatin1String("-o") || arg == QLatin1String("--template")) {
            if (i + 1 >= args.size()) {
                fail(arg + QStringLiteral(" needs a value"));
                return 2;
            }
            (arg == QLatin1String("-o") ? outputPath : templateId.emplace()) = args[++i];
        } else if (arg == QLatin1String("--base64")) {
            base64 = true;
        } else if (!takeRequestPath("render", renderUsage, arg, requestPath)) {
            return 2;
        }
    }

    std::optional<RequestList> list = readRequestList("render", renderUsage, requestPath);
    if (!list)
        return 2;
    // Done before the check below, so that warnings concern the templates that will really be
    // drawn.
    for (badge::BadgeRenderRequest &request : list->requests) {
        if (templateId)
            request.templateId = *templateId;
    }
    // One warning for a template the whole list shares, not one per badge.
    QStringList warned;
    for (const badge::BadgeRenderRequest &request : list->requests) {
        if (!warned.contains(request.templateId)) {
            warned.append(request.templateId);
            warnOnUnknownTemplate("render", request.templateId);
        }
    }

    std::exception_ptr error;
    // Base64 of a list takes this path too, because the text is made from the finished PDF in one
    // go.
    if (list->single || base64) {
        // One badge, or Base64 of the whole document: made in memory, then written.
        QByteArray pdf;
        if (list->single) {
            QCoro::waitFor(render(std::move(list->requests.first()), &pdf, &error));
        } else {
            // Lets renderList write into pdf as it would into a file. The buffer is gone by the
            // time pdf is read below.
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QCoro::waitFor(renderList(std::move(list->requests), &buffer, &error));
        }
        if (error)
            return reportFailure(error);
        const QByteArray output = base64 ? pdf.toBase64() : pdf;
        if (outputPath.isEmpty()) {
            if (!writeAll(stdout, output)) {
                fail(QStringLiteral("cannot write to standard output"));
                return 1;
            }
            return 0;
        }
        // The target is replaced only by commit. When opening fails or the write comes up short,
        // commit is skipped and an existing file stays as it was.
        QSaveFile outputFile(outputPath);
        if (!outputFile.open(QIODevice::WriteOnly) || outputFile.write(output) != output.size()
            || !outputFile.commit()) {
            fail(QStringLiteral("cannot write %1: %2").arg(outputPath, outputFile.errorString()));
            return 1;
        }
        return 0;
    }

    if (outputPath.isEmpty()) {
        QFile out;
        // Wraps the already open stream, which QFile does not close when it is destroyed. Pages
        // leave as they are made, so a badge that fails midway can leave an unfinished PDF with
        // the reader; status 1 is the sign of it.
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            fail(QStringLiteral("cannot write to standard output"));
            return 1;
        }
        QCoro::waitFor(renderList(std::move(list->requests), &out, &error));
        if (error)
            return reportFailure(error);
        // Pushes out what is still buffered, so that an error in the last bytes also ends in
        // status 1.
        if (!out.flush()) {
            fail(QStringLiteral("cannot write to standard output"));
            return 1;
        }
        return 0;
    }
    // Written beside the target and put in its place only when complete.
    QSaveFile outputFile(outputPath);
    if (!outputFile.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write %1: %2").arg(outputPath, outputFile.errorString()));
        return 1;
    }
    QCoro::waitFor(renderList(std::move(list->requests), &outputFile, &error));
    // Leaving without commit discards the temporary file, so a failed render does not touch an
    // existing target.
    if (error)
        return reportFailure(error);
    // QSaveFile remembers earlier write errors and then refuses to commit, so a full disk during
    // streaming is reported here at the latest.
    if (!outputFile.commit()) {
        fail(QStringLiteral("cannot write %1: %2").arg(outputPath, outputFile.errorString()));
        return 1;
    }
    return 0;
}

} // namespace lumbra::cli
