/*
 * Reads render requests from a file or standard input and holds the message helpers the commands
 * share. takeRequestPath collects the path while a command goes through its arguments;
 * readRequestList then loads the text, tells JSON Lines, an array and a single object apart, and
 * returns the requests. Problems are written to standard error where they are found, so a false or
 * empty return tells the caller only to exit. Warnings change neither the requests nor the
 * outcome.
 */
#include "cli/requestfile.h"

#include "badge/renderrequestjson.h"
#include "native/error.h"

#include <QFile>
#include <QJsonArray>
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

// Rethrows the error to sort it by type, so it must not be null: rethrowing a null pointer is
// undefined. The message can be empty, and callers put their own text in its place.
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
    // A lone "-" passes as a path, meaning standard input.
    if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
        fail(command, QStringLiteral("unknown option ") + arg);
        std::fputs(usage, stderr);
        return false;
    }
    // An empty path means none was taken yet, so in "a.json b.json" the second is refused.
    if (!path.isEmpty()) {
        fail(command, QStringLiteral("more than one request file given"));
        return false;
    }
    path = arg;
    return true;
}

namespace {

// No value means that the problem has already been written. An empty file is no such case: it
// comes back as empty text.
std::optional<QByteArray> readInput(const char *command, const char *usage, const QString &path)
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
    return file.readAll();
}

// A request from one JSON object; members it does not read are named, after `where`.
badge::BadgeRenderRequest requestFrom(const char *command, const QJsonObject &object, const QString &where)
{
    badge::BadgeRenderRequest request = badge::renderRequestFromJson(object);
    // A misspelt member would otherwise leave its default in place without a word.
    for (const QString &member : badge::unknownRequestMembers(object))
        warn(command, QStringLiteral("%1: unknown request member \"%2\" is ignored").arg(where, member));
    return request;
}

// JSON Lines when the first line that is not blank is a whole object by itself and more follows.
bool isJsonLines(const QByteArray &text)
{
    // Trimming drops the final line break, so an object on one line, with nothing after it, has no
    // '\n' left and counts as a single request. An object spread over lines is ruled out below, as
    // its first line, such as "{", does not parse by itself.
    const QByteArray trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf('\n');
    if (!trimmed.startsWith('{') || end < 0)
        return false;
    QJsonParseError error;
    const QJsonDocument first = QJsonDocument::fromJson(trimmed.first(end), &error);
    return error.error == QJsonParseError::NoError && first.isObject();
}

} // namespace

// On success the list holds at least one request, and callers rely on that when they take the
// first.
std::optional<RequestList> readRequestList(const char *command, const char *usage, const QString &path)
{
    const std::optional<QByteArray> text = readInput(command, usage, path);
    if (!text)
        return std::nullopt;
    RequestList list;
    QString where = path;
    try {
        if (isJsonLines(*text)) {
            const QList<QByteArray> lines = text->split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].trimmed().isEmpty())
                    continue;
                where = QStringLiteral("%1: line %2").arg(path).arg(i + 1);
                QJsonParseError error;
                const QJsonDocument line = QJsonDocument::fromJson(lines[i], &error);
                if (error.error != QJsonParseError::NoError)
                    throw Error(
                        QStringLiteral("Malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
                if (!line.isObject())
                    throw Error(QStringLiteral("The request must be a JSON object"));
                list.requests.append(requestFrom(command, line.object(), where));
            }
            return list;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
        // Text that does not parse is not reported here; it falls through to the single request
        // below.
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            const QJsonArray array = document.array();
            if (array.isEmpty())
                throw Error(QStringLiteral("The list holds no requests"));
            for (qsizetype i = 0; i < array.size(); ++i) {
                where = QStringLiteral("%1: request %2").arg(path).arg(i + 1);
                if (!array[i].isObject())
                    throw Error(QStringLiteral("The request must be a JSON object"));
                list.requests.append(requestFrom(command, array[i].toObject(), where));
            }
            return list;
        }
        list.requests.append(badge::renderRequestFromJson(*text));
        // Called only for its warnings about unknown members; the request it returns is dropped,
        // as the line above has already added it.
        requestFrom(command, document.object(), path);
        list.single = true;
        return list;
    } catch (const Error &error) {
        // Only Error is handled; an exception of another type passes to the caller.
        fail(command, where + QStringLiteral(": ") + error.message());
        return std::nullopt;
    }
}

void warnOnUnknownTemplate(const char *command, const QString &templateId)
{
    // Resolved first, so that an older name standing for a known template gives no warning. The
    // warning quotes the name as it was given.
    const QString resolved = badge::resolveTemplateId(templateId);
    if (resolved != QLatin1String("classic") && resolved != QLatin1String("modern"))
        warn(command, QStringLiteral("unknown template \"%1\", drawing with Classic").arg(templateId));
}

} // namespace lumbra::cli
