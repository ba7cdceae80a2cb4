/*
 * Reads and writes small files for tests, and creates the awkward ones that readers are tried
 * against.
 */
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <sys/stat.h>

namespace lumbra::test {

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not JSON, or whose top level is an array, also gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void makeHostileFile(const QString &path, const QString &kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // link and mkfifo fail on an existing path, and writing through a leftover link or fifo would
    // not make a regular file.
    QFile::remove(path);
    if (kind == QLatin1String("link to /dev/zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        QCOMPARE(kind, QStringLiteral("oversize"));
        // 13 bytes before the padding and 2 after it make 16777216 + 15 = 16777231 bytes.
        writeFile(path, "{\"padding\": \"" + QByteArray(16 * 1024 * 1024, 'x') + "\"}");
    }
}

void addHostileFileRows()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : { "link to /dev/zero", "fifo", "oversize" })
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

} // namespace lumbra::test
