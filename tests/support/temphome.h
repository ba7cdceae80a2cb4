#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace lumbra::test {

// A throw-away home: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR point into a fresh temporary
// folder for the life of the object; the previous values come back afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString home() const;
    QString dataDir() const;   // the application data directory inside it
    QString configDir() const; // the application configuration directory inside it
    QString tmpDir() const;

    // Sets (or with none, unsets) a variable until this object goes away.
    void setEnv(const char *name, std::optional<QByteArray> value);

private:
    QTemporaryDir m_dir;
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace lumbra::test
