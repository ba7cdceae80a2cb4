/*
 * Decides whether this program's version may still run. checkForUpdate reads the version, fetches
 * the manifest, lets parseManifest reduce the body to its accepted fields and passes the result to
 * evaluateUpdate, which does no input or output. A failure on the way leaves the status at
 * Unknown, the default of UpdateCheck; only a manifest that was accepted and compared yields
 * Supported or Unsupported.
 */
#include "ui/root/updatecheck.h"

#include "native/error.h"
#include "native/httpclient.h"
#include "native/nativeservices.h"
#include "ui/root/versions.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

namespace lumbra::ui {

std::optional<UpdateManifest> parseManifest(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue minimum = object.value(QLatin1String("minimumVersion"));
    // An unusable minimum rejects the whole manifest, while the optional fields below are just
    // dropped when they have the wrong type.
    if (!minimum.isString() || !parseVersion(minimum.toString()))
        return std::nullopt;
    UpdateManifest manifest;
    manifest.minimumVersion = minimum.toString();
    if (const QJsonValue latest = object.value(QLatin1String("latestVersion")); latest.isString())
        manifest.latestVersion = latest.toString();
    if (const QJsonValue downloads = object.value(QLatin1String("downloads")); downloads.isObject())
        manifest.downloads = downloads.toObject();
    return manifest;
}

UpdateCheck evaluateUpdate(const QString &currentVersion, const std::optional<UpdateManifest> &manifest,
    const std::optional<QString> &systemKey)
{
    UpdateCheck check;
    check.currentVersion = currentVersion;
    // status is still Unknown here, with only the current version filled in.
    if (!manifest)
        return check;
    int order = 0;
    try {
        order = compareVersions(currentVersion, manifest->minimumVersion);
    } catch (const Error &) {
        // parseManifest has already parsed the minimum it accepts, so with its manifests it is the
        // program's own version that ends here.
        return check;
    }
    check.latestVersion = manifest->latestVersion;
    // With a minimum of 1.4.0, version 1.4 gives order 0 and is supported, while 1.3.9 gives -1
    // and is not.
    if (order >= 0) {
        check.status = UpdateStatus::Supported;
        return check;
    }
    check.status = UpdateStatus::Unsupported;
    check.minimumVersion = manifest->minimumVersion;
    if (systemKey && manifest->downloads) {
        // A link that is not text, or not one the desktop may be given (a file: link, say), is no
        // link: the gate then shows the contact hint.
        const QJsonValue link = manifest->downloads->value(*systemKey);
        if (link.isString() && native::isOpenableOutsideLink(link.toString()))
            check.downloadUrl = link.toString();
    }
    return check;
}

QString manifestRequestUrl(const QString &manifestUrl, qint64 nowMs)
{
    QUrl url(manifestUrl);
    QUrlQuery query(url);
    // A t already in the address is replaced, not doubled; other query items stay.
    query.removeAllQueryItems(QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("t"), QString::number(nowMs));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<UpdateCheck> checkForUpdate(QString manifestUrl, int timeoutMs)
{
    QString currentVersion;
    try {
        currentVersion = co_await native::version();
    } catch (...) {
        // Without a version there is nothing to compare, so the request is not sent.
        co_return UpdateCheck {};
    }

    std::optional<UpdateManifest> manifest;
    try {
        HttpRequest request;
        request.url = manifestRequestUrl(manifestUrl, QDateTime::currentMSecsSinceEpoch());
        request.timeoutMs = timeoutMs;
        request.maxBodyBytes = MANIFEST_MAX_BYTES;
        request.uncached = true;
        request.quiet = true;
        const HttpResponse response = co_await HttpClient::shared().send(std::move(request));
        // Any other response leaves manifest empty, the same as a failed request.
        if (response.isOk())
            manifest = parseManifest(response.body);
    } catch (...) {
        // Unreachable, refused or malformed: the program runs as if supported.
    }
    co_return evaluateUpdate(currentVersion, manifest, platformKey());
}

} // namespace lumbra::ui
