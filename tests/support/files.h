#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace lumbra::test {

// The JSON object in the file at path; an empty one when the file cannot be read.
QJsonObject readObject(const QString &path);
// Writes bytes to the file at path, making its folder; fails the calling test function as QVERIFY
// does when the file cannot be opened.
void writeFile(const QString &path, const QByteArray &bytes);

// Files a reader must refuse without waiting or reading without end. kind is "link to /dev/zero",
// "fifo" (one nobody writes to) or "oversize" (a valid JSON object just over 16 MiB).
void makeHostileFile(const QString &path, const QString &kind);
// The three kinds, as rows of a data table with the column "kind".
void addHostileFileRows();

} // namespace lumbra::test
