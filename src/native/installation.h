#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace lumbra {

// Values that belong to the installation, not to the program: read from installation.json, found
// through $LUMBRA_INSTALLATION, then the application configuration directory, then /etc/lumbra/.
// Nothing here has a built-in default; a missing value is an Error naming the file and the key.
class Installation {
public:
    // Throws Error when no file is found or the file is unreadable or not a JSON object.
    static Installation load();
    // The file that load() would read, or an empty text when there is none.
    static QString locate();
    // Where locate() looks when LUMBRA_INSTALLATION is not set, in its order.
    static QStringList searchedFiles();
    static Installation fromJson(const QJsonObject &object, const QString &file);

    QString file() const { return m_file; }

    QString apiBaseUrl() const { return text(QStringLiteral("apiBaseUrl")); }
    QString updateManifestUrl() const { return text(QStringLiteral("updateManifestUrl")); }
    QString helpUrl() const { return text(QStringLiteral("helpUrl")); }
    QString qzDownloadUrl() const { return text(QStringLiteral("qzDownloadUrl")); }
    QString makerLogoUrl() const { return text(QStringLiteral("makerLogoUrl")); }
    QString platformUrlPlaceholder() const { return text(QStringLiteral("platformUrlPlaceholder")); }
    QString emailPlaceholder() const { return text(QStringLiteral("emailPlaceholder")); }
    QStringList qzHostNames() const { return list(QStringLiteral("qzHostNames")); }
    // PEM files; relative paths are taken from the installation file's folder.
    QString qzCertificatePath() const { return path(QStringLiteral("qzCertificate")); }
    QString qzSigningKeyPath() const { return path(QStringLiteral("qzSigningKey")); }

    // The raw value, for optional settings with a default of the reader's own (null when absent).
    QJsonValue value(const QString &key) const { return m_values.value(key); }

    bool has(const QString &key) const;
    QString text(const QString &key) const;
    QStringList list(const QString &key) const;
    QString path(const QString &key) const;

private:
    [[noreturn]] void missing(const QString &key) const;

    QJsonObject m_values;
    QString m_file;
};

} // namespace lumbra
