#pragma once

#include "native/installation.h"
#include "support/files.h"
#include "support/qzstandin.h"
#include "support/temphome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The installation a root under test runs with: everything at the given platform (also the API and
// the manifest's server), QZ Tray on `qzPort` when one is given. Written to the temporary home and
// named by LUMBRA_INSTALLATION, since the QZ Tray client reads the file itself.
inline lumbra::Installation writeTestInstallation(lumbra::test::TempHome &home, const QString &platform, int qzPort = 0,
    const lumbra::test::QzTestKeys *keys = nullptr)
{
    QJsonObject values { { "apiBaseUrl", platform }, { "updateManifestUrl", platform + "/lumbra/manifest.json" },
        { "qzHostNames", QJsonArray { "localhost" } }, { "helpUrl", platform + "/help" },
        { "qzDownloadUrl", platform + "/qz-tray" }, { "makerLogoUrl", platform + "/assets/maker-logo.png" },
        { "platformUrlPlaceholder", platform }, { "emailPlaceholder", "organizer@example.com" } };
    if (qzPort > 0)
        values.insert("qzPorts", QJsonArray { qzPort });
    if (keys) {
        values.insert("qzCertificate", keys->certificatePath);
        values.insert("qzSigningKey", keys->keyPath);
    }
    const QString file = QDir(home.path()).filePath("installation.json");
    lumbra::test::writeFile(file, QJsonDocument(values).toJson());
    home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
    return lumbra::Installation::load();
}
