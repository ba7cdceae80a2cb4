#include "cli/requestfile.h"

#include "badge/renderrequestjson.h"
#include "native/error.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>

namespace lumbra::cli {

void fail(const char *command, const QString &message)
{
    std::fprintf(stderr, "lumbra-cli %s: %s\n", command, qPrintable(message));
}

void warn(const char *command, const QString &message)
{
    std::fprintf(stderr, "lumbra-cli %s: warning: %s\n", command, qPrintable(message));
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

bool takeRequestPath(const char *command, const char *usage, const QString &arg, QString &path)
{
    if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
        fail(command, QStringLiteral("unknown option ") + arg);
        std::fputs(usage, stderr);
        return false;
    }
    if (!path.isEmpty()) {
        fail(command, QStringLiteral("more than one request file given"));
        return false;
    }
    path = arg;
    return true;
}

std::optional<badge::BadgeRenderRequest> readRequestFile(const char *command, const char *usage, const QString &path)
{
    if (path.isEmpty()) {
        fail(command, QStringLiteral("no request file given"));
        std::fputs(usage, stderr);
        return std::nullopt;
    }
    QFile file(path);
    const bool opened
        = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        fail(command, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray json = file.readAll();
    try {
        badge::BadgeRenderRequest request = badge::renderRequestFromJson(json);
        // A misspelt member would otherwise leave its default in place without a word.
        const QStringList unknown = badge::unknownRequestMembers(QJsonDocument::fromJson(json).object());
        for (const QString &member : unknown)
            warn(command, QStringLiteral("%1: unknown request member \"%2\" is ignored").arg(path, member));
        return request;
    } catch (const Error &error) {
        fail(command, path + QStringLiteral(": ") + error.message());
        return std::nullopt;
    }
}

void warnOnUnknownTemplate(const char *command, const QString &templateId)
{
    const QString resolved = badge::resolveTemplateId(templateId);
    if (resolved != QLatin1String("classic") && resolved != QLatin1String("modern"))
        warn(command, QStringLiteral("unknown template \"%1\", drawing with Classic").arg(templateId));
}

} // namespace lumbra::cli
