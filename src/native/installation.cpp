/*
 * Finds the installation's JSON file, reads it and hands out its values by key. load() goes
 * through locate(), readSmallFile() and fromJson() in turn, and a failure on the way becomes an
 * Error that names the file or the places searched. Values are checked only when asked for:
 * text(), list() and path() throw through missing(), while has() answers without throwing.
 */
#include "native/installation.h"

#include "native/boundedfile.h"
#include "native/error.h"
#include "native/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace lumbra {

namespace {
const QString fileName = QStringLiteral("installation.json");
}

QString Installation::locate()
{
    // A path from the environment is taken without checking that it exists, so a wrong one fails
    // in load() as unreadable instead of falling back to the searched folders.
    const QString fromEnv = qEnvironmentVariable("LUMBRA_INSTALLATION");
    if (!fromEnv.isEmpty())
        return fromEnv;
    for (const QString &candidate : searchedFiles())
        if (QFileInfo::exists(candidate))
            return candidate;
    return {};
}

QStringList Installation::searchedFiles()
{
    return { QDir(paths::appConfigDir()).filePath(fileName), QDir(QStringLiteral("/etc/lumbra")).filePath(fileName) };
}

Installation Installation::load()
{
    const QString file = locate();
    if (file.isEmpty())
        throw Error(
            QStringLiteral("No installation.json found (set LUMBRA_INSTALLATION, or put it in %1 or /etc/lumbra)")
                .arg(paths::appConfigDir()));
    const SmallFile in = readSmallFile(file);
    if (in.error)
        throw Error(QStringLiteral("Cannot read %1: %2").arg(file, *in.error));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(in.content, &parseError);
    // Text that does not parse gives a null document, which is no object either. Valid JSON of
    // another kind, such as [1], has no parse error to report, hence "wrong shape".
    if (!document.isObject())
        throw Error(QStringLiteral("%1 is not a JSON object: %2")
                        .arg(file,
                            parseError.error == QJsonParseError::NoError ? QStringLiteral("wrong shape")
                                                                         : parseError.errorString()));
    return fromJson(document.object(), file);
}

Installation Installation::fromJson(const QJsonObject &object, const QString &file)
{
    Installation installation;
    installation.m_values = object;
    installation.m_file = file;
    return installation;
}

bool Installation::has(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    return value.isString() ? !value.toString().isEmpty() : (value.isArray() && !value.toArray().isEmpty());
}

void Installation::missing(const QString &key) const
{
    throw Error(QStringLiteral("%1 has no value for \"%2\"").arg(m_file.isEmpty() ? fileName : m_file, key));
}

QString Installation::text(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isString() || value.toString().isEmpty())
        missing(key);
    return value.toString();
}

QStringList Installation::list(const QString &key) const
{
    QStringList result;
    // A value that is no array yields no items. Items that are not strings or are empty are
    // dropped: ["a", "", 3] gives just "a".
    for (const QJsonValue &item : m_values.value(key).toArray())
        if (item.isString() && !item.toString().isEmpty())
            result.append(item.toString());
    if (result.isEmpty())
        missing(key);
    return result;
}

QString Installation::path(const QString &key) const
{
    const QString value = text(key);
    // A relative value counts from the folder of the installation file, not from the working
    // directory: "keys/a" in /etc/lumbra/installation.json gives /etc/lumbra/keys/a.
    return QDir::isAbsolutePath(value) ? value : QFileInfo(m_file).dir().filePath(value);
}

} // namespace lumbra
