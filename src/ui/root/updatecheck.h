#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace lumbra::ui {

enum class UpdateStatus { Supported, Unsupported, Unknown };

struct UpdateCheck {
    UpdateStatus status = UpdateStatus::Unknown;
    QString currentVersion; // empty when it could not be read
    QString minimumVersion; // with Unsupported only
    std::optional<QString> latestVersion;
    std::optional<QString> downloadUrl; // with Unsupported only: the link for this operating system

    bool operator==(const UpdateCheck &) const = default;
};

// The accepted part of the maker's release manifest.
struct UpdateManifest {
    QString minimumVersion;
    std::optional<QString> latestVersion;
    std::optional<QJsonObject> downloads; // by operating system key
};

// A JSON object whose minimumVersion is text that parses as a version; latestVersion is kept only
// as text and downloads only as an object. Nothing for any other body.
std::optional<UpdateManifest> parseManifest(const QByteArray &body);

// The outcome for this program's version against an accepted manifest (nothing: it could not be
// fetched or was not accepted); `systemKey` picks the download link.
UpdateCheck evaluateUpdate(const QString &currentVersion, const std::optional<UpdateManifest> &manifest,
    const std::optional<QString> &systemKey);

// The manifest address with the query item t = now in milliseconds, so no cache on the way answers.
QString manifestRequestUrl(const QString &manifestUrl, qint64 nowMs);

// The maker's server may be slow or misbehave; the manifest is small.
inline constexpr int UPDATE_CHECK_TIMEOUT_MS = 10000;
inline constexpr qint64 MANIFEST_MAX_BYTES = 256 * 1024;

// Reads the program's version, fetches the manifest (no session headers, no cache, `timeoutMs` for
// the whole request) and compares. Never throws and writes nothing to the console: every failure
// is status Unknown.
QCoro::Task<UpdateCheck> checkForUpdate(QString manifestUrl, int timeoutMs);

} // namespace lumbra::ui
