#include "cli/commands.h"
#include "cli/requestfile.h"

#include "badge/renderer.h"
#include "badge/renderrequestjson.h"
#include "native/error.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <cstdio>
#include <exception>

namespace lumbra::cli {

namespace {

const char *renderUsage
    = "Usage: lumbra-cli render REQUEST.json [-o OUT.pdf] [--base64] [--template ID]\n"
      "\n"
      "Renders one badge to a one-page PDF.\n"
      "\n"
      "REQUEST.json holds one badge render request as a JSON object with the members participant,\n"
      "event, mainColor, logo, config, dateFormat, widthMm, heightMm, platformUrl, blackAndWhite,\n"
      "rotate, personalization, language and templateId; a missing member takes its default\n"
      "(62 mm continuous tape, the default element switches, colour, not rotated, \"en\", \"classic\").\n"
      "A member it does not know is named in a warning and ignored. Images given as URLs are loaded\n"
      "as the program would load them; data URLs work offline.\n"
      "\n"
      "examples/badge-request.json in the source tree uses every member, with its images as data URLs:\n"
      "  lumbra-cli render examples/badge-request.json -o badge.pdf\n"
      "\n"
      "Options:\n"
      "  -o OUT.pdf       write to OUT.pdf instead of standard output\n"
      "  --base64         write the PDF as Base64 text instead of binary\n"
      "  --template ID    template to draw with (classic, modern), overriding the request's templateId;\n"
      "                   any other value draws Classic, with a warning\n"
      "  -h, --help       show this text\n"
      "\n"
      "Exit status: 0 rendered, 1 the render or writing the output failed, 2 bad arguments or request.\n";

void fail(const QString &message)
{
    cli::fail("render", message);
}

QCoro::Task<> render(badge::BadgeRenderRequest request, QByteArray *pdf, std::exception_ptr *error)
{
    try {
        *pdf = co_await badge::renderBadgePdf(std::move(request));
    } catch (...) {
        *error = std::current_exception();
    }
}

} // namespace

int runRender(const QStringList &args)
{
    QString requestPath;
    QString outputPath;
    std::optional<QString> templateId;
    bool base64 = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(renderUsage, stdout);
            return 0;
        }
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

    std::optional<badge::BadgeRenderRequest> request = readRequestFile("render", renderUsage, requestPath);
    if (!request)
        return 2;
    if (templateId)
        request->templateId = *templateId;
    warnOnUnknownTemplate("render", request->templateId);

    QByteArray pdf;
    std::exception_ptr error;
    QCoro::waitFor(render(std::move(*request), &pdf, &error));
    if (error) {
        const QString message = describe(error);
        fail(message.isEmpty() ? QStringLiteral("render failed") : message);
        return 1;
    }

    const QByteArray output = base64 ? pdf.toBase64() : pdf;
    if (outputPath.isEmpty()) {
        if (std::fwrite(output.constData(), 1, size_t(output.size()), stdout) != size_t(output.size())
            || std::fflush(stdout) != 0) {
            fail(QStringLiteral("cannot write to standard output"));
            return 1;
        }
        return 0;
    }
    QFile outputFile(outputPath);
    if (!outputFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || outputFile.write(output) != output.size()
        || !outputFile.flush()) {
        fail(QStringLiteral("cannot write %1: %2").arg(outputPath, outputFile.errorString()));
        return 1;
    }
    return 0;
}

} // namespace lumbra::cli
