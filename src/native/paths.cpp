#include "native/paths.h"

#include "native/identity.h"

#include <QDir>

namespace lumbra::paths {

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

QString underBase(const char *xdgVariable, const char *homeRelative)
{
    // The XDG rules: a relative value is invalid and ignored, so files never land beside the working directory.
    QString base = env(xdgVariable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir(homeDir().value_or(QString())).filePath(QLatin1String(homeRelative));
    return QDir(base).filePath(identity::applicationId);
}

} // namespace

QString appDataDir()
{
    return underBase("XDG_DATA_HOME", ".local/share");
}

QString appConfigDir()
{
    return underBase("XDG_CONFIG_HOME", ".config");
}

QString tempDir()
{
    const QString dir = env("TMPDIR");
    return dir.isEmpty() ? QStringLiteral("/tmp") : dir;
}

std::optional<QString> homeDir()
{
    // An empty value would put files relative to the working directory: it counts as unset.
    for (const char *name : {"HOME", "USERPROFILE"})
        if (const QString dir = env(name); !dir.isEmpty())
            return dir;
    return std::nullopt;
}

} // namespace lumbra::paths
