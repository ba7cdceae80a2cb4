/*
 * Points the home and temporary folder variables into a fresh folder and restores them on
 * destruction. Every change goes through setEnv(), which remembers the earlier value. Objects that
 * overlap must go away in reverse order, or an outdated value is restored last.
 */
#include "support/temphome.h"

#include <QDir>

namespace lumbra::test {

TempHome::TempHome()
{
    // Only these two folders are made; the data and configuration folders below home do not exist
    // yet.
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    setEnv("HOME", home().toUtf8());
    setEnv("USERPROFILE", std::nullopt);
    setEnv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/home/.local/share")).toUtf8());
    setEnv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/home/.config")).toUtf8());
    setEnv("TMPDIR", tmpDir().toUtf8());
}

TempHome::~TempHome()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

QString TempHome::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString TempHome::dataDir() const
{
    return home() + QStringLiteral("/.local/share/com.corvanta.lumbra");
}

QString TempHome::configDir() const
{
    return home() + QStringLiteral("/.config/com.corvanta.lumbra");
}

QString TempHome::tmpDir() const
{
    return m_dir.path() + QStringLiteral("/tmp");
}

void TempHome::setEnv(const char *name, std::optional<QByteArray> value)
{
    const QByteArray key(name);
    // Only the first change saves a value; a second one would otherwise save the test's own
    // setting as the original.
    if (!m_saved.contains(key))
        m_saved.insert(key, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace lumbra::test
