#include "records/platformorigin.h"

#include "native/error.h"

#include <QUrl>

namespace lumbra::records {

namespace {

[[noreturn]] void invalid(const QString &text, const QString &reason)
{
    throw Error(QStringLiteral("Invalid URL: %1 (%2)").arg(text, reason));
}

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

} // namespace

QString platformOrigin(const QString &address)
{
    QString text = address.trimmed();
    if (!text.startsWith(QLatin1String("http")))
        text.prepend(QLatin1String("https://"));

    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        invalid(text, QStringLiteral("no scheme"));
    const QString scheme = text.left(colon).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        invalid(text, QStringLiteral("unsupported scheme \"%1\"").arg(scheme));

    // For http and https any run of slashes or backslashes separates scheme and authority, and the
    // authority ends at the first slash, backslash, question mark or hash. Only the authority
    // matters for the origin, so the rest is not parsed.
    qsizetype start = colon + 1;
    while (start < text.size() && (text[start] == QLatin1Char('/') || text[start] == QLatin1Char('\\')))
        ++start;
    qsizetype end = start;
    while (end < text.size() && !QStringView(u"/\\?#").contains(text[end]))
        ++end;
    QString authority = text.mid(start, end - start);
    // Drops user information up to the last at sign: "a@b@host" leaves "host".
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
        authority = authority.mid(at + 1);
    if (authority.isEmpty())
        invalid(text, QStringLiteral("no host"));

    // StrictMode makes QUrl reject malformed characters instead of repairing them.
    const QUrl url(scheme + QStringLiteral("://") + authority + QLatin1Char('/'), QUrl::StrictMode);
    if (!url.isValid())
        invalid(text, url.errorString());
    const QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (host.isEmpty())
        invalid(text, QStringLiteral("no host"));

    QString origin = scheme + QStringLiteral("://");
    // QUrl::host() gives an IPv6 address without its brackets, and they must return before a port
    // can follow: "::1" becomes "[::1]".
    origin += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    const int port = url.port();
    // port() is -1 when the address names none. For https, 443 is dropped and 8443 kept; for http,
    // 443 is kept.
    if (port >= 0 && port != defaultPort(scheme))
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

std::optional<QString> platformOriginOrNone(const QString &address)
{
    // Blank text would fail with "no host" anyway; testing it here avoids throwing for an empty
    // field.
    if (address.trimmed().isEmpty())
        return std::nullopt;
    try {
        return platformOrigin(address);
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace lumbra::records
